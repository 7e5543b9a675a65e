/*
 * Drives each of four device exchanges up to its final reply, delivers that reply, then delivers
 * it again and checks that the second copy changes nothing. prepare builds a Drive holding the
 * activity, a closure that feeds the earlier replies in order and a closure that feeds the final
 * one. Both closures hold raw pointers into the activity the Drive owns. The test counts completed
 * and error signals with spies and inspects what the client queued before and after the repeat.
 */
#include "app/crc32.h"
#include "link/capabilities.h"
#include "link/msg_capabilities.h"
#include "link/tcpclient.h"
#include "ops/firmware.h"
#include "ops/retrieveconfig.h"
#include "ops/sendconfig.h"
#include "support/devicemessages.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

using namespace vx;
using namespace vx::test;

// A gateway that sends its last reply twice: the owner hears exactly one completion, the
// one that ends the exchange, and nothing more goes to the device.
namespace {

// Passed as the timeout to every activity constructor below.
constexpr int LongTimeout = 60000;

enum class Exchange { RetrieveConfig, SendConfig, Firmware, Capabilities };

// Bundles one prepared exchange. run must be called before lastReply, and both only while activity
// is alive, since each closes over its raw pointer.
struct Drive {
    std::unique_ptr<IActivity> activity;
    // Brings the exchange up to its last reply.
    std::function<void()> run;
    std::function<void()> lastReply;
};

// The client must outlive the returned Drive, because every activity is built with its address.
Drive prepare(Exchange exchange, TCPClient &client)
{
    Drive d;
    switch (exchange) {
    case Exchange::RetrieveConfig: {
        auto *retrieve = new act::RetrieveConfig(&client, LongTimeout);
        d.activity.reset(retrieve);
        const QByteArray bytes(8, 'r');
        d.run = [retrieve, bytes] {
            retrieve->start();
            retrieve->ack(*acknowledge(route::RetrieveConfig, cmd::ConfigOpen));
            // The CRC is computed over the same eight bytes delivered next, so the block matches
            // the details announced here.
            retrieve->handle(*command(route::RetrieveConfig, cmd::ConfigDetails, { 8, 8, crc32(bytes) }));
            retrieve->handle(*data(route::RetrieveConfig, msg::Data::KindConfigurationBlock, bytes));
        };
        d.lastReply = [retrieve] { retrieve->ack(*acknowledge(route::RetrieveConfig, cmd::ConfigEnd)); };
        break;
    }
    case Exchange::SendConfig: {
        auto *send = new act::SendConfig(QByteArray(), QByteArray(8, 's'), &client, LongTimeout);
        d.activity.reset(send);
        d.run = [send] {
            send->start();
            send->ack(*acknowledge(route::SendConfig, cmd::ConfigOpen));
            send->ack(*acknowledge(route::SendConfig, cmd::ConfigAnnounce));
            send->ack(*acknowledge(route::SendConfig, cmd::ConfigBlockBegin));
            // The 8 matches the size of the configuration passed to the constructor.
            send->ack(*acknowledge(route::SendConfig, 0, { 8 }));
        };
        d.lastReply = [send] { send->ack(*acknowledge(route::SendConfig, cmd::ConfigBlocksSent)); };
        break;
    }
    case Exchange::Firmware: {
        auto *firmware = new act::Firmware(QByteArray(100, 'f'), &client, LongTimeout);
        d.activity.reset(firmware);
        d.run = [firmware] {
            firmware->start();
            firmware->ack(*acknowledge(route::Firmware, cmd::FirmwareBegin));
            // The 100 matches the size of the firmware image passed to the constructor.
            firmware->ack(*acknowledge(route::Firmware, 0, { 100 }));
        };
        d.lastReply = [firmware] { firmware->ack(*acknowledge(route::Firmware, cmd::FirmwareValidate)); };
        break;
    }
    case Exchange::Capabilities: {
        auto *query = new act::Capabilities(&client, LongTimeout);
        d.activity.reset(query);
        d.run = [query] { query->request(); };
        // The description gets the capabilities route before it is handed to the query.
        d.lastReply = [query] {
            msg::Capabilities description;
            description.setRoutingId(route::Capabilities);
            query->handle(*received(description));
        };
        break;
    }
    }
    return d;
}

} // namespace

class TestRepeatedReplies : public QObject
{
    Q_OBJECT
private slots:
    void lastReplyTwice_data();
    void lastReplyTwice();
};

void TestRepeatedReplies::lastReplyTwice_data()
{
    // The exchange is stored as an int because an enum class has no registered metatype for a test
    // column. It is cast back in lastReplyTwice.
    QTest::addColumn<int>("exchange");
    QTest::newRow("retrieve configuration: end acknowledged twice") << int(Exchange::RetrieveConfig);
    QTest::newRow("send configuration: all blocks acknowledged twice") << int(Exchange::SendConfig);
    QTest::newRow("firmware update: validation acknowledged twice") << int(Exchange::Firmware);
    QTest::newRow("capabilities: description sent twice") << int(Exchange::Capabilities);
}

void TestRepeatedReplies::lastReplyTwice()
{
    QFETCH(int, exchange);
    TCPClient client;
    Drive d = prepare(Exchange(exchange), client);
    QSignalSpy completed(d.activity.get(), &IActivity::completed);
    QSignalSpy errors(d.activity.get(), &IActivity::error);
    d.run();
    d.lastReply();
    QCOMPARE(completed.size(), 1);
    // Taking the queue here separates what the exchange sent up to its end from anything the
    // repeated reply might send.
    const qsizetype sent = client.takeQueued().size();
    QVERIFY(sent > 0);
    // The repeat must yield no second completion, no error and nothing queued.
    d.lastReply();
    QCOMPARE(completed.size(), 1);
    QCOMPARE(errors.size(), 0);
    QVERIFY(client.takeQueued().isEmpty());
}

QTEST_GUILESS_MAIN(TestRepeatedReplies)
#include "tst_repeatedreplies.moc"
