/*
 * Runs a capture thread that owns one receiving socket and at most one save job. Each loop fits
 * the socket to the requested run and the file to the requested save, then reads a pass of
 * datagrams and writes a save batch, and the thread exits when neither is wanted. Callers on other
 * threads only change flags and generation counters under m_mutex and wake the thread. The thread
 * compares those counters with the generation kept in its Receiver or SaveJob to see that a run or
 * save was replaced. m_threadActive records whether the loop is live, so start() and save()
 * relaunch it only once it has returned.
 */
#include "ops/udpmulticastclient.h"

#include "app/trace.h"
#include "link/ipv6address.h"
#include "link/socketapi.h"
#include "ops/candatagram.h"
#include "ops/capturefile.h"
#include "ops/capturelistener.h"

#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <vector>

namespace vx {

namespace {

// Large enough for any UDP payload, so that no datagram is cut short.
constexpr int ReceiveSize = 65535;

} // namespace

struct UDPMulticastClient::Receiver {
    net::Socket socket = net::InvalidSocket;
    // The run generation this socket was opened for; a different m_runGeneration makes the thread
    // reopen.
    quint64 generation = 0;
    QHostAddress device;
    // Joined on several interfaces, the same datagram may come in on more than one: only
    // those of the interface the first one came in on are kept (0: one interface only).
    bool pinToInterface = false;
    // Taken from the first kept datagram and reset to 0 on each open.
    int interfaceIndex = 0;
    // One receive buffer reused for every datagram.
    std::vector<char> bytes = std::vector<char>(ReceiveSize);
    // Reused for each datagram and cleared once its frames are stored.
    CANDatagram datagram;

    ~Receiver() { net::closeSocket(socket); }
};

struct UDPMulticastClient::SaveJob {
    std::unique_ptr<CaptureFile> file;
    // The save generation this file was started for.
    quint64 generation = 0;
};

UDPMulticastClient::UDPMulticastClient(QObject *parent)
    : QThread(parent)
    , m_wakeUp(net::createWakeUp())
{
}

UDPMulticastClient::~UDPMulticastClient()
{
    {
        // m_closing keeps the save dropped below from being reported as a cancel.
        std::lock_guard lock(m_mutex);
        m_running = false;
        m_saveRequested = false;
        m_closing = true;
    }
    // With every flag cleared the thread closes its socket, drops any save and returns; the
    // wake-up handle is closed only after wait(), once the thread no longer uses it.
    net::signalWakeUp(m_wakeUp);
    wait();
    net::closeWakeUp(m_wakeUp);
}

void UDPMulticastClient::setCandidateAddresses(const QStringList &addresses)
{
    std::lock_guard lock(m_mutex);
    m_candidates = addresses;
}

void UDPMulticastClient::setAddressChooser(AddressChooser chooser)
{
    std::lock_guard lock(m_mutex);
    m_chooser = std::move(chooser);
}

void UDPMulticastClient::start(const DeviceEndpoint &device, const QString &bindAddress)
{
    QStringList candidates;
    AddressChooser chooser;
    {
        std::lock_guard lock(m_mutex);
        // Checked again below because the chooser runs with the mutex released, and another
        // start() may win meanwhile.
        if (m_running)
            return;
        candidates = m_candidates;
        chooser = m_chooser;
    }
    // The choice may show a dialog: never under the mutex.
    QString chosen = bindAddress;
    // The chooser is asked only when no bind address is given and there is more than one
    // candidate; otherwise chosen stays as given, possibly empty.
    if (chosen.isEmpty() && candidates.size() > 1 && chooser)
        chosen = chooser(candidates);
    bool needed = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_running)
            return;
        m_device = device;
        m_bindAddress = chosen;
        m_running = true;
        // A new generation makes a live thread reopen its socket even if it never saw the stop()
        // before this start.
        ++m_runGeneration;
        m_buffer.clear();
        m_summary.clear();
        // Only the caller that turns m_threadActive from false to true launches the thread; run()
        // clears it under the same mutex just before returning.
        needed = !std::exchange(m_threadActive, true);
    }
    launch(needed);
}

void UDPMulticastClient::stop()
{
    std::unique_lock lock(m_mutex);
    m_running = false;
    // With no open socket there is nothing to wait for; updateSocket checks m_running again after
    // opening to cover this case.
    if (!m_receiving)
        return;
    net::signalWakeUp(m_wakeUp);
    // Returns only after closeReceiver clears m_receiving, so nothing arriving after stop()
    // returns is stored.
    m_receiverClosed.wait(lock, [this] { return !m_receiving; });
}

void UDPMulticastClient::save(const QString &path, const CaptureWriter::Options &options)
{
    bool needed = false;
    {
        std::lock_guard lock(m_mutex);
        m_saveRequested = true;
        m_savePath = path;
        m_saveOptions = options;
        // A new generation replaces a save in progress: updateSave drops the old file and begins
        // this one.
        ++m_saveGeneration;
        needed = !std::exchange(m_threadActive, true);
    }
    launch(needed);
}

void UDPMulticastClient::cancelSave()
{
    std::lock_guard lock(m_mutex);
    // On its next pass the thread sees the cleared flag, drops the file and emits saveFinished.
    m_saveRequested = false;
}

bool UDPMulticastClient::isCapturing() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

bool UDPMulticastClient::hasData() const
{
    std::lock_guard lock(m_mutex);
    return !m_buffer.isEmpty();
}

qsizetype UDPMulticastClient::frameCount() const
{
    std::lock_guard lock(m_mutex);
    return m_buffer.size();
}

CaptureBuffer UDPMulticastClient::buffer() const
{
    std::lock_guard lock(m_mutex);
    return m_buffer;
}

qsizetype UDPMulticastClient::bufferStorageBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_buffer.storageBytes();
}

CaptureSummary::Table UDPMulticastClient::summaryTable() const
{
    std::lock_guard lock(m_mutex);
    return m_summary.table();
}

void UDPMulticastClient::clearUpdated()
{
    std::lock_guard lock(m_mutex);
    m_summary.clearUpdated();
}

QList<FrameSummary> UDPMulticastClient::takeUpdated()
{
    std::lock_guard lock(m_mutex);
    return m_summary.takeUpdated();
}

void UDPMulticastClient::launch(bool needed)
{
    if (!needed)
        return;
    // The thread may still be returning from a run that had nothing left to do.
    QThread::wait();
    QThread::start();
}

void UDPMulticastClient::run()
{
    Receiver receiver;
    SaveJob job;
    for (;;) {
        updateSocket(receiver);
        updateSave(job);
        {
            std::lock_guard lock(m_mutex);
            // Clearing m_threadActive under the same lock that start() and save() use means any
            // request after this point launches a new run.
            if (receiver.socket == net::InvalidSocket && !job.file && !m_running && !m_saveRequested) {
                m_threadActive = false;
                return;
            }
        }
        // While a save is in progress the wait is 0, so each loop writes another batch; otherwise
        // it waits up to WaitMs for datagrams or a wake-up.
        if (receiver.socket != net::InvalidSocket && !receivePass(receiver, job.file ? 0 : WaitMs)) {
            traceLog(1,
                QStringLiteral("vx::UDPMulticastClient::run: receive failed: ")
                    + net::errorText(net::lastError()));
            closeReceiver(receiver);
            std::lock_guard lock(m_mutex);
            // A failure on an older run's socket does not cancel a newer start().
            if (m_runGeneration == receiver.generation)
                m_running = false;
        }
        if (job.file)
            writeSave(job);
    }
}

void UDPMulticastClient::updateSocket(Receiver &receiver)
{
    bool wanted = false;
    quint64 generation = 0;
    DeviceEndpoint device;
    QString chosen;
    {
        std::lock_guard lock(m_mutex);
        wanted = m_running;
        generation = m_runGeneration;
        device = m_device;
        chosen = m_bindAddress;
    }
    // A socket no longer wanted, or opened for an older generation, is closed before any new one
    // is opened.
    if (receiver.socket != net::InvalidSocket && (!wanted || receiver.generation != generation))
        closeReceiver(receiver);
    if (!wanted || receiver.socket != net::InvalidSocket)
        return;
    receiver.generation = generation;
    receiver.device = device.address;
    QString error;
    if (!openSocket(receiver, chosen, device, &error)) {
        // openSocket may fail after creating the socket, so it is closed here.
        net::closeSocket(receiver.socket);
        {
            std::lock_guard lock(m_mutex);
            if (m_runGeneration == generation)
                m_running = false;
        }
        emit connectionFailed(error);
        return;
    }
    {
        // A stop() that came while the socket was being opened found nothing to wait for.
        std::lock_guard lock(m_mutex);
        // The run may have been stopped or replaced while opening; the fresh socket is then
        // discarded and listening is not emitted.
        if (!m_running || m_runGeneration != generation) {
            net::closeSocket(receiver.socket);
            return;
        }
        m_receiving = true;
    }
    emit listening();
}

void UDPMulticastClient::closeReceiver(Receiver &receiver)
{
    net::closeSocket(receiver.socket);
    {
        std::lock_guard lock(m_mutex);
        m_receiving = false;
    }
    // The notification comes after the mutex is released, so the woken stop() can take it at once.
    m_receiverClosed.notify_all();
}

bool UDPMulticastClient::openSocket(
    Receiver &receiver, const QString &chosen, const DeviceEndpoint &device, QString *error)
{
    // chooseCaptureListener decides the bind interface and the interfaces on which to join the
    // group from the chosen address and the device.
    const CaptureListener listener = chooseCaptureListener(chosen, device, localInterfaces());
    traceLog(1, QStringLiteral("BIND TO: ") + listener.address.toString());
    if (listener.groupInterfaces.size() > 1)
        traceLog(1, "vx::UDPMulticastClient::run: the gateway is on this machine: joined on %d interfaces",
            int(listener.groupInterfaces.size()));
    receiver.socket = net::createSocket(SOCK_DGRAM);
    if (receiver.socket == net::InvalidSocket) {
        *error = QStringLiteral("Failed to create socket.");
        return false;
    }
    // Sharing the port lets another capture program listen beside us.
    if (!net::setOption(receiver.socket, SOL_SOCKET, SO_REUSEADDR, 1)) {
        *error = QStringLiteral("Failed to set socket options.");
        return false;
    }
    const QHostAddress group(groupAddress());
    // The group needs its interface; without one, listen on "::" and let the join choose.
    const QHostAddress bound = listener.interfaceIndex > 0 ? group : QHostAddress(QHostAddress::AnyIPv6);
    if (!net::bindTo(receiver.socket, bound, Port, quint32(listener.interfaceIndex))) {
        const int code = net::lastError();
        traceLog(1, "vx::UDPMulticastClient::run: bind failed: %d", code);
        *error = QStringLiteral("Failed to bind socket.");
        return false;
    }
    // Non-blocking mode lets receivePass drain the socket until a read would block.
    if (!net::setOption(receiver.socket, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, MulticastHops)
        || !net::setNonBlocking(receiver.socket)) {
        *error = QStringLiteral("Failed to set socket options.");
        return false;
    }
    for (int index : listener.groupInterfaces) {
        if (!net::joinGroup(receiver.socket, group, index)) {
            *error = QStringLiteral("Failed to join multicast group.");
            return false;
        }
    }
    // Pinning applies only when the group was joined on more than one interface; IPV6_RECVPKTINFO
    // then reports the interface each datagram arrived on.
    receiver.pinToInterface = listener.groupInterfaces.size() > 1;
    receiver.interfaceIndex = 0;
    if (receiver.pinToInterface && !net::setOption(receiver.socket, IPPROTO_IPV6, IPV6_RECVPKTINFO, 1)) {
        *error = QStringLiteral("Failed to set socket options.");
        return false;
    }
    // The system may grant less than asked; the granted size is only logged.
    const int granted = net::setReceiveBuffer(receiver.socket, ReceiveBufferBytes);
    traceLog(1, "vx::UDPMulticastClient::run: receive buffer %d bytes (asked for %d)", granted,
        ReceiveBufferBytes);
    return true;
}

bool UDPMulticastClient::receivePass(Receiver &receiver, int waitMs)
{
    const net::Wait wait = net::waitReadable(receiver.socket, m_wakeUp, waitMs);
    // A failed wait ends receiving; a time-out is a normal empty pass.
    if (wait == net::Wait::Failed)
        return false;
    if (wait == net::Wait::TimedOut)
        return true;
    // At most DatagramsPerPass reads per pass, so the flags and the save are looked at again even
    // under constant traffic.
    for (int i = 0; i < DatagramsPerPass; ++i) {
        int received = 0;
        QHostAddress source;
        int arrival = 0;
        const net::Io io = net::receiveFrom(receiver.socket, receiver.bytes.data(),
            int(receiver.bytes.size()), &received, &source, receiver.pinToInterface ? &arrival : nullptr);
        if (io == net::Io::WouldBlock)
            return true;
        if (io == net::Io::Closed)
            return false;
        // Empty datagrams and those from any address but the device's are skipped.
        if (received == 0 || !sameAddress(source, receiver.device))
            continue;
        if (receiver.pinToInterface) {
            // Joined on interfaces 2 and 5, if the first kept datagram comes in on 5, copies
            // arriving on 2 are skipped until the socket is reopened.
            if (receiver.interfaceIndex == 0) {
                receiver.interfaceIndex = arrival;
                traceLog(1, "vx::UDPMulticastClient::run: datagrams taken from interface %d", arrival);
            }
            if (arrival != receiver.interfaceIndex)
                continue;
        }
        receiver.datagram.process(receiver.bytes.data(), received);
        if (!receiver.datagram.frames().empty())
            store(receiver.datagram);
        receiver.datagram.clear();
    }
    return true;
}

void UDPMulticastClient::store(const CANDatagram &datagram)
{
    const std::vector<CANFrameRecord> &frames = datagram.frames();
    // The summary and the buffer change under one lock, so readers never see one updated without
    // the other.
    std::lock_guard lock(m_mutex);
    for (const CANFrameRecord &frame : frames)
        m_summary.update(frame);
    m_buffer.append(frames.data(), qsizetype(frames.size()));
}

void UDPMulticastClient::updateSave(SaveJob &job)
{
    bool cancelled = false;
    bool begin = false;
    QString path;
    CaptureWriter::Options options;
    CaptureBuffer records;
    {
        std::lock_guard lock(m_mutex);
        // A running job ends when its save was cancelled or replaced by a newer save().
        if (job.file && (!m_saveRequested || job.generation != m_saveGeneration)) {
            // Only a cancel reports; a save replaced by a newer one ends silently.
            cancelled = !m_saveRequested && !m_closing;
            job.file.reset();
        }
        if (!job.file && m_saveRequested) {
            begin = true;
            path = m_savePath;
            options = m_saveOptions;
            // The buffer is copied under the lock, so the file is written from a snapshot while
            // capture goes on.
            records = m_buffer;
            job.generation = m_saveGeneration;
        }
    }
    if (cancelled)
        emit saveFinished();
    if (!begin)
        return;
    job.file = std::make_unique<CaptureFile>(records, options);
    // A failed open is reported through finishSave, which also clears the request.
    if (!job.file->open(path)) {
        finishSave(job, job.file->errorString());
        return;
    }
    emit progress(0, int(job.file->total()));
}

void UDPMulticastClient::writeSave(SaveJob &job)
{
    CaptureFile &file = *job.file;
    // Each call writes the next batch of at most ProgressInterval records.
    if (!file.writeNext(ProgressInterval)) {
        finishSave(job, file.errorString());
        return;
    }
    // Progress is emitted only at whole intervals: if each batch writes 500 records, a save of
    // 1200 reports 500 and 1000, then ends with saveFinished and no report at 1200.
    if (file.written() % ProgressInterval == 0 && file.written() > 0)
        emit progress(int(file.written()), int(file.total()));
    if (!file.atEnd())
        return;
    // commit() finishes the file; its error, if any, becomes the failure.
    finishSave(job, file.commit() ? QString() : file.errorString());
}

void UDPMulticastClient::finishSave(SaveJob &job, const QString &failure)
{
    job.file.reset();
    {
        std::lock_guard lock(m_mutex);
        // A save requested while this one ran has a newer generation and stays requested.
        if (m_saveGeneration == job.generation)
            m_saveRequested = false;
    }
    if (failure.isEmpty())
        emit saveFinished();
    else
        emit saveFailed(failure);
}

} // namespace vx
