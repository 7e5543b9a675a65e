#pragma once

#include "link/networkfriend.h"

#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <mutex>
#include <utility>

namespace vx {

namespace msg {
class Command;
}

// One operation on the device. It sends Command and Data messages through its
// NetworkFriend side and receives the replies that belong to it (accepts) on the
// connection thread: acknowledgements in ack(), rejections in rejected(), all
// else in handle(). Its owner lives on the GUI thread and learns the outcome from
// the four signals.
//
// Locking: derived classes guard their state with mutex(), in their handlers
// (connection thread, with the connection's activity lock held) and in their
// request operations (GUI thread). While holding mutex() never emit a signal,
// never call a TCPClient operation other than send() / isConnected(), and never
// start or stop a timer from the connection thread. Hold activities with
// makeActivity() so that the last reference dropped on the connection thread
// leaves destruction to the activity's own thread.
class IActivity : public QObject, public NetworkFriend
{
    Q_OBJECT
public:
    // At most this long a handler's progress report waits to be emitted with the next
    // ones (see reportProgress).
    static constexpr int ReportBatchMs = 5;

    explicit IActivity(TCPClient *connection);
    ~IActivity() override;

    virtual bool accepts(const INetworkMessage &message) = 0;
    virtual void handle(const INetworkMessage &message) = 0;
    virtual void ack(const msg::Command &command) = 0;
    virtual void rejected(const msg::Command &command) = 0;
    // The kind of activity: compare with &vx::act::System::staticMetaObject and friends.
    virtual const QMetaObject *type() const { return metaObject(); }

    // Activities alive in the process.
    static int liveCount();
    // "Fatal error: %1 %2 %3": the error name of the status, the rejected code and
    // the detail value.
    static QString rejectionText(const msg::Command &rejection);

signals:
    void completed();
    void timedOut();
    void error(QString msg);
    void progress(int value, QString text);

protected:
    std::recursive_mutex &mutex() { return m_mutex; }
    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }

    // The signals progress, error and completed for a handler, every one of them in the
    // order given, not holding mutex(). On the activity's own thread they are emitted at
    // once. From the connection thread they are handed to the activity's thread and
    // emitted there: progress reports a batch at a time, at most ReportBatchMs late, an
    // error or the completion at once with the reports before it. A transfer reports
    // after every packet, and waking the owner's thread for each one costs more than the
    // packet's round trip.
    void reportProgress(int value, const QString &text);
    void reportError(const QString &text);
    void reportCompleted();

private:
    struct Report {
        enum Kind { Progress, Error, Completed } kind;
        int value;
        QString text;
    };

    void queueReport(Report report);
    // On the activity's thread: emits what is queued, in order.
    void deliverReports();

    std::recursive_mutex m_mutex;
    // Guards the two below; taken last, and nothing else is done while it is held.
    std::mutex m_reportMutex;
    QList<Report> m_reports;
    // A delivery has been asked of the activity's thread and has not yet run.
    bool m_deliveryAsked = false;
    // Only on the activity's thread: deliverReports() is emitting.
    bool m_delivering = false;
};

// An activity held so that it is deleted on its own thread (deleteLater), whichever
// thread drops the last reference.
template <typename T, typename... Args> QSharedPointer<T> makeActivity(Args &&...args)
{
    return QSharedPointer<T>(new T(std::forward<Args>(args)...), &QObject::deleteLater);
}

} // namespace vx
