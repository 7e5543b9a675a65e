/*
 * Unit tests for the bus and device configuration model. They cover per-bus mode, rate and
 * watermark settings, the sorted receive and transmit lists of a bus, and duplicate-ID checks when
 * adding or editing messages. They also cover removal of signals and messages with renumbering,
 * conversion between three- and eight-bus editions, and checks against a device's limits. Each
 * test builds a fresh DeviceConfiguration or Bus and fills it through the helpers below. Error
 * texts are read from error() and errorTitle() while a RecordingPrompter confirms nothing was
 * shown. Trace output is captured with a QSignalSpy on the TraceSink debug signal.
 */
#include "app/prompt.h"
#include "app/trace.h"
#include "config/deviceconfiguration.h"
#include "support/tracelines.h"

#include <QSignalSpy>
#include <QTest>

using vx::BusSettings;
using vx::CANID;
using vx::CANMessage;
using vx::DeviceConfiguration;
using vx::RXSignal;
using vx::TXSignal;
using vx::test::debugLines;

namespace {

CANID standard(quint32 id)
{
    return CANID(id, CANID::Standard);
}
CANID extended(quint32 id)
{
    return CANID(id, CANID::Extended);
}

// Records every prompt instead of showing it.
class RecordingPrompter : public vx::Prompter
{
public:
    // Installs itself as the global prompter and remembers the one it replaced, so it must live on
    // the stack for exactly the span of a test. The destructor puts the previous prompter back.
    RecordingPrompter() { m_previous = vx::setPrompter(this); }
    ~RecordingPrompter() override { vx::setPrompter(m_previous); }
    // Answers every prompt with vx::Ok after recording its title and text, so any prompt the model
    // raised would appear in prompts and fail the empty-list checks.
    int ask(const vx::Prompt &prompt) override
    {
        prompts.append({ prompt.title, prompt.text });
        return vx::Ok;
    }
    QList<QPair<QString, QString>> prompts;

private:
    vx::Prompter *m_previous = nullptr;
};

// Builds an RX signal with the given offset and length, registers it with the configuration, names
// it after bus and message, marks it assigned and appends it to the message. With bus 0, message
// 0x300 and name Speed, its text(0) is bus1.0x300.Speed.
QSharedPointer<RXSignal> addSignal(DeviceConfiguration &config, const vx::RxMessagePtr &message, int bus,
    const QString &name, quint32 offset = 0, quint32 length = 1)
{
    auto signal = QSharedPointer<RXSignal>::create();
    signal->setOffset(offset);
    signal->setLength(length);
    config.addRxSignal(signal);
    signal->attach(bus, message->id().text(), name);
    signal->setAssigned(true);
    message->appendSignal(signal);
    return signal;
}

QSharedPointer<TXSignal> addTxSignal(
    const vx::TxMessagePtr &message, const QSharedPointer<RXSignal> &source, quint32 offset = 0)
{
    auto signal = QSharedPointer<TXSignal>::create();
    signal->setOffset(offset);
    signal->setLength(source->length());
    signal->setSource(source);
    // Ids follow list position: the first TX signal of a message gets 0 and the next gets 1.
    // removeReceiveSignal relies on this when it expects renumbering.
    signal->setId(int(message->signalList().size()));
    message->appendSignal(signal);
    return signal;
}

// Turns a receive list into its ID texts, such as 0x100 for a standard ID and 0x00000010 for an
// extended one, so that order can be compared in one QCOMPARE.
QStringList ids(const QList<vx::RxMessagePtr> &list)
{
    QStringList out;
    for (const auto &m : list)
        out << m->id().text();
    return out;
}

} // namespace

class TestBusConfig : public QObject
{
    Q_OBJECT
private slots:
    void modeAndRate_data();
    void modeAndRate();
    void settingsTexts();
    void watermarkAndStatsId();
    void sortedInsert();
    void idQueries();
    void messageExists_data();
    void messageExists();
    void editReceiveMessage_data();
    void editReceiveMessage();
    void editTransmitMessage_data();
    void editTransmitMessage();
    void editKeepsListSortedAndRenamesSignals();
    void pathNameAndModified();
    void removeReceiveSignal();
    void removeReceiveMessage();
    void convertToThreeBuses();
    void convertToEightBuses();
    void deviceCheckStops_data();
    void deviceCheckStops();
    void deviceCheckPerBus();
    void deviceCheckTransmitLimit();
};

void TestBusConfig::modeAndRate_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("rate");
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("newMode");
    QTest::addColumn<int>("newRate");
    // Each row starts from mode and rate, applies op with value, and expects newMode and newRate.
    // In the first row, setMode(2) on a bus already in mode 2 still lowers rate 5 to 4, so setting
    // a mode re-checks the rate even when the mode does not change.
    QTest::newRow("CANFD on 5M gives 2M") << 2 << 5 << "mode" << 2 << 2 << 4;
    QTest::newRow("CAN 2.0B keeps 1M") << 1 << 3 << "mode" << 1 << 1 << 3;
    QTest::newRow("CAN 2.0B on 2M gives 500K") << 2 << 4 << "mode" << 1 << 1 << 2;
    QTest::newRow("CAN 2.0B on 5M gives 500K") << 2 << 5 << "mode" << 1 << 1 << 2;
    QTest::newRow("Disabled gives 250K") << 1 << 3 << "mode" << 0 << 0 << 1;
    QTest::newRow("mode out of range ignored") << 1 << 3 << "mode" << 3 << 1 << 3;
    QTest::newRow("rate on Disabled ignored") << 0 << 1 << "rate" << 3 << 0 << 1;
    QTest::newRow("classic rate sets CAN 2.0B") << 2 << 4 << "rate" << 0 << 1 << 0;
    QTest::newRow("FD rate sets ISO CANFD") << 1 << 2 << "rate" << 5 << 2 << 5;
    QTest::newRow("rate out of range ignored") << 1 << 2 << "rate" << 6 << 1 << 2;
    QTest::newRow("negative rate ignored") << 1 << 2 << "rate" << -1 << 1 << 2;
}

void TestBusConfig::modeAndRate()
{
    QFETCH(int, mode);
    QFETCH(int, rate);
    QFETCH(QString, op);
    QFETCH(int, value);
    BusSettings settings;
    // Mode is set first because a rate set on a Disabled bus is ignored, as the row "rate on
    // Disabled ignored" shows. The two compares make sure the row's starting state was actually
    // reached.
    settings.setMode(mode);
    settings.setRate(rate);
    QCOMPARE(settings.mode(), mode);
    QCOMPARE(settings.rate(), rate);
    if (op == QLatin1String("mode"))
        settings.setMode(value);
    else
        settings.setRate(value);
    QTEST(settings.mode(), "newMode");
    QTEST(settings.rate(), "newRate");
}

void TestBusConfig::settingsTexts()
{
    BusSettings settings;
    // Defaults of a new bus: Disabled at 250K, Half watermark, transmit enabled, and termination,
    // statistics and bus load all off.
    QCOMPARE(settings.modeText(), QStringLiteral("Disabled"));
    QCOMPARE(settings.rateText(), QStringLiteral("250K"));
    QCOMPARE(settings.watermarkText(), QStringLiteral("Half"));
    QVERIFY(settings.txEnable());
    QVERIFY(!settings.termination() && !settings.sendStats() && !settings.busLoad());
    QVERIFY(settings.setRateText(QStringLiteral("1M"))); // accepted on a Disabled bus, changes nothing
    QCOMPARE(settings.rate(), 1);
    // Mode texts must match exactly: "CAN FD" is refused and "ISO CANFD" is accepted.
    QVERIFY(!settings.setModeText(QStringLiteral("CAN FD")));
    QVERIFY(settings.setModeText(QStringLiteral("ISO CANFD")));
    QVERIFY(settings.setRateText(QStringLiteral("500K Nominal/5M Data")));
    QCOMPARE(settings.rateText(), QStringLiteral("500K Nominal/5M Data"));
    // The text "2M" is refused on this ISO CANFD bus.
    QVERIFY(!settings.setRateText(QStringLiteral("2M")));
    // Six texts, matching the valid rates 0 to 5 of modeAndRate, where 6 and -1 are ignored.
    QCOMPARE(BusSettings::rateTexts().size(), 6);
    QCOMPARE(int(BusSettings::Watermark), 8);
}

void TestBusConfig::watermarkAndStatsId()
{
    BusSettings settings;
    // A new bus is at Half, whose code is 4. Quarter gives code 2 and watermark index 2 gives code
    // 1, so the code is not the index.
    QCOMPARE(settings.watermarkCode(), quint16(4));
    QVERIFY(settings.setWatermarkText(QStringLiteral("Quarter")));
    QCOMPARE(settings.watermarkCode(), quint16(2));
    settings.setWatermark(2);
    QCOMPARE(settings.watermarkCode(), quint16(1));
    // Index 3 is out of range and leaves the watermark at 2; likewise "Full" is not an accepted
    // text.
    settings.setWatermark(3);
    QCOMPARE(settings.watermark(), 2);
    QVERIFY(!settings.setWatermarkText(QStringLiteral("Full")));
    // Stats IDs are limited to 11 bits: 0x7FF is accepted, while 0x800 is refused and leaves 0x7FF
    // in place.
    QVERIFY(settings.setStatsId(0x7FF));
    QVERIFY(!settings.setStatsId(0x800));
    QCOMPARE(settings.statsId(), 0x7FFu);
}

void TestBusConfig::sortedInsert()
{
    // A new bus starts unmodified, and any add sets the flag.
    vx::Bus bus(0);
    QVERIFY(!bus.isModified());
    const auto first = bus.addReceiveMessage(CANMessage(standard(0x200), 8));
    bus.addReceiveMessage(CANMessage(extended(0x10), 8));
    bus.addReceiveMessage(CANMessage(standard(0x100), 8));
    const auto second = bus.addReceiveMessage(CANMessage(standard(0x200), 4));
    bus.addReceiveMessage(CANMessage(standard(0x7FF), 8));
    QVERIFY(bus.isModified());
    // Standard IDs sort ascending ahead of any extended ID, whatever its value, so 0x00000010
    // comes last. Equal IDs keep their insertion order, which the two identity checks below prove
    // for the pair at 0x200.
    QCOMPARE(ids(bus.receiveMessages()), (QStringList { "0x100", "0x200", "0x200", "0x7FF", "0x00000010" }));
    QCOMPARE(bus.receiveMessages().at(1), first);
    QCOMPARE(bus.receiveMessages().at(2), second);
}

void TestBusConfig::idQueries()
{
    vx::Bus bus(1);
    bus.addReceiveMessage(CANMessage(standard(0x100), 8));
    bus.addTransmitMessage(CANMessage(extended(0x100), 8));
    // The bool of addForwardedIn marks the frames as CAN FD, as deviceCheckPerBus shows; here it
    // is false.
    bus.addForwardedIn({ { standard(0x300), 8 }, { standard(0x301), 4 } }, false);
    QVERIFY(bus.inReceiveList(standard(0x100)));
    // Receive lookups compare the frame type too: extended 0x100 does not match standard 0x100.
    QVERIFY(!bus.inReceiveList(extended(0x100)));
    QVERIFY(bus.inTransmitList(extended(0x100)));
    // inForwardedIn takes a raw ID, and inUse also counts forwarded-in frames.
    QVERIFY(bus.inForwardedIn(0x301));
    QVERIFY(bus.inUse(standard(0x300)));
    // Raw IDs carry the extended flag in bit 31: 0x80000100 is the extended 0x100 of the transmit
    // list, while 0x200 appears nowhere on the bus.
    QVERIFY(bus.rawIdInUse(0x80000100u));
    QVERIFY(!bus.rawIdInUse(0x200));
    // The Except forms skip the entry equal to the second argument, so a message does not clash
    // with itself: 0x100 checked against itself is free, but against 0x101 it is taken.
    QVERIFY(!bus.rawIdInReceiveListExcept(0x100, 0x100));
    QVERIFY(bus.rawIdInReceiveListExcept(0x100, 0x101));
    QVERIFY(!bus.rawIdInTransmitListExcept(0x80000100u, 0x80000100u));
    // Forwarded-in frames count for the transmit check but are not skipped by the exception: 0x300
    // is found there even when it is excepted.
    QVERIFY(bus.rawIdInTransmitListExcept(0x300, 0x300));
    // A forwarded-in frame keeps the given length 4 and gets cycle 11.
    QCOMPARE(bus.forwardedIn().at(1).cycle(), 11u);
    QCOMPARE(bus.forwardedIn().at(1).dlc(), 4u);
    // Removal reports whether the frame was present, so a second call returns false.
    QVERIFY(bus.removeForwardedIn(standard(0x300)));
    QVERIFY(!bus.removeForwardedIn(standard(0x300)));
}

void TestBusConfig::messageExists_data()
{
    QTest::addColumn<CANID>("id");
    QTest::addColumn<bool>("transmitPage");
    QTest::addColumn<QString>("text");
    const QString inTx = QStringLiteral("Cannot add this message as it already exists in the transmit list.");
    const QString inRx = QStringLiteral("Cannot add this message as it already exists in the receive list.");
    // Bus 1 holds 0x100 in both lists, 0x200 only for receive, and 0x400 as forwarded in. For
    // 0x100 the receive page reports the transmit list and the transmit page reports the receive
    // list. Forwarded-in frames report the transmit list on both pages, and extended 0x100 is
    // free.
    QTest::newRow("receive page, in both lists") << standard(0x100) << false << inTx;
    QTest::newRow("transmit page, in both lists") << standard(0x100) << true << inRx;
    QTest::newRow("receive page, receive list") << standard(0x200) << false << inRx;
    QTest::newRow("receive page, forwarded in") << standard(0x400) << false << inTx;
    QTest::newRow("transmit page, forwarded in") << standard(0x400) << true << inTx;
    QTest::newRow("free") << extended(0x100) << false << QString();
}

void TestBusConfig::messageExists()
{
    QFETCH(CANID, id);
    QFETCH(bool, transmitPage);
    QFETCH(QString, text);
    DeviceConfiguration config(3);
    const auto bus = config.bus(1);
    bus->addReceiveMessage(CANMessage(standard(0x100), 8));
    bus->addTransmitMessage(CANMessage(standard(0x100), 8));
    bus->addReceiveMessage(CANMessage(standard(0x200), 8));
    bus->addForwardedIn({ { standard(0x400), 8 } }, false);

    RecordingPrompter prompter;
    const bool exists
        = transmitPage ? config.transmitMessageExistsOnBus(1, id) : config.messageExistsOnBus(1, id);
    QCOMPARE(exists, !text.isEmpty());
    // The model only reports; the caller shows the box.
    QVERIFY(prompter.prompts.isEmpty());
    if (!exists)
        return;
    // A clash leaves its text in error(), with the title Message Exists, for the caller to show.
    QCOMPARE(config.error(), text);
    QCOMPARE(config.errorTitle(), QStringLiteral("Message Exists"));
}

void TestBusConfig::editReceiveMessage_data()
{
    QTest::addColumn<CANID>("newId");
    QTest::addColumn<QString>("text");
    // Message 0x100 on bus 0 is edited to newId with length 5, cycle 2 and FD set. Keeping its own
    // ID is allowed, and extended 0x200 is free even though standard 0x200 is taken.
    QTest::newRow("own id") << standard(0x100) << QString();
    QTest::newRow("other receive message")
        << standard(0x200) << "Cannot edit this message as the ID already exists in the receive list.";
    QTest::newRow("transmit list") << standard(0x300)
                                   << "Cannot edit this message as the ID exists in the transmit list.";
    QTest::newRow("forwarded in") << standard(0x400)
                                  << "Cannot edit this message as the ID exists in the transmit list.";
    QTest::newRow("free extended") << extended(0x200) << QString();
}

void TestBusConfig::editReceiveMessage()
{
    QFETCH(CANID, newId);
    QFETCH(QString, text);
    DeviceConfiguration config(3);
    const auto bus = config.bus(0);
    const auto message = bus->addReceiveMessage(CANMessage(standard(0x100), 8));
    bus->addReceiveMessage(CANMessage(standard(0x200), 8));
    bus->addTransmitMessage(CANMessage(standard(0x300), 8));
    bus->addForwardedIn({ { standard(0x400), 8 } }, false);
    // Clearing the flag lets the test show that a rejected edit leaves the bus unmodified.
    bus->setModified(false);

    RecordingPrompter prompter;
    QStringList forwardErrors;
    // The checks below read CANMessage's arguments back as ID, length, cycle and FD. forwardErrors
    // stays empty in every row.
    const auto result = config.editReceiveMessage(0, message, CANMessage(newId, 5, 2, true), forwardErrors);
    QCOMPARE(result.isNull(), !text.isEmpty());
    QVERIFY(forwardErrors.isEmpty());
    QVERIFY(prompter.prompts.isEmpty());
    // A rejected edit returns null and changes nothing: both the ID and the modified flag stay as
    // they were.
    if (!text.isEmpty()) {
        QCOMPARE(config.errorTitle(), QStringLiteral("Message Exists"));
        QCOMPARE(config.error(), text);
        QCOMPARE(message->id(), standard(0x100));
        QVERIFY(!bus->isModified());
        return;
    }
    // On success the same message object is returned and updated in place.
    QCOMPARE(result, message);
    QCOMPARE(message->id(), newId);
    QCOMPARE(message->dlc(), 5u);
    QCOMPARE(message->cycle(), 2u);
    QVERIFY(message->fd());
    QVERIFY(bus->isModified());
}

void TestBusConfig::editTransmitMessage_data()
{
    QTest::addColumn<CANID>("newId");
    QTest::addColumn<QString>("text");
    // Transmit message 0x300 (cycle 1) on bus 2 is edited to newId with length 4 and cycle 6.
    // Another transmit ID and a forwarded-in ID give the same already-exists text, while a
    // receive-list ID gives its own.
    QTest::newRow("own id") << standard(0x300) << QString();
    QTest::newRow("other transmit message")
        << standard(0x310) << "Cannot edit this message as the ID already exists in the transmit list.";
    QTest::newRow("forwarded in") << standard(
        0x400) << "Cannot edit this message as the ID already exists in the transmit list.";
    QTest::newRow("receive list") << standard(0x100)
                                  << "Cannot edit this message as the ID exists in the receive list.";
    QTest::newRow("free") << standard(0x7FF) << QString();
}

void TestBusConfig::editTransmitMessage()
{
    QFETCH(CANID, newId);
    QFETCH(QString, text);
    DeviceConfiguration config(3);
    const auto bus = config.bus(2);
    bus->addReceiveMessage(CANMessage(standard(0x100), 8));
    const auto message = bus->addTransmitMessage(CANMessage(standard(0x300), 8, 1));
    bus->addTransmitMessage(CANMessage(standard(0x310), 8));
    bus->addForwardedIn({ { standard(0x400), 8 } }, false);

    RecordingPrompter prompter;
    const bool edited = config.editTransmitMessage(2, message, CANMessage(newId, 4, 6));
    QCOMPARE(edited, text.isEmpty());
    QVERIFY(prompter.prompts.isEmpty());
    // error() is empty after a successful edit and holds the text otherwise; the cycle shows
    // whether the edit was applied.
    QCOMPARE(config.error(), text);
    QCOMPARE(message->cycle(), edited ? 6u : 1u);
}

void TestBusConfig::editKeepsListSortedAndRenamesSignals()
{
    DeviceConfiguration config(3);
    const auto bus = config.bus(0);
    const auto message = bus->addReceiveMessage(CANMessage(standard(0x100), 8));
    bus->addReceiveMessage(CANMessage(standard(0x200), 8));
    const auto signal = addSignal(config, message, 0, QStringLiteral("Speed"));
    QStringList errors;
    // Moving 0x100 to 0x300 re-sorts the list and renames the attached signal. Signal texts use
    // one-based bus numbers, so bus 0 prints as bus1.
    QVERIFY(config.editReceiveMessage(0, message, CANMessage(standard(0x300), 8), errors));
    QCOMPARE(ids(bus->receiveMessages()), (QStringList { "0x200", "0x300" }));
    QCOMPARE(signal->text(0), QStringLiteral("bus1.0x300.Speed"));
    // A later insert still lands in order.
    bus->addReceiveMessage(CANMessage(standard(0x250), 8));
    QCOMPARE(ids(bus->receiveMessages()), (QStringList { "0x200", "0x250", "0x300" }));
}

void TestBusConfig::pathNameAndModified()
{
    DeviceConfiguration config(8);
    QCOMPARE(config.busCount(), 8);
    // Indices outside 0 to busCount-1 give a null pointer.
    QVERIFY(!config.bus(8));
    QVERIFY(!config.bus(-1));
    config.setFilePath(QStringLiteral("/tmp/folder/plant.v2.vxwcfg"));
    // name drops the directory and only the last suffix, so plant.v2.vxwcfg gives plant.v2, while
    // backupFileName keeps the full file name.
    QCOMPARE(config.name(), QStringLiteral("plant.v2"));
    QCOMPARE(config.backupFileName(), QStringLiteral("plant.v2.vxwcfg"));
    config.setFilePath(QString());
    QCOMPARE(config.name(), QString());
    QVERIFY(!config.isModified());
    // Modification is tracked per bus and seen through the configuration; clearModified resets it.
    config.bus(5)->addTransmitMessage(CANMessage(standard(1), 1));
    QVERIFY(config.isModified());
    config.clearModified();
    QVERIFY(!config.isModified());
    // Only buses whose mode is not Disabled count as enabled, and all buses start Disabled.
    QCOMPARE(config.enabledBusCount(), 0);
    config.bus(3)->settings().setMode(BusSettings::CAN20B);
    QCOMPARE(config.enabledBusCount(), 1);
}

void TestBusConfig::removeReceiveSignal()
{
    DeviceConfiguration config(3);
    const auto rx = config.bus(0)->addReceiveMessage(CANMessage(standard(0x100), 8));
    QList<QSharedPointer<RXSignal>> made;
    // Thirteen signals, s0 to s12, sit on one message. s3 feeds a TX signal on buses 1 and 2, and
    // s4 feeds one on bus 1.
    for (int i = 0; i < 13; ++i)
        made << addSignal(config, rx, 0, QStringLiteral("s%1").arg(i));
    const auto tx1 = config.bus(1)->addTransmitMessage(CANMessage(standard(0x200), 8));
    const auto tx2 = config.bus(2)->addTransmitMessage(CANMessage(standard(0x201), 8));
    addTxSignal(tx1, made.at(3));
    const auto kept = addTxSignal(tx1, made.at(4));
    addTxSignal(tx2, made.at(3));
    config.clearModified();

    QSignalSpy debug(vx::TraceSink::instance(), &vx::TraceSink::do_debug);
    config.removeRxSignal(made.at(3), rx);
    // The last two trace lines hold the remaining twelve ids, split as 0 to 9 and "10 11".
    QCOMPARE(debugLines(debug),
        (QStringList { "Removed rx signal: 1", "  Total: 2", "0 1 2 3 4 5 6 7 8 9", "10 11" }));
    QCOMPARE(config.rxSignals().size(), 12);
    // The configuration list closes the gap: s4 moves to index 3 and takes id 3.
    QCOMPARE(config.rxSignals().at(3), made.at(4));
    QCOMPARE(made.at(4)->id(), 3);
    QCOMPARE(rx->signalList().size(), 12);
    // Every TX signal fed by s3 is removed from both transmit messages, and the one left on tx1 is
    // renumbered from 1 to 0.
    QCOMPARE(tx1->signalList(), (QList<QSharedPointer<TXSignal>> { kept }));
    QCOMPARE(kept->id(), 0);
    QVERIFY(tx2->signalList().isEmpty());
    // Buses 0, 1 and 2 are all marked modified, since each of them lost a signal.
    QVERIFY(config.bus(0)->isModified() && config.bus(1)->isModified() && config.bus(2)->isModified());

    debug.clear();
    // With a null message the signal is still removed from the configuration list, which shrinks
    // from 12 to 11.
    config.removeRxSignal(made.at(0), nullptr);
    QCOMPARE(debug.at(0).at(0).toString(), QStringLiteral("Removed rx signal: 0"));
    QCOMPARE(config.rxSignals().size(), 11);
}

void TestBusConfig::removeReceiveMessage()
{
    DeviceConfiguration config(3);
    // Bus 1, the forward destination, is enabled before addForward.
    config.bus(1)->settings().setMode(BusSettings::CAN20B);
    const auto rx = config.bus(0)->addReceiveMessage(CANMessage(standard(0x100), 8));
    const auto other = config.bus(0)->addReceiveMessage(CANMessage(standard(0x101), 8));
    addSignal(config, rx, 0, QStringLiteral("a"));
    const auto survivor = addSignal(config, other, 0, QStringLiteral("b"));
    addSignal(config, rx, 0, QStringLiteral("c"));
    // Forwards 0x100 from bus 0 to bus 1 as standard 0x500. The forward entry is then read back
    // from the list as its first receive message.
    QVERIFY(config.addForward(0, rx, 1, 0x500, CANID::Standard, false));
    const auto forwarded = config.bus(0)->receiveMessages().first();
    // Removing it drops its signals a and c, renumbers b to 0, and clears the frame it forwarded
    // into bus 1; a second removal finds nothing.
    QVERIFY(config.removeReceiveMessage(0, forwarded));
    QCOMPARE(config.rxSignals(), (QList<QSharedPointer<RXSignal>> { survivor }));
    QCOMPARE(survivor->id(), 0);
    QVERIFY(config.bus(1)->forwardedIn().isEmpty());
    QCOMPARE(ids(config.bus(0)->receiveMessages()), (QStringList { "0x101" }));
    QVERIFY(!config.removeReceiveMessage(0, forwarded));
}

void TestBusConfig::convertToThreeBuses()
{
    // Eight enabled buses. Signals a and c sit on bus 0, s on bus 5 and b on bus 2, and one signal
    // is never attached. TX message 0x200 on bus 1 uses s and b.
    DeviceConfiguration config(8);
    for (int i = 0; i < 8; ++i)
        config.bus(i)->settings().setMode(BusSettings::CAN20B);
    const auto rx0 = config.bus(0)->addReceiveMessage(CANMessage(standard(0x100), 8));
    const auto rx5 = config.bus(5)->addReceiveMessage(CANMessage(standard(0x150), 8));
    const auto rx2 = config.bus(2)->addReceiveMessage(CANMessage(standard(0x120), 8));
    const auto unassigned = QSharedPointer<RXSignal>::create();
    const auto a = addSignal(config, rx0, 0, QStringLiteral("a"));
    const auto s = addSignal(config, rx5, 5, QStringLiteral("s"));
    config.addRxSignal(unassigned);
    const auto b = addSignal(config, rx2, 2, QStringLiteral("b"));
    const auto c = addSignal(config, rx0, 0, QStringLiteral("c"));
    const auto tx1 = config.bus(1)->addTransmitMessage(CANMessage(standard(0x200), 8));
    addTxSignal(tx1, s);
    const auto fromB = addTxSignal(tx1, b);

    // bus 0 forwards to buses 1 and 6; bus 2 only to 7; bus 5 to 1.
    QVERIFY(config.addForward(0, rx0, 1, 0x300, CANID::Standard, false));
    QVERIFY(config.addForward(0, config.bus(0)->receiveMessages().first(), 6, 0x310, CANID::Standard, false));
    QVERIFY(config.addForward(2, rx2, 7, 0x320, CANID::Standard, false));
    QVERIFY(config.addForward(5, rx5, 1, 0x330, CANID::Standard, false));
    QCOMPARE(config.bus(1)->forwardedIn().size(), 2);

    QSignalSpy debug(vx::TraceSink::instance(), &vx::TraceSink::do_debug);
    // Converting leaves three buses. The bus-5 signal s and the unassigned signal are gone, and
    // the rest come back as a, c, b with ids 0 to 2. The TX signal fed by s is removed.
    QVERIFY(config.convertEdition());
    QCOMPARE(config.busCount(), 3);
    QCOMPARE(config.rxSignals(), (QList<QSharedPointer<RXSignal>> { a, c, b }));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(config.rxSignals().at(i)->id(), i);
    QCOMPARE(tx1->signalList(), (QList<QSharedPointer<TXSignal>> { fromB }));
    QCOMPARE(fromB->id(), 0);

    // Forwards to buses 6 and 7 are dropped. Bus 0 keeps only destination 1, the bus 2 message is
    // no longer a forward, and bus 1 loses the frame from bus 5.
    const auto forward0 = config.bus(0)->receiveMessages().first();
    QVERIFY(forward0->isForward());
    QCOMPARE(forward0.staticCast<vx::RxForwardMessage>()->destinationBuses(), QList<quint32> { 1 });
    QVERIFY(!config.bus(2)->receiveMessages().first()->isForward());
    QCOMPARE(config.bus(1)->forwardedIn().size(), 1);
    QCOMPARE(config.bus(1)->forwardedIn().first().id(), standard(0x300));
    // Trace lines use one-based numbers: index 0 forwarding to index 6 prints as bus 1 to bus 7.
    const QStringList lines = debugLines(debug);
    QVERIFY(lines.contains(
        "vx::DeviceConfiguration::convertEdition: forward of 0x100 on bus 1 to bus 7 dropped"));
    QVERIFY(lines.contains(
        "vx::DeviceConfiguration::convertEdition: forward of 0x120 on bus 3 to bus 8 dropped"));
}

void TestBusConfig::convertToEightBuses()
{
    DeviceConfiguration config(3);
    config.bus(0)->settings().setMode(BusSettings::ISOCANFD);
    // From three buses, conversion goes to eight. Bus 0 keeps ISO CANFD, and buses 3 to 7 are new,
    // with default settings and empty lists.
    QVERIFY(config.convertEdition());
    QCOMPARE(config.busCount(), 8);
    QCOMPARE(config.bus(0)->settings().mode(), int(BusSettings::ISOCANFD));
    for (int i = 3; i < 8; ++i) {
        const auto bus = config.bus(i);
        QCOMPARE(bus->index(), i);
        QCOMPARE(bus->settings().modeText(), QStringLiteral("Disabled"));
        QCOMPARE(bus->settings().rateText(), QStringLiteral("250K"));
        QVERIFY(bus->settings().txEnable());
        QVERIFY(bus->receiveMessages().isEmpty() && bus->transmitMessages().isEmpty());
    }
}

void TestBusConfig::deviceCheckStops_data()
{
    QTest::addColumn<int>("busCount");
    QTest::addColumn<bool>("enable");
    QTest::addColumn<int>("maxSignals");
    QTest::addColumn<QStringList>("errors");
    // The configuration has 3 buses, so a device reporting 8 still fails; the counts must match.
    QTest::newRow("bus count")
        << 8 << true << 10
        << QStringList {
               "This configuration is setup for 3 CAN Bus, but the device only supports 8 CAN Bus."
           };
    QTest::newRow("nothing enabled")
        << 3 << false << 10
        << QStringList { "Cannot load this configuration. At least one CAN Bus must be enabled." };
    QTest::newRow("too many signals")
        << 3 << true << 1 << QStringList { "Maximum signal count exceeded: 2 of 1 allowed." };
    // All three stop conditions are reported together, in this order.
    QTest::newRow("all three")
        << 8 << false << 0
        << QStringList { "This configuration is setup for 3 CAN Bus, but the device only supports 8 CAN Bus.",
               "Cannot load this configuration. At least one CAN Bus must be enabled.",
               "Maximum signal count exceeded: 2 of 0 allowed." };
}

void TestBusConfig::deviceCheckStops()
{
    QFETCH(int, busCount);
    QFETCH(bool, enable);
    QFETCH(int, maxSignals);
    QFETCH(QStringList, errors);
    DeviceConfiguration config(3);
    if (enable)
        config.bus(0)->settings().setMode(BusSettings::CAN20B);
    // A message whose signal does not fit: not reported, because the check stops first.
    const auto rx = config.bus(0)->addReceiveMessage(CANMessage(standard(0x100), 1));
    // Offset 4 and length 4 need 8 bytes in a one-byte message. Together with b this makes two
    // signals, hence "2 of 1".
    addSignal(config, rx, 0, QStringLiteral("a"), 4, 4);
    addSignal(config, rx, 0, QStringLiteral("b"));
    // Errors are appended to the list, so the earlier entry stays in front.
    QStringList found { QStringLiteral("earlier") };
    // The device limits are given as bus count, transmit limit, receive limit and signal count.
    QVERIFY(!config.checkAgainstDevice({ busCount, 64, 64, maxSignals }, found));
    QCOMPARE(found, QStringList { "earlier" } + errors);
}

void TestBusConfig::deviceCheckPerBus()
{
    DeviceConfiguration config(3);
    config.bus(0)->settings().setMode(BusSettings::CAN20B);
    config.bus(1)->settings().setMode(BusSettings::ISOCANFD);
    // bus 2 stays disabled: its faults are not reported.
    config.bus(2)->addTransmitMessage(CANMessage(standard(0x1), 15, 0, true));

    // An FD receive message on the CAN 2.0B bus 0 is reported as invalid.
    const auto fdRx = config.bus(0)->addReceiveMessage(CANMessage(standard(0x100), 15, 0, true));
    addSignal(config, fdRx, 0, QStringLiteral("far"), 60, 4); // fits 64 bytes, message itself invalid
    // 61 plus 4 is 65, one past the 64 bytes.
    addSignal(config, fdRx, 0, QStringLiteral("over"), 61, 4);
    const auto rx = config.bus(0)->addReceiveMessage(CANMessage(standard(0x101), 8));
    // 5 plus 4 is 9, over the 8 bytes of 0x101.
    const auto wide = addSignal(config, rx, 0, QStringLiteral("wide"), 5, 4);
    const auto tx = config.bus(0)->addTransmitMessage(CANMessage(standard(0x200), 9, 0, false));
    // The TX copy of wide at offset 10 does not fit either, while the copy at offset 0 on the FD
    // bus 1 passes.
    addTxSignal(tx, wide, 10);
    config.bus(0)->addForwardedIn({ { standard(0x300), 15 } }, true);
    const auto fdTx = config.bus(1)->addTransmitMessage(CANMessage(standard(0x210), 15, 0, true));
    addTxSignal(fdTx, wide, 0);

    QStringList errors;
    QVERIFY(!config.checkAgainstDevice({ 3, 64, 64, 64 }, errors));
    // Errors come per bus in ID order, from 0x100 to 0x300, and cover receive, transmit and
    // forwarded-in entries. Nothing comes from bus 1 or from the disabled bus 2.
    QCOMPARE(errors,
        (QStringList { "Bus 1 [Message 0x100]: Message setup is invalid. Either it is message marked as CAN "
                       "FD and being "
                       "attempted to be sent on a non-CAN FD bus, or the forward configuration is invalid.",
            "Bus 1 [Message 0x100]: Signal bus1.0x100.over is not valid as the definition will not fit into "
            "the "
            "defined message length.",
            "Bus 1 [Message 0x101]: Signal bus1.0x101.wide is not valid as the definition will not fit into "
            "the "
            "defined message length.",
            "Bus 1 [Message 0x200]: Transmit message marked as CAN FD. This message must be changed to a "
            "standard "
            "message to be transmit on this bus, which is marked as a CAN2.0 bus.",
            "Bus: 1 [Message 0x200]: Signl bus1.0x101.wide is not valid as the definition will not fit in "
            "the "
            "defined message length.",
            "Bus 1 [Message 0x300]: Forward message is marked as CAN FD. This message must be changed to a "
            "standard message to be transmit on this bus, which is marked as a CAN2.0 bus." }));
}

void TestBusConfig::deviceCheckTransmitLimit()
{
    DeviceConfiguration config(3);
    config.bus(1)->settings().setMode(BusSettings::CAN20B);
    // Bus 1 carries 60 transmit messages, 5 forwarded-in frames and 3 receive messages; its errors
    // name it one-based, as CAN Bus 2.
    for (quint32 i = 0; i < 60; ++i)
        config.bus(1)->addTransmitMessage(CANMessage(standard(0x100 + i), 8));
    QList<vx::ForwardFrame> frames;
    for (quint32 i = 0; i < 5; ++i)
        frames.append({ standard(0x600 + i), 8 });
    config.bus(1)->addForwardedIn(frames, false);
    for (quint32 i = 0; i < 3; ++i)
        config.bus(1)->addReceiveMessage(CANMessage(standard(0x10 + i), 8));

    QStringList errors;
    // With a transmit limit of 64 and a receive limit of 2, both are exceeded; 60 transmit
    // messages plus 5 forwarded-in frames make 65.
    QVERIFY(!config.checkAgainstDevice({ 3, 64, 2, 64 }, errors));
    QCOMPARE(errors,
        (QStringList { "CAN Bus 2 exceeds the transmit message limit of 64 [60].",
            "CAN Bus 2 exceeds the receive message limit of 2 [3]." }));
    errors.clear();
    // Limits of 65 and 3 pass, so the 5 forwarded-in frames count toward the transmit limit. A
    // signal limit of 0 passes when there are no signals.
    QVERIFY(config.checkAgainstDevice({ 3, 65, 3, 0 }, errors));
    QVERIFY(errors.isEmpty());
}

QTEST_GUILESS_MAIN(TestBusConfig)
#include "tst_busconfig.moc"
