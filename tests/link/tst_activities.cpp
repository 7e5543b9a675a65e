/*
 * Tests the link layer's activity base and the helpers around it. It covers error-code names, the
 * text built from a Reject command, routing-class membership, the count of live activities,
 * deferred deletion when the last shared reference goes, messages queued on the TCP client, and
 * how reports reach the activity's signals. NullActivity gives empty overrides so an IActivity can
 * be created. ReportingActivity opens up the protected report methods. record connects to the
 * progress, error and completed signals and logs each emission, noting the thread it ran on.
 */
#include "link/commandcodes.h"
#include "link/errorcodes.h"
#include "link/iactivity.h"
#include "link/msg_command.h"
#include "link/msg_keepalive.h"
#include "link/tcpclient.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QThread>

#include <thread>

using namespace vx;

namespace {

// This activity accepts no message and ignores handling, acknowledgements and rejections.
class NullActivity : public IActivity
{
    Q_OBJECT
public:
    using IActivity::IActivity;
    bool accepts(const INetworkMessage &) override { return false; }
    void handle(const INetworkMessage &) override { }
    void ack(const msg::Command &) override { }
    void rejected(const msg::Command &) override { }
};

// Reports as a handler makes them.
class ReportingActivity : public NullActivity
{
    Q_OBJECT
public:
    using IActivity::reportCompleted;
    using IActivity::reportError;
    using IActivity::reportProgress;
    using NullActivity::NullActivity;
};

// The reports in the order the activity's signals gave them, each marked when it came on
// another thread than the test's.
QStringList *record(IActivity &activity, QObject &context)
{
    // The list lives on the heap and is deleted when context is destroyed, so the pointer returned
    // stays valid as long as the test's context object.
    auto *seen = new QStringList;
    QObject::connect(&context, &QObject::destroyed, [seen] { delete seen; });
    auto mark = [seen](const QString &text) {
        // With direct connections the slot runs on the emitting thread, so " elsewhere" marks a
        // signal that was emitted off the application thread.
        seen->append(QThread::currentThread() == qApp->thread() ? text : text + QStringLiteral(" elsewhere"));
    };
    // DirectConnection is needed because context lives on the test thread. An automatic connection
    // would queue cross-thread emissions and hide which thread emitted them.
    QObject::connect(
        &activity, &IActivity::progress, &context,
        [mark](int value, const QString &text) { mark(QStringLiteral("%1 %2").arg(value).arg(text)); },
        Qt::DirectConnection);
    QObject::connect(
        &activity, &IActivity::error, &context,
        [mark](const QString &text) { mark(QStringLiteral("error ") + text); }, Qt::DirectConnection);
    QObject::connect(
        &activity, &IActivity::completed, &context, [mark] { mark(QStringLiteral("completed")); },
        Qt::DirectConnection);
    return seen;
}

} // namespace

class TestActivities : public QObject
{
    Q_OBJECT
private slots:
    void errorNames_data();
    void errorNames();
    void rejectionText_data();
    void rejectionText();
    void routingClass_data();
    void routingClass();
    void liveCountFollowsLifetime();
    void lastReferenceDeletesLater();
    void sendQueuesOnTheConnection();
    void reportsOnTheOwnThreadAtOnce();
    void reportsFromTheConnectionThreadInOrder();
};

void TestActivities::errorNames_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    // Names exist for codes -10 through 71. Codes outside that range give an empty string,
    // including the int extremes; int(0x80000000) is the smallest int on two's-complement
    // machines.
    QTest::newRow("below the table") << -12 << "";
    QTest::newRow("E_MIN is only a marker") << -11 << "";
    QTest::newRow("first name") << -10 << "E_TIMEDOUT";
    QTest::newRow("-1") << -1 << "E_THREAD_CANCELED";
    QTest::newRow("0") << 0 << "E_NONE";
    QTest::newRow("1") << 1 << "err_flash_not_init";
    QTest::newRow("20") << 20 << "err_flash_cfg_crc_err";
    QTest::newRow("41") << 41 << "err_bl_acquire_failed";
    QTest::newRow("59") << 59 << "err_nw_unknown_cmd";
    QTest::newRow("last name") << 71 << "err_prod_bl_flash_fail";
    QTest::newRow("above the table") << 72 << "";
    QTest::newRow("largest code") << int(0x7FFFFFFF) << "";
    QTest::newRow("smallest code") << int(0x80000000) << "";
}

void TestActivities::errorNames()
{
    QFETCH(int, code);
    QFETCH(QString, name);
    QCOMPARE(errorName(code), name);
}

void TestActivities::rejectionText_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<quint32>("rejectedCode");
    QTest::addColumn<quint32>("detail");
    QTest::addColumn<QString>("text");
    // The expected text is "Fatal error: " followed by the status name, then the rejected code and
    // the detail in decimal. For example, 0x1116 shows as 4374, and cmd::ConfigAnnounce shows as
    // 4375. An unnamed status leaves two spaces.
    QTest::newRow("announce rejected with a CRC error")
        << 20 << quint32(cmd::ConfigAnnounce) << 7u << "Fatal error: err_flash_cfg_crc_err 4375 7";
    QTest::newRow("unnamed status 72") << 72 << 0x1116u << 0u << "Fatal error:  4374 0";
    QTest::newRow("unnamed status -11") << -11 << 0x2222u << 1u << "Fatal error:  8738 1";
    // 0xFFFFFFFF appears as 4294967295, not -1, so the detail word is formatted as unsigned.
    QTest::newRow("detail shown unsigned")
        << -2 << 0x1118u << 0xFFFFFFFFu << "Fatal error: E_INVALID 4376 4294967295";
}

void TestActivities::rejectionText()
{
    QFETCH(int, status);
    QFETCH(quint32, rejectedCode);
    QFETCH(quint32, detail);
    QFETCH(QString, text);
    msg::Command rejection;
    rejection.setCode(cmd::Reject);
    rejection.setStatus(status);
    rejection.setWord(0, rejectedCode);
    rejection.setWord(1, detail);
    QCOMPARE(IActivity::rejectionText(rejection), text);
}

void TestActivities::routingClass_data()
{
    QTest::addColumn<quint32>("routingId");
    QTest::addColumn<quint32>("classBase");
    QTest::addColumn<bool>("belongs");
    // The rows place route::System at 0x05000000 and expect every id up to 0x05FFFFFF to belong,
    // but neither neighbouring value.
    QTest::newRow("exact") << 0x05000000u << quint32(route::System) << true;
    QTest::newRow("low bytes set") << 0x05FFFFFFu << quint32(route::System) << true;
    QTest::newRow("next class") << 0x06000000u << quint32(route::System) << false;
    QTest::newRow("previous class") << 0x04FFFFFFu << quint32(route::System) << false;
    QTest::newRow("zero") << 0u << quint32(route::CANForward) << false;
}

void TestActivities::routingClass()
{
    QFETCH(quint32, routingId);
    QFETCH(quint32, classBase);
    QFETCH(bool, belongs);
    QCOMPARE(route::belongsTo(routingId, classBase), belongs);
}

void TestActivities::liveCountFollowsLifetime()
{
    // The count is compared with its value at the start, because activities from other tests may
    // still be alive.
    const int before = IActivity::liveCount();
    {
        NullActivity first(nullptr);
        NullActivity second(nullptr);
        QCOMPARE(IActivity::liveCount(), before + 2);
    }
    QCOMPARE(IActivity::liveCount(), before);
}

void TestActivities::lastReferenceDeletesLater()
{
    const int before = IActivity::liveCount();
    // Dropping the last shared reference does not delete the activity at once, since watch is
    // still set. The deletion happens in the event loop, which QTRY_VERIFY spins until the
    // QPointer clears.
    QSharedPointer<NullActivity> activity = makeActivity<NullActivity>(nullptr);
    QPointer<NullActivity> watch(activity.data());
    activity.reset();
    QVERIFY(watch);
    QTRY_VERIFY(!watch);
    QCOMPARE(IActivity::liveCount(), before);
}

void TestActivities::sendQueuesOnTheConnection()
{
    // send puts each message on the client's queue. The first queued entry is the very object
    // passed in, and takeQueued empties the queue, so a second call returns nothing.
    TCPClient client;
    NullActivity activity(&client);
    auto *first = new msg::Command;
    first->setCode(cmd::GetCapabilities);
    activity.send(first);
    activity.send(new msg::KeepAlive);
    const QList<NetworkMessagePtr> queued = client.takeQueued();
    QCOMPARE(queued.size(), 2);
    QCOMPARE(queued.at(0).data(), first);
    // type() is compared by meta-object, so this checks the message's class.
    QCOMPARE(queued.at(1)->type(), &msg::KeepAlive::staticMetaObject);
    QVERIFY(client.takeQueued().isEmpty());
}

void TestActivities::reportsOnTheOwnThreadAtOnce()
{
    // On the activity's own thread, each report reaches the slots before the report call returns,
    // with no event loop and no " elsewhere" mark.
    ReportingActivity activity(nullptr);
    QObject context;
    const QStringList *seen = record(activity, context);
    activity.reportProgress(0, QStringLiteral("Sending..."));
    activity.reportError(QStringLiteral("Size mismatch while sending data."));
    activity.reportCompleted();
    QCOMPARE(*seen, (QStringList { "0 Sending...", "error Size mismatch while sending data.", "completed" }));
}

// Every report arrives, on the activity's thread, in the order the handler made it,
// whether it waited for a batch of progress or not.
void TestActivities::reportsFromTheConnectionThreadInOrder()
{
    ReportingActivity activity(nullptr);
    QObject context;
    const QStringList *seen = record(activity, context);
    QStringList expected;
    // The handler thread sends 3000 progress reports with empty text, each expected as "i " with a
    // trailing space, and an error right after report 1000.
    std::thread handler([&activity] {
        for (int i = 0; i < 3000; ++i) {
            activity.reportProgress(i, QString());
            if (i == 1000)
                activity.reportError(QStringLiteral("late"));
        }
        activity.reportCompleted();
    });
    for (int i = 0; i < 3000; ++i) {
        expected << QStringLiteral("%1 ").arg(i);
        if (i == 1000)
            expected << QStringLiteral("error late");
    }
    expected << QStringLiteral("completed");
    handler.join();
    // QTRY_COMPARE spins the event loop until every report has arrived. None may carry "
    // elsewhere", so each signal must be emitted on the test thread.
    QTRY_COMPARE(seen->size(), expected.size());
    QCOMPARE(*seen, expected);
}

QTEST_GUILESS_MAIN(TestActivities)
#include "tst_activities.moc"
