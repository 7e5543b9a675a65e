/*
 * Exercises the simulated gateway, where GatewayState, built from an identity with three buses,
 * takes one received message at a time and returns its replies. DeviceSide, bound to that state,
 * exposes the configuration store and firmware state. The Gateway helper builds commands and data
 * packets for it, and describe turns replies into short strings that are compared with expected
 * lists. The tests cover system statistics, the configuration announcement and image checks,
 * reading back a stored configuration, firmware upload and validation, and restart requests.
 */
#include "support/devicemessages.h"

#include "app/crc32.h"
#include "link/firmwarepackage.h"
#include "link/msg_data.h"
#include "link/systemstats.h"
#include "sim/deviceside.h"
#include "sim/gatewaystate.h"

#include <QTest>
#include <QtEndian>

using namespace vx;
using vx::sim::DeviceSide;
using vx::sim::GatewayIdentity;
using vx::sim::GatewayState;

namespace {

GatewayIdentity lumo()
{
    GatewayIdentity identity;
    identity.buses = 3;
    identity.version = { 2, 4, 1, 317 };
    return identity;
}

// Appends 0xAA until the length is a multiple of 4; for example, 2003 bytes become 2004.
QByteArray padded(QByteArray bytes)
{
    while (bytes.size() % 4)
        bytes.append('\xAA');
    return bytes;
}

// A device image header and body that check out for a gateway with this many buses.
QByteArray image(quint32 buses, int bodySize)
{
    const QByteArray body(bodySize, '\x5A');
    QByteArray header(20, '\0');
    qToLittleEndian<quint32>(0x47572143u, header.data());
    qToLittleEndian<quint32>(buses, header.data() + 8);
    qToLittleEndian<quint32>(quint32(body.size()), header.data() + 12);
    qToLittleEndian<quint32>(crc32(body), header.data() + 16);
    return header + body;
}

struct Gateway {
    GatewayState state { lumo() };
    // Declared after state, so state is already constructed when device binds to it.
    DeviceSide device { state };

    std::vector<NetworkMessagePtr> send(std::unique_ptr<INetworkMessage> message)
    {
        return state.receive(*message);
    }
    // Words are set in list order starting at word 0; unlisted words keep their default.
    std::vector<NetworkMessagePtr> request(
        quint32 route, quint32 code, std::initializer_list<quint32> words = {})
    {
        msg::Command c;
        c.setRoutingId(route);
        c.setCode(code);
        int i = 0;
        for (quint32 w : words)
            c.setWord(i++, w);
        return send(test::received(c));
    }
    std::vector<NetworkMessagePtr> dataPacket(quint32 route, quint8 kind, const QByteArray &bytes)
    {
        return send(test::data(route, kind, bytes));
    }
    // Announce, begin block 2 and send the bytes in one packet; the replies to that packet.
    std::vector<NetworkMessagePtr> sendImage(const QByteArray &bytes, quint32 size, quint32 crc)
    {
        request(route::SendConfig, cmd::ConfigOpen);
        msg::Command announce;
        announce.setRoutingId(route::SendConfig);
        announce.setCode(cmd::ConfigAnnounce);
        announce.setWord(3, size);
        announce.setWord(4, quint32(bytes.size()));
        announce.setWord(5, crc);
        send(test::received(announce));
        msg::Command begin;
        begin.setRoutingId(route::SendConfig);
        begin.setCode(cmd::ConfigBlockBegin);
        begin.setByte(0, 2);
        send(test::received(begin));
        return dataPacket(route::SendConfig, msg::Data::KindConfigurationBlock, bytes);
    }
};

msg::Command *asCommand(const NetworkMessagePtr &m)
{
    return qobject_cast<msg::Command *>(m.data());
}

// "ack <code> <word1>" or "reject <code> <error> <detail>" or "data <kind> <size>".
QString describe(const NetworkMessagePtr &m)
{
    // Acknowledgements and rejections print the answered code in hex; other commands print their
    // own code in hex and their first word.
    if (auto *c = asCommand(m)) {
        if (c->code() == cmd::Acknowledge)
            return QStringLiteral("ack %1 %2").arg(c->param<quint32>(0), 0, 16).arg(c->param<quint32>(1));
        if (c->code() == cmd::Reject)
            return QStringLiteral("reject %1 %2 %3")
                .arg(c->param<quint32>(0), 0, 16)
                .arg(c->status())
                .arg(c->param<quint32>(1));
        return QStringLiteral("command %1 %2").arg(c->code(), 0, 16).arg(c->param<quint32>(0));
    }
    // Anything that is not a command is taken as a data packet, described by kind and payload
    // length.
    auto *d = qobject_cast<msg::Data *>(m.data());
    return QStringLiteral("data %1 %2").arg(d->kind()).arg(d->payloadLength());
}

QStringList describe(const std::vector<NetworkMessagePtr> &replies)
{
    QStringList out;
    for (const NetworkMessagePtr &m : replies)
        out << describe(m);
    return out;
}

} // namespace

class TestSimDevice : public QObject
{
    Q_OBJECT
private slots:
    void statisticsOnlyForTheGatewaysBuses();
    void announcementReportsProgressThenAcknowledges();
    void announcementChecks_data();
    void announcementChecks();
    void imageChecks_data();
    void imageChecks();
    void storedBlocksComeBackByIndex();
    void firmwareValidation_data();
    void firmwareValidation();
    void restartRequests();
};

// Statistics arrive as one 204-byte data packet of kind 18 on the System route. Bus index 2, the
// third bus, has load, while index 3 and above lie beyond the three buses and stay zero.
void TestSimDevice::statisticsOnlyForTheGatewaysBuses()
{
    Gateway gw;
    const auto replies = gw.request(route::System, cmd::GetSystemStats);
    QCOMPARE(describe(replies), QStringList { "data 18 204" });
    auto *d = qobject_cast<msg::Data *>(replies[0].data());
    QCOMPARE(d->routingId(), quint32(route::System));
    SystemStats stats;
    QVERIFY(SystemStats::decode(QByteArray(d->payload(), d->payloadLength()), stats));
    QVERIFY(stats.ramTotal > stats.ramUsed);
    QVERIFY(stats.buses[2].load > 0);
    QCOMPARE(stats.buses[3].load, 0u);
    QCOMPARE(stats.buses[7].rxFrames, 0u);
}

// Announcing 5 bytes padded to 8 yields four commands of code 0x111d, numbered 1 to 4 in their
// first word, before the acknowledgement.
void TestSimDevice::announcementReportsProgressThenAcknowledges()
{
    Gateway gw;
    gw.request(route::SendConfig, cmd::ConfigOpen);
    const auto replies = gw.request(route::SendConfig, cmd::ConfigAnnounce, { 5, 8, 1 });
    QCOMPARE(describe(replies),
        (QStringList {
            "command 111d 1", "command 111d 2", "command 111d 3", "command 111d 4", "ack 1117 0" }));
}

// The padded size must be the size rounded up to 4, otherwise the reply is status 19; a size of
// 0x1000004, 4 bytes over 16 MiB, is rejected with status 18.
void TestSimDevice::announcementChecks_data()
{
    QTest::addColumn<quint32>("size");
    QTest::addColumn<quint32>("paddedSize");
    QTest::addColumn<QString>("reply");
    QTest::newRow("5 padded to 8") << 5u << 8u << "ack 1117 0";
    QTest::newRow("5 padded to 12") << 5u << 12u << "reject 1117 19 1";
    QTest::newRow("8 announced as 5") << 8u << 5u << "reject 1117 19 1";
    QTest::newRow("above 16 MiB") << 0x1000004u << 0x1000004u << "reject 1117 18 1";
}

void TestSimDevice::announcementChecks()
{
    QFETCH(quint32, size);
    QFETCH(quint32, paddedSize);
    QFETCH(QString, reply);
    Gateway gw;
    QCOMPARE(
        describe(gw.request(route::SendConfig, cmd::ConfigAnnounce, { size, paddedSize, 0 })).last(), reply);
}

// A block CRC that is off by one gives status 20. An image for 8 buses, a changed body byte or a
// changed tag each give status 21. The valid 212-byte image is acknowledged with its length.
void TestSimDevice::imageChecks_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("crcDelta");
    QTest::addColumn<QString>("reply");
    const QByteArray good = image(3, 192);
    QTest::newRow("valid image") << good << 0 << "ack 0 212";
    QTest::newRow("block CRC differs") << good << 1 << "reject 0 20 2";
    QByteArray wrongBuses = image(8, 192);
    QTest::newRow("image for 8 buses") << wrongBuses << 0 << "reject 0 21 2";
    QByteArray badBody = good;
    badBody[100] = 0;
    QTest::newRow("body CRC differs") << badBody << 0 << "reject 0 21 2";
    QByteArray badTag = good;
    badTag[0] = 0;
    QTest::newRow("bad header tag") << badTag << 0 << "reject 0 21 2";
}

// The announced size equals the byte count, and 212 is already a multiple of 4. Only a valid image
// lets ConfigBlocksSent be acknowledged and sets hasConfig; after any failure it is rejected with
// status 19.
void TestSimDevice::imageChecks()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, crcDelta);
    QFETCH(QString, reply);
    Gateway gw;
    QCOMPARE(describe(gw.sendImage(bytes, quint32(bytes.size()), crc32(bytes) + quint32(crcDelta))),
        QStringList { reply });
    const QString finish = describe(gw.request(route::SendConfig, cmd::ConfigBlocksSent)).first();
    QCOMPARE(finish, reply.startsWith("ack") ? "ack 1119 0" : "reject 1119 19 2");
    QCOMPARE(gw.state.capabilities().hasConfig, reply.startsWith("ack"));
}

// 2003 bytes of text pad to 2004, and the details report both sizes and the CRC of the padded
// bytes. Packet 0 is 1416 bytes and packet 1 holds the remaining 588; index 2 lies past the end
// and is rejected with status 25. Erasing through the System route clears the store, so the padded
// size drops to 0.
void TestSimDevice::storedBlocksComeBackByIndex()
{
    Gateway gw;
    const QByteArray text = QByteArray(2000, 'x') + "end";
    gw.device.configStore().store(text);
    QVERIFY(gw.state.capabilities().hasConfig);
    const auto details = gw.request(route::RetrieveConfig, cmd::ConfigDetails);
    QCOMPARE(details.size(), size_t(1));
    auto *c = asCommand(details[0]);
    QCOMPARE(c->code(), quint32(cmd::ConfigDetails));
    QCOMPARE(c->param<quint32>(0), 2003u);
    QCOMPARE(c->param<quint32>(1), 2004u);
    QCOMPARE(c->param<quint32>(2), crc32(padded(text)));
    QCOMPARE(describe(gw.request(route::RetrieveConfig, cmd::ConfigPacket, { 0 })),
        QStringList { "data 17 1416" });
    const auto last = gw.request(route::RetrieveConfig, cmd::ConfigPacket, { 1 });
    QCOMPARE(describe(last), QStringList { "data 17 588" });
    auto *d = qobject_cast<msg::Data *>(last[0].data());
    QCOMPARE(QByteArray(d->payload(), d->payloadLength()), padded(text).mid(msg::Data::MaxPayload));
    QCOMPARE(d->routingId(), quint32(route::RetrieveConfig));
    QCOMPARE(describe(gw.request(route::RetrieveConfig, cmd::ConfigPacket, { 2 })),
        QStringList { "reject 111b 25 2" });
    gw.request(route::System, cmd::ConfigErase);
    QVERIFY(!gw.state.capabilities().hasConfig);
    QCOMPARE(asCommand(gw.request(route::RetrieveConfig, cmd::ConfigDetails)[0])->param<quint32>(1), 0u);
}

// The package is 3000 bytes, so it uploads as 1416 + 1416 + 168. Damaging a body byte, or writing
// the bootloader magic words into the first 8 bytes, makes validation fail with status 47 and
// detail 3000, equal to the package size.
void TestSimDevice::firmwareValidation_data()
{
    QTest::addColumn<QByteArray>("package");
    QTest::addColumn<QString>("reply");
    const QByteArray good = FirmwarePackage::build({ 3, 0, 0, 1 }, QByteArray(2936, '\x33'));
    QTest::newRow("valid") << good << "ack 2223 0";
    QByteArray damaged = good;
    damaged[2000] = 0;
    QTest::newRow("body damaged") << damaged << "reject 2223 47 3000";
    QByteArray bootloader = good;
    qToLittleEndian<quint32>(FirmwarePackage::BootloaderMagic, bootloader.data());
    qToLittleEndian<quint32>(FirmwarePackage::BootloaderMagic2, bootloader.data() + 4);
    QTest::newRow("boot-loader package") << bootloader << "reject 2223 47 3000";
}

// FirmwareBegin takes the total size in word 0, and each packet is acknowledged with its length.
// Pending firmware exists only after a successful validation. A packet sent after validation is
// rejected with status 45 and detail 4.
void TestSimDevice::firmwareValidation()
{
    QFETCH(QByteArray, package);
    QFETCH(QString, reply);
    Gateway gw;
    QCOMPARE(describe(gw.request(route::Firmware, cmd::FirmwareBegin, { quint32(package.size()) })),
        QStringList { "ack 2222 0" });
    QStringList acks;
    for (qsizetype offset = 0; offset < package.size(); offset += msg::Data::MaxPayload)
        acks += describe(gw.dataPacket(
            route::Firmware, msg::Data::KindFirmwareBlock, package.mid(offset, msg::Data::MaxPayload)));
    QCOMPARE(acks, (QStringList { "ack 0 1416", "ack 0 1416", "ack 0 168" }));
    QCOMPARE(describe(gw.request(route::Firmware, cmd::FirmwareValidate)), QStringList { reply });
    QCOMPARE(gw.device.firmware().hasPending(), reply.startsWith("ack"));
    QCOMPARE(describe(gw.dataPacket(route::Firmware, msg::Data::KindFirmwareBlock, QByteArray(4, 0))),
        QStringList { "reject 0 45 4" });
}

// Restart and ApplyConfig produce no reply but set a request flag; takeRestartRequest returns the
// flag and clears it, so a second call reads false.
void TestSimDevice::restartRequests()
{
    Gateway gw;
    QVERIFY(!gw.state.takeRestartRequest());
    QVERIFY(gw.request(route::System, cmd::Restart).empty());
    QVERIFY(gw.state.takeRestartRequest());
    QVERIFY(!gw.state.takeRestartRequest());
    QVERIFY(gw.request(route::System, cmd::ApplyConfig).empty());
    QVERIFY(gw.state.takeRestartRequest());
}

QTEST_GUILESS_MAIN(TestSimDevice)
#include "tst_simdevice.moc"
