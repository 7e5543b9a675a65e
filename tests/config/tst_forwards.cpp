/*
 * Tests how DeviceConfiguration turns a receive message into a forward that copies it onto other
 * buses. addForward checks the destination and identifiers and places frames into the
 * destination's forwarded-in list. removeForward and editReceiveMessage keep those frames in step,
 * and placeForwards rebuilds them after loading. A payload too long for a classic destination is
 * split into 8-byte frames with consecutive identifiers, while an FD destination takes it in one
 * frame. Failures report errorTitle and error, with buses numbered from 1.
 */
#include "config/deviceconfiguration.h"

#include <QTest>

using vx::BusSettings;
using vx::CANID;
using vx::CANMessage;
using vx::DeviceConfiguration;
using vx::ForwardDestination;
using vx::RxForwardMessage;

namespace {

CANID standard(quint32 id)
{
    return CANID(id, CANID::Standard);
}
CANID extended(quint32 id)
{
    return CANID(id, CANID::Extended);
}

// Makes one line per forwarded-in frame: identifier text, DLC, and fd or -.
QStringList frameTexts(const vx::Bus &bus)
{
    QStringList out;
    for (const CANMessage &frame : bus.forwardedIn())
        out << QStringLiteral("%1/%2/%3")
                   .arg(frame.id().text())
                   .arg(frame.dlc())
                   .arg(frame.fd() ? "fd" : "-");
    return out;
}

// Bus 0 classic, bus 1 classic, bus 2 ISO CANFD.
DeviceConfiguration makeConfig()
{
    // Three buses, indexes 0 to 2.
    DeviceConfiguration config(3);
    config.bus(0)->settings().setMode(BusSettings::CAN20B);
    config.bus(1)->settings().setMode(BusSettings::CAN20B);
    config.bus(2)->settings().setMode(BusSettings::ISOCANFD);
    return config;
}

} // namespace

class TestForwards : public QObject
{
    Q_OBJECT
private slots:
    void addForward_data();
    void addForward();
    void addForwardRefusals_data();
    void addForwardRefusals();
    void secondForwardToSameBus();
    void removeForward();
    void updateAfterDlcChange_data();
    void updateAfterDlcChange();
    void updateDroppingLastDestination();
    void placeAfterLoading_data();
    void placeAfterLoading();
    void placeInListOrder_data();
    void placeInListOrder();
    void conversionPlacesWhatIsLeft();
};

void TestForwards::addForward_data()
{
    QTest::addColumn<int>("destination");
    QTest::addColumn<quint32>("dlc");
    QTest::addColumn<bool>("messageFD");
    QTest::addColumn<quint32>("base");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("fdChoice");
    QTest::addColumn<QStringList>("frames");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("dwords");
    QTest::addColumn<bool>("copyFD");
    // DLC 15 is 64 bytes. A classic bus takes it as eight 8-byte frames at 0x100..0x107, and 64
    // bytes is 16 dwords.
    QTest::newRow("64 bytes to classic") << 1 << 15u << true << 0x100u << 0 << false
                                         << QStringList { "0x100/8/-", "0x101/8/-", "0x102/8/-", "0x103/8/-",
                                                "0x104/8/-", "0x105/8/-", "0x106/8/-", "0x107/8/-" }
                                         << 8 << 16 << false;
    // An FD destination takes one frame and forces the copy's fd flag on, whatever fdChoice says.
    QTest::newRow("64 bytes to FD forces FD")
        << 2 << 15u << true << 0x100u << 0 << false << QStringList { "0x100/15/fd" } << 1 << 16 << true;
    QTest::newRow("8 bytes to FD keeps choice")
        << 2 << 8u << false << 0x100u << 0 << false << QStringList { "0x100/8/-" } << 1 << 2 << false;
    // DLC 9 is 12 bytes, sent as frames of 8 and 4 at consecutive extended identifiers, which is 3
    // dwords.
    QTest::newRow("12 bytes extended to classic")
        << 1 << 9u << true << 0x1000u << 1 << false << QStringList { "0x00001000/8/-", "0x00001001/4/-" } << 2
        << 3 << false;
    // Eight frames from 0x7F8 end at 0x7FF, the highest standard identifier.
    QTest::newRow("standard 0x7F8 x 8 fits")
        << 1 << 15u << true << 0x7F8u << 0 << false
        << QStringList { "0x7F8/8/-", "0x7F9/8/-", "0x7FA/8/-", "0x7FB/8/-", "0x7FC/8/-", "0x7FD/8/-",
               "0x7FE/8/-", "0x7FF/8/-" }
        << 8 << 16 << false;
}

void TestForwards::addForward()
{
    QFETCH(int, destination);
    QFETCH(quint32, dlc);
    QFETCH(bool, messageFD);
    QFETCH(quint32, base);
    QFETCH(int, type);
    QFETCH(bool, fdChoice);
    DeviceConfiguration config = makeConfig();
    config.bus(0)->settings().setMode(BusSettings::ISOCANFD);
    const auto message = config.bus(0)->addReceiveMessage(CANMessage(standard(0x010), dlc, 0, messageFD));
    auto signal = QSharedPointer<vx::RXSignal>::create();
    message->appendSignal(signal);
    config.clearModified();

    // The arguments are source bus, message, destination bus, base identifier, identifier type and
    // fd choice.
    const auto forward = config.addForward(0, message, destination, base, type, fdChoice);
    QVERIFY2(forward, qPrintable(config.error()));
    // The forward takes the message's place in the source receive list and keeps its signal
    // objects.
    QCOMPARE(config.bus(0)->receiveMessages(), QList<vx::RxMessagePtr> { forward });
    QCOMPARE(forward->signalList().first(), signal);
    QVERIFY(config.bus(0)->isModified());
    QTEST(frameTexts(*config.bus(destination)), "frames");
    const ForwardDestination stored = forward->destination(quint32(destination));
    QCOMPARE(stored.id, CANID(base, type));
    QTEST(int(stored.messageCount), "count");
    QTEST(int(stored.dwordCount), "dwords");
    QTEST(stored.fd, "copyFD");
    QVERIFY(forward->isValidFor(true));
}

void TestForwards::addForwardRefusals_data()
{
    QTest::addColumn<int>("destination");
    QTest::addColumn<quint32>("base");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // 0x800 is past the standard range, and 0x20000000 is past the extended one.
    QTest::newRow("standard 0x800") << 1 << 0x800u << 0 << "Error"
                                    << "Invalid message ID.";
    QTest::newRow("extended 0x20000000") << 1 << 0x20000000u << 1 << "Error"
                                         << "Invalid message ID.";
    // Refusals check every identifier the split frames would use, not just the base. 0x7FE plus
    // seven frames reaches 0x805, and 0x1FFFFFFA plus seven passes 0x1FFFFFFF.
    QTest::newRow("standard 0x7FE x 8 passes the limit") << 1 << 0x7FEu << 0 << "Error"
                                                         << "Invalid message ID.";
    QTest::newRow("extended top x 8 passes the limit") << 1 << 0x1FFFFFFAu << 1 << "Error"
                                                       << "Invalid message ID.";
    QTest::newRow("base in receive list") << 1 << 0x200u << 0 << "Message Exists"
                                          << "Message ID 0x200 already exists in the destination bus.";
    // 0x2FE..0x305 takes 0x301 from the transmit list; the error names the first clashing
    // identifier.
    QTest::newRow("later id in transmit list") << 1 << 0x2FEu << 0 << "Message Exists"
                                               << "Message ID 0x301 already exists in the destination bus.";
    // Frames already forwarded in also block: 0x3FC..0x403 meets 0x400.
    QTest::newRow("later id forwarded in") << 1 << 0x3FCu << 0 << "Message Exists"
                                           << "Message ID 0x400 already exists in the destination bus.";
    // An extended base meets the extended receive message 0x205, and the error prints it with
    // eight hex digits.
    QTest::newRow("extended clash by raw id")
        << 1 << 0x205u << 1 << "Message Exists"
        << "Message ID 0x00000205 already exists in the destination bus.";
    // A forward can't target its own bus or an index past the last bus.
    QTest::newRow("own bus") << 0 << 0x500u << 0 << "Error"
                             << "Invalid destination bus.";
    QTest::newRow("no such bus") << 3 << 0x500u << 0 << "Error"
                                 << "Invalid destination bus.";
}

void TestForwards::addForwardRefusals()
{
    QFETCH(int, destination);
    QFETCH(quint32, base);
    QFETCH(int, type);
    DeviceConfiguration config = makeConfig();
    const auto message = config.bus(0)->addReceiveMessage(CANMessage(standard(0x010), 15, 0, true));
    config.bus(1)->addReceiveMessage(CANMessage(standard(0x200), 8));
    config.bus(1)->addTransmitMessage(CANMessage(standard(0x301), 8));
    config.bus(1)->addReceiveMessage(CANMessage(extended(0x205), 8));
    config.bus(1)->addForwardedIn({ { standard(0x400), 8 } }, false);
    config.clearModified();

    // A refusal leaves the configuration, the source list and the destination frames as they were.
    QVERIFY(!config.addForward(0, message, destination, base, type, false));
    QTEST(config.errorTitle(), "title");
    QTEST(config.error(), "text");
    QVERIFY(!config.isModified());
    QCOMPARE(config.bus(0)->receiveMessages().first(), message);
    QVERIFY(!message->isForward());
    QCOMPARE(config.bus(1)->forwardedIn().size(), 1);
}

void TestForwards::secondForwardToSameBus()
{
    DeviceConfiguration config = makeConfig();
    const auto message = config.bus(0)->addReceiveMessage(CANMessage(standard(0x010), 8));
    const auto forward = config.addForward(0, message, 1, 0x500, 0, false);
    QVERIFY(forward);
    // A forward holds one destination per bus. A second one to bus index 1 fails, while adding bus
    // index 2 returns the same forward with both destinations.
    QVERIFY(!config.addForward(0, forward, 1, 0x600, 0, false));
    QCOMPARE(config.errorTitle(), QStringLiteral("Error"));
    QCOMPARE(config.error(), QStringLiteral("Already have a forward to this bus, cannot create another."));
    QCOMPARE(config.addForward(0, forward, 2, 0x600, 0, false), forward);
    QCOMPARE(forward->destinationBuses(), (QList<quint32> { 1, 2 }));
}

void TestForwards::removeForward()
{
    DeviceConfiguration config = makeConfig();
    // DLC 9 with FD is 12 bytes: two frames on classic bus 1 and one on FD bus 2.
    const auto message = config.bus(0)->addReceiveMessage(CANMessage(standard(0x010), 9, 0, true));
    config.bus(1)->addForwardedIn({ { standard(0x7F0), 8 } }, false);
    auto forward = config.addForward(0, message, 1, 0x100, 0, false);
    QVERIFY(config.addForward(0, forward, 2, 0x100, 0, false));
    config.clearModified();

    // Dropping one of two destinations keeps the forward and clears only bus 1's frames. That
    // leaves 0x7F0, which was there before.
    QCOMPARE(config.removeForward(0, forward, 1), vx::RxMessagePtr(forward));
    QVERIFY(config.bus(0)->isModified());
    QCOMPARE(frameTexts(*config.bus(1)), QStringList { "0x7F0/8/-" });
    QCOMPARE(frameTexts(*config.bus(2)), QStringList { "0x100/9/fd" });
    // Nothing to remove: nothing happens.
    QCOMPARE(config.removeForward(0, forward, 1), vx::RxMessagePtr(forward));

    // Dropping the last destination gives back a plain receive message in the forward's place,
    // with its DLC kept.
    const auto plain = config.removeForward(0, forward, 2);
    QVERIFY(plain);
    QVERIFY(!plain->isForward());
    QCOMPARE(config.bus(0)->receiveMessages(), QList<vx::RxMessagePtr> { plain });
    QVERIFY(config.bus(2)->forwardedIn().isEmpty());
    QCOMPARE(plain->dlc(), 9u);
}

void TestForwards::updateAfterDlcChange_data()
{
    QTest::addColumn<quint32>("base");
    QTest::addColumn<quint32>("newDlc");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<QStringList>("bus1Frames");
    QTest::addColumn<QStringList>("bus2Frames");
    // The forward copies 0x010 onto bus 1 (classic, behind 0x050) and bus 2 (FD). DLC 11 is 20
    // bytes, which is three frames of 8, 8 and 4 on the classic bus.
    QTest::newRow("grows on classic") << 0x100u << 11u << QStringList {}
                                      << QStringList { "0x050/8/-", "0x100/8/-", "0x101/8/-", "0x102/4/-" }
                                      << QStringList { "0x100/11/fd" };
    QTest::newRow("shrinks to 8 bytes")
        << 0x100u << 8u << QStringList {} << QStringList { "0x050/8/-", "0x100/8/-" }
        << QStringList { "0x100/8/fd" };
    QTest::newRow("same counts: frames stay")
        << 0x100u << 9u << QStringList {} << QStringList { "0x050/8/-", "0x100/8/-", "0x101/4/-" }
        << QStringList { "0x100/9/fd" };
    // At base 0x0FE the 20 bytes need 0x0FE..0x100, and 0x100 is taken by a transmit message added
    // after the forward. So bus index 1 drops out, only bus 2's frame is updated, and the error
    // names index 1 by its one-based number 2.
    QTest::newRow("clash drops the destination")
        << 0x0FEu << 11u
        << QStringList { "Cannot update message forward of 0x010 to bus 2 because 0x100 exists on this bus." }
        << QStringList { "0x050/8/-" } << QStringList { "0x0FE/11/fd" };
    // DLC 15 needs eight frames from 0x7FE, so 0x800 is out of range and bus index 1 again drops
    // out.
    QTest::newRow("limit drops the destination")
        << 0x7FEu << 15u
        << QStringList { "Cannot update message forward of 0x010 to bus 2 because 0x800 exists on this bus." }
        << QStringList { "0x050/8/-" } << QStringList { "0x7FE/15/fd" };
}

void TestForwards::updateAfterDlcChange()
{
    QFETCH(quint32, base);
    QFETCH(quint32, newDlc);
    DeviceConfiguration config = makeConfig();
    config.bus(0)->settings().setMode(BusSettings::ISOCANFD);
    const auto message = config.bus(0)->addReceiveMessage(CANMessage(standard(0x010), 9, 0, true));
    config.bus(1)->addForwardedIn({ { standard(0x050), 8 } }, false);
    auto forward = config.addForward(0, message, 1, base, 0, false);
    QVERIFY2(forward, qPrintable(config.error()));
    QVERIFY(config.addForward(0, forward, 2, base, 0, false));
    // The transmit message is added after placing, so the first 12-byte frames at 0x0FE and 0x0FF
    // fit and only the edit clashes.
    if (base == 0x0FE)
        config.bus(1)->addTransmitMessage(CANMessage(standard(0x100), 8));

    QStringList errors;
    const auto result
        = config.editReceiveMessage(0, forward, CANMessage(standard(0x010), newDlc, 0, true), errors);
    QCOMPARE(result, vx::RxMessagePtr(forward));
    QTEST(errors, "errors");
    QFETCH(QStringList, bus1Frames);
    QTEST(frameTexts(*config.bus(1)), "bus1Frames");
    QTEST(frameTexts(*config.bus(2)), "bus2Frames");
    // Bus 1 keeps its destination only when frames beyond 0x050 remain.
    QCOMPARE(forward->hasDestination(1), bus1Frames.size() > 1);
    QVERIFY(forward->isValidFor(true));
}

void TestForwards::updateDroppingLastDestination()
{
    DeviceConfiguration config = makeConfig();
    const auto message = config.bus(0)->addReceiveMessage(CANMessage(standard(0x010), 8, 0, false));
    const auto forward = config.addForward(0, message, 1, 0x100, 0, false);
    QVERIFY(forward);
    // 0x101 blocks the second frame that a 12-byte edit will need on classic bus 1.
    config.bus(1)->addTransmitMessage(CANMessage(standard(0x101), 8));
    config.bus(0)->settings().setMode(BusSettings::ISOCANFD);

    QStringList errors;
    const auto result
        = config.editReceiveMessage(0, forward, CANMessage(standard(0x010), 9, 0, true), errors);
    QCOMPARE(errors,
        QStringList { "Cannot update message forward of 0x010 to bus 2 because 0x101 exists on this bus." });
    QVERIFY(result);
    // With its only destination dropped, the edit returns a plain message that replaces the
    // forward.
    QVERIFY(!result->isForward());
    QCOMPARE(config.bus(0)->receiveMessages(), QList<vx::RxMessagePtr> { result });
    QVERIFY(config.bus(1)->forwardedIn().isEmpty());
}

void TestForwards::placeAfterLoading_data()
{
    QTest::addColumn<int>("destinationMode");
    QTest::addColumn<quint32>("base");
    QTest::addColumn<int>("storedCount");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("frames");
    QTest::addColumn<int>("count");
    // The stored message count is recomputed by placing: 2 frames in the classic row and 1 in the
    // FD row. Frames follow the stored fd flag even on the classic bus.
    QTest::newRow("counts recomputed for classic")
        << 1 << 0x100u << 1 << "" << QStringList { "0x100/8/fd", "0x101/4/fd" } << 2;
    QTest::newRow("counts recomputed for FD") << 2 << 0x100u << 2 << "" << QStringList { "0x100/9/fd" } << 1;
    // Base 0x0FF meets bus 1's receive message 0x0FF.
    QTest::newRow("clash") << 1 << 0x0FFu << 2
                           << "Cannot load configuration, forward message 0x0FF exists in bus 2."
                           << QStringList {} << 2;
    // From 0x7FF, the second frame would be 0x800.
    QTest::newRow("past the limit")
        << 1 << 0x7FFu << 1 << "Cannot load configuration, forward message 0x800 is out of range in bus 2."
        << QStringList {} << 2;
}

void TestForwards::placeAfterLoading()
{
    QFETCH(int, destinationMode);
    QFETCH(quint32, base);
    QFETCH(int, storedCount);
    QFETCH(QString, error);
    // Built the way the file reader builds it: destinations as stored, no frames yet.
    DeviceConfiguration config(3);
    config.bus(0)->settings().setMode(BusSettings::ISOCANFD);
    config.bus(1)->settings().setMode(destinationMode);
    config.bus(1)->addReceiveMessage(CANMessage(standard(0x0FF), 8));
    auto forward = vx::RxForwardMessagePtr::create(vx::RxMessage(standard(0x010), 9, 0, true));
    forward->setDestination(1, ForwardDestination(standard(base), true, { quint8(storedCount), 3 }));
    config.bus(0)->insertReceiveMessage(forward);

    // placeForwards returns true exactly when no error text is set.
    QCOMPARE(config.placeForwards(), error.isEmpty());
    QCOMPARE(config.error(), error);
    if (!error.isEmpty())
        return;
    QTEST(frameTexts(*config.bus(1)), "frames");
    QTEST(int(forward->destination(1).messageCount), "count");
    // Running it again gives the same frames, not duplicates.
    QVERIFY(config.placeForwards());
    QTEST(frameTexts(*config.bus(1)), "frames");
}

void TestForwards::placeInListOrder_data()
{
    QTest::addColumn<quint32>("secondBus");
    QTest::addColumn<quint32>("secondBase");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("frames");
    // The first forward, 0x010, holds 0x100 and 0x101 on bus 1. So the second can start at 0x102,
    // but not at 0x0FF, whose second frame would be 0x100.
    QTest::newRow("side by side") << 1u << 0x102u << ""
                                  << QStringList { "0x100/8/-", "0x101/4/-", "0x102/8/-", "0x103/4/-" };
    QTest::newRow("second on the frames of the first")
        << 1u << 0x0FFu << "Cannot load configuration, forward message 0x100 exists in bus 2."
        << QStringList {};
    // Bus index 3 doesn't exist; the error prints it one-based as 4.
    QTest::newRow("no such bus") << 3u << 0x200u
                                 << "Failed to load receive forward message -> invalid can bus specified 4."
                                 << QStringList {};
}

void TestForwards::placeInListOrder()
{
    QFETCH(quint32, secondBus);
    QFETCH(quint32, secondBase);
    QFETCH(QString, error);
    DeviceConfiguration config = makeConfig();
    config.bus(0)->settings().setMode(BusSettings::ISOCANFD);
    // 0x020 sorts after 0x010, so its frames are placed second.
    for (quint32 id : { 0x020u, 0x010u }) {
        auto forward = vx::RxForwardMessagePtr::create(vx::RxMessage(standard(id), 9, 0, true));
        const bool first = id == 0x010u;
        forward->setDestination(
            first ? 1 : secondBus, ForwardDestination(standard(first ? 0x100 : secondBase), false, {}));
        config.bus(0)->insertReceiveMessage(forward);
    }

    QCOMPARE(config.placeForwards(), error.isEmpty());
    QCOMPARE(config.error(), error);
    if (error.isEmpty())
        QTEST(frameTexts(*config.bus(1)), "frames");
    else
        QCOMPARE(config.errorTitle(), QStringLiteral("Error"));
}

void TestForwards::conversionPlacesWhatIsLeft()
{
    // The bus count must reach index 5 for the second destination.
    DeviceConfiguration config(DeviceConfiguration::VaroBusCount);
    config.bus(0)->settings().setMode(BusSettings::ISOCANFD);
    config.bus(1)->settings().setMode(BusSettings::ISOCANFD);
    const auto message = config.bus(0)->addReceiveMessage(CANMessage(standard(0x010), 9, 0, true));
    const auto forward = config.addForward(0, message, 1, 0x100, 0, false);
    QVERIFY(forward);
    QVERIFY(config.addForward(0, forward, 5, 0x100, 0, false));
    // FD bus 1 takes the 12 bytes as one frame.
    QCOMPARE(frameTexts(*config.bus(1)), QStringList { "0x100/9/fd" });
    // Bus 2 turned classic after the forward was made: it now takes two frames, and
    // the second is in use.
    config.bus(1)->settings().setMode(BusSettings::CAN20B);
    config.bus(1)->addTransmitMessage(CANMessage(standard(0x101), 8));

    // convertEdition places the forwards again and fails on the clash at 0x101, which the message
    // calls bus 2.
    QVERIFY(!config.convertEdition());
    QCOMPARE(
        config.error(), QStringLiteral("Cannot load configuration, forward message 0x101 exists in bus 2."));

    config.bus(1)->removeTransmitMessage(config.bus(1)->transmitMessages().first());
    // With the clash gone, placing succeeds with two frames on the now classic bus, and only
    // destination 1 remains after the conversion.
    QVERIFY2(config.placeForwards(), qPrintable(config.error()));
    QCOMPARE(frameTexts(*config.bus(1)), (QStringList { "0x100/8/fd", "0x101/4/fd" }));
    QCOMPARE(forward->destinationBuses(), QList<quint32> { 1 });
}

QTEST_GUILESS_MAIN(TestForwards)
#include "tst_forwards.moc"
