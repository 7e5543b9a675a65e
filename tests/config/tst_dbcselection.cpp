/*
 * Checks DBCSelection, which holds a table of DBC messages and tracks a current message, the
 * selected flag of each message and the import flag of each signal. Helpers build a two-message
 * table, replay one-line user actions and print the resulting flags as text. Each row of
 * rules_data is therefore a list of actions and the flags they should leave.
 */
#include "config/dbcselection.h"

#include <QTest>

using vx::DBCMessage;
using vx::DBCMessageTable;
using vx::DBCSelection;
using vx::DBCSignal;

namespace {

// Message 0x100 with two signals, message 0x200 with three.
DBCMessageTable twoMessages()
{
    DBCMessageTable table;
    // The keys 0x100 and 0x200 are what state prints as 100 and 200. The signals are named S0, S1
    // and so on.
    for (const auto &[id, count] : { std::pair { 0x100u, 2 }, std::pair { 0x200u, 3 } }) {
        DBCMessage message;
        message.id = vx::CANID::fromRaw(id);
        message.dlc = 8;
        for (int i = 0; i < count; ++i)
            message.signalList.append(DBCSignal { QStringLiteral("S%1").arg(i) });
        table.insert(message.key(), message);
    }
    return table;
}

// "100:1[10] 200:0[000]": per message its selected flag and its signals' import flags.
QString state(const DBCSelection &selection)
{
    QStringList parts;
    for (const DBCMessage &message : selection.messages()) {
        QString flags;
        for (const DBCSignal &signal : message.signalList)
            flags += signal.import ? u'1' : u'0';
        // Keys print in hex without a prefix, and selected prints as 0 or 1.
        parts << QStringLiteral("%1:%2[%3]").arg(message.key(), 0, 16).arg(int(message.selected)).arg(flags);
    }
    return parts.join(u' ');
}

// One user action: "current 100", "message 200 on", "signal 1 off", "all messages on",
// "all signals off".
void apply(DBCSelection &selection, const QString &step)
{
    // Identifiers are read as hex and signal indexes as decimal. Any last word other than on means
    // off, and the two all- actions are told apart by their second word.
    const QStringList words = step.split(u' ');
    const bool on = words.last() == u"on";
    if (words.at(0) == u"current")
        selection.setCurrent(words.at(1).toUInt(nullptr, 16));
    else if (words.at(0) == u"message")
        selection.setMessageChecked(words.at(1).toUInt(nullptr, 16), on);
    else if (words.at(0) == u"signal")
        selection.setSignalChecked(words.at(1).toInt(), on);
    else if (words.at(1) == u"messages")
        selection.setAllMessages(on);
    else
        selection.setAllSignals(on);
}

} // namespace

// The selection rules of the DBC import dialog as tables of user actions and the flags
// they leave.
class TestDBCSelection : public QObject
{
    Q_OBJECT
private slots:
    void rules_data();
    void rules();
    void currentFollowsOnlyKnownKeys();
};

void TestDBCSelection::rules_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing selected after parsing") << QStringList {} << "100:0[00] 200:0[000]";
    // Checking a message turns on every one of its signals.
    QTest::newRow("message check cascades to its signals")
        << QStringList { "message 200 on" } << "100:0[00] 200:1[111]";
    QTest::newRow("message uncheck cascades")
        << QStringList { "message 200 on", "message 200 off" } << "100:0[00] 200:0[000]";
    // Checking one signal of the current message selects that message without touching its other
    // signals.
    QTest::newRow("signal check selects its message only")
        << QStringList { "current 200", "signal 1 on" } << "100:0[00] 200:1[010]";
    QTest::newRow("last signal unchecked deselects the message")
        << QStringList { "current 200", "signal 1 on", "signal 1 off" } << "100:0[00] 200:0[000]";
    // Unchecking one signal keeps the message selected while another of its signals stays on.
    QTest::newRow("one signal off keeps the message selected, no cascade back")
        << QStringList { "message 200 on", "current 200", "signal 0 off" } << "100:0[00] 200:1[011]";
    // Signal actions need a current message and an index inside its signal list; message 0x100 has
    // only indexes 0 and 1.
    QTest::newRow("signal without a current message does nothing")
        << QStringList { "signal 0 on" } << "100:0[00] 200:0[000]";
    QTest::newRow("signal index out of range does nothing")
        << QStringList { "current 100", "signal 2 on" } << "100:0[00] 200:0[000]";
    QTest::newRow("select all messages") << QStringList { "all messages on" } << "100:1[11] 200:1[111]";
    QTest::newRow("select none messages")
        << QStringList { "all messages on", "all messages off" } << "100:0[00] 200:0[000]";
    QTest::newRow("select all signals of the current message")
        << QStringList { "current 100", "all signals on" } << "100:1[11] 200:0[000]";
    // All-signals actions act only on the current message, and clearing all its signals deselects
    // it.
    QTest::newRow("select none signals deselects the current message")
        << QStringList { "all messages on", "current 200", "all signals off" } << "100:1[11] 200:0[000]";
    QTest::newRow("select all signals without a current message")
        << QStringList { "all signals on" } << "100:0[00] 200:0[000]";
}

void TestDBCSelection::rules()
{
    QFETCH(QStringList, steps);
    DBCSelection selection(twoMessages());
    for (const QString &step : std::as_const(steps))
        apply(selection, step);
    QTEST(state(selection), "expected");
}

void TestDBCSelection::currentFollowsOnlyKnownKeys()
{
    DBCSelection selection(twoMessages());
    // A fresh selection has no current message.
    QVERIFY(!selection.current());
    QVERIFY(!selection.currentMessage());
    // 0x300 is not in the table, so current stays unset.
    selection.setCurrent(0x300);
    QVERIFY(!selection.current());
    selection.setCurrent(0x200);
    QCOMPARE(*selection.current(), 0x200u);
    QCOMPARE(selection.currentMessage()->signalList.size(), 3);
}

QTEST_GUILESS_MAIN(TestDBCSelection)
#include "tst_dbcselection.moc"
