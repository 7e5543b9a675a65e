#pragma once

#include "link/deviceendpoint.h"
#include "ops/capturebuffer.h"
#include "ops/capturesummary.h"
#include "ops/capturewriter.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace vx {

class CaptureFile;
class CANDatagram;

// The capture receiver: a thread that listens for the device's capture datagrams (UDP
// multicast group ff02::1, port 31214; format in CANDatagram), keeps every frame in
// the capture buffer and the latest of each distinct frame in the summary table, and
// writes the capture to a file (CaptureFile: the capture text file, or another capture
// format).
//
// On Linux group traffic reaches only sockets bound to the group or to "::", so the
// socket is bound to the group on the interface of the chosen local address, joins it
// there, and keeps datagrams whose source is the device's address. It asks for a large
// receive buffer so that bursts are not dropped.
//
// Locking: one mutex guards the flags, the device, the addresses, the buffer and the
// summary. The thread takes it per datagram and at the end of each pass. A save copies
// the buffer (a snapshot sharing its storage) under the mutex and writes outside it, a
// batch per pass, so capture goes on during a save and start() may empty the buffer
// under a save that is still writing.
class UDPMulticastClient : public QThread
{
    Q_OBJECT
public:
    static constexpr quint16 Port = 31214;
    static constexpr int WaitMs = 250;
    // Records written between progress reports (and cancel checks).
    static constexpr int ProgressInterval = 500;
    static constexpr int MulticastHops = 8;
    static constexpr int ReceiveBufferBytes = 32 * 1024 * 1024;
    // Datagrams read in one pass before the flags are looked at again.
    static constexpr int DatagramsPerPass = 64;
    static QString groupAddress() { return QStringLiteral("ff02::1"); }

    // Picks one of the candidate local addresses; an empty text leaves the choice to
    // the receiver. The GUI asks the user.
    using AddressChooser = std::function<QString(const QStringList &candidates)>;

    explicit UDPMulticastClient(QObject *parent = nullptr);
    // Stops capture, drops a save in progress and waits for the thread.
    ~UDPMulticastClient() override;

    void setCandidateAddresses(const QStringList &addresses);
    void setAddressChooser(AddressChooser chooser);

    // Does nothing while capturing. Otherwise empties the buffer and the summary, takes
    // bindAddress as the bind address when given (the command line's local address), else
    // lets the chooser pick one when there is more than one candidate (see
    // chooseCaptureListener for where it listens then), and starts receiving datagrams
    // from the device's address.
    void start(const DeviceEndpoint &device, const QString &bindAddress = QString());
    // Ends receiving and returns once the socket is closed: nothing that arrives afterwards
    // is kept, and an immediate start() begins a clean run. The buffer stays; a save goes on.
    void stop();
    // Writes the buffer as it is now to path, by default as the capture text file;
    // saveFinished or saveFailed follow.
    void save(const QString &path, const CaptureWriter::Options &options = {});
    void cancelSave();

    bool isCapturing() const;
    bool hasData() const;
    qsizetype frameCount() const;
    // The capture buffer as it is now (a snapshot sharing its storage).
    CaptureBuffer buffer() const;
    // Bytes held for the captured records.
    qsizetype bufferStorageBytes() const;
    CaptureSummary::Table summaryTable() const;
    void clearUpdated();
    // The summaries changed since the last call, their flags cleared (the view's refresh).
    QList<FrameSummary> takeUpdated();

signals:
    void connectionFailed(QString error);
    // The socket has joined the group: datagrams sent from now on are received.
    void listening();
    void progress(int ctr, int cnt);
    void saveFailed(QString message);
    void saveFinished();

protected:
    void run() override;

private:
    struct Receiver;
    struct SaveJob;

    // Starts the thread unless it is active; call without the mutex.
    void launch(bool needed);
    void updateSocket(Receiver &receiver);
    // Closes the receiving socket and tells a waiting stop() so.
    void closeReceiver(Receiver &receiver);
    bool openSocket(Receiver &receiver, const QString &chosen, const DeviceEndpoint &device, QString *error);
    bool receivePass(Receiver &receiver, int waitMs);
    void store(const CANDatagram &datagram);
    void updateSave(SaveJob &job);
    void writeSave(SaveJob &job);
    void finishSave(SaveJob &job, const QString &failure);

    mutable std::mutex m_mutex;
    // Signalled when the thread has closed its receiving socket.
    std::condition_variable m_receiverClosed;
    // Wakes the thread out of its wait for datagrams.
    int m_wakeUp;
    bool m_running = false;
    // The thread has a receiving socket open.
    bool m_receiving = false;
    bool m_threadActive = false;
    // Set by the destructor: a save dropped then reports nothing.
    bool m_closing = false;
    // Every start() is a new capture run; the thread reopens its socket for it.
    quint64 m_runGeneration = 0;
    bool m_saveRequested = false;
    quint64 m_saveGeneration = 0;
    QString m_savePath;
    CaptureWriter::Options m_saveOptions;
    DeviceEndpoint m_device;
    QStringList m_candidates;
    QString m_bindAddress;
    AddressChooser m_chooser;
    CaptureBuffer m_buffer;
    CaptureSummary m_summary;
};

} // namespace vx
