/*
 * Exercises the configuration form against a small fixed configuration built anew before each
 * test, using keys, list selection and the form's public slots. The dialogs and message boxes the
 * form opens are answered by a ModalScript, queued in the order they must appear; pending() shows
 * whether each one came. FormSpies counts configModified and updateStats. The tests also read the
 * configuration itself, to check that lists, colours, numbering and refusals match what the form
 * shows.
 */
#include "config/deviceconfiguration.h"
#include "support/gui/modalscript.h"
#include "support/tempenv.h"
#include "ui/configform.h"
#include "ui/form/configstatwidget.h"
#include "ui/form/hexedit.h"
#include "ui/form/messagelayoutwidget.h"
#include "ui/form/msgpreviewwidget.h"
#include "ui/form/rxmessagewidget.h"
#include "ui/form/selectsignalwidget.h"
#include "ui/form/signalwidget.h"
#include "ui/form/txmessagewidget.h"
#include "ui/previewflag.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

using vx::BusSettings;
using vx::CANID;
using vx::CANMessage;
using vx::ConfigForm;
using vx::DeviceConfiguration;
using vx::DeviceConfigurationPtr;
using vx::RXSignal;
using vx::TXSignal;
using vx::test::ModalScript;

namespace {

// Exact texts of the two removal questions; the scripted boxes below must match them.
const QString RemoveMessageText = QStringLiteral(
    "Are you sure you want to remove this message? This will also permanently delete all signals.");
const QString RemoveSignalText = QStringLiteral("Are you sure you want to remove this signal?");

// Builds a receive signal whose mask is 0xFF for one byte and 0xFFFF otherwise. Signals are
// numbered in the order they are added here, speed 0 and then gear 1, as the list's UserRole
// values show.
QSharedPointer<RXSignal> addReceiveSignal(DeviceConfiguration &config, const vx::RxMessagePtr &message,
    const QString &name, quint32 offset, quint32 length)
{
    auto signal = QSharedPointer<RXSignal>::create();
    signal->setOffset(offset);
    signal->setLength(length);
    signal->setMask(length == 1 ? 0xFF : 0xFFFF);
    config.addRxSignal(signal);
    message->appendSignal(signal);
    signal->setAssigned(true);
    // The form later shows the result as bus1.0x100.speed, built from the message identifier text
    // and this name.
    signal->attach(0, message->id().text(), name);
    return signal;
}

// Bus 1 (CAN 2.0B): receive 0x020 (2 bytes), 0x100 (speed, gear), 0x300 (64-byte FD,
// invalid here), extended 0x5; transmit 0x200 carrying speed at offset 4; the frame 0x400
// forwarded onto it.
DeviceConfigurationPtr configuration()
{
    // Bus 0 is classic CAN 2.0B and bus 1 is FD, and every message sits on bus 0. So the FD 0x300
    // with DLC code 15 is invalid there and is listed in red.
    auto config = DeviceConfigurationPtr::create(DeviceConfiguration::LumoBusCount);
    config->bus(0)->settings().setMode(BusSettings::CAN20B);
    config->bus(1)->settings().setMode(BusSettings::ISOCANFD);
    config->addReceiveMessage(0, CANMessage(CANID(0x20, 0), 2));
    const vx::RxMessagePtr main = config->addReceiveMessage(0, CANMessage(CANID(0x100, 0), 8));
    config->addReceiveMessage(0, CANMessage(CANID(0x300, 0), 15, 0, true));
    config->addReceiveMessage(0, CANMessage(CANID(0x5, CANID::Extended), 8));
    const auto speed = addReceiveSignal(*config, main, QStringLiteral("speed"), 0, 2);
    addReceiveSignal(*config, main, QStringLiteral("gear"), 7, 2);
    // 0x200 sends speed at byte offset 4; the TXSignal takes its source from the receive signal.
    const vx::TxMessagePtr out = config->addTransmitMessage(0, CANMessage(CANID(0x200, 0), 8, 3));
    auto placed = QSharedPointer<TXSignal>::create();
    placed->setLength(2);
    placed->setOffset(4);
    placed->setSource(speed);
    out->appendSignal(placed);
    // 0x400 is forwarded onto bus 0: the transmit list shows it with FWD in dark green, and it
    // counts when identifiers are checked for clashes.
    config->bus(0)->addForwardedIn({ { CANID(0x400, 0), 8 } }, false);
    // Clears the flag the setup raised, so every test starts with isModified false.
    config->clearModified();
    return config;
}

QStringList column(const QTreeWidget *tree, int col)
{
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        texts.append(tree->topLevelItem(i)->text(col));
    return texts;
}

QTreeWidget *messages(vx::MessagePage *page)
{
    return page->messageList();
}

// A failed QVERIFY here leaves only this helper; the calling test goes on but is already marked
// failed.
void selectMessage(vx::MessagePage *page, const QString &id)
{
    QTreeWidget *list = page->messageList();
    const QList<QTreeWidgetItem *> found = list->findItems(id, Qt::MatchExactly, 0);
    QVERIFY2(!found.isEmpty(), qPrintable(id));
    list->setCurrentItem(found.first());
}

void selectSignal(vx::MessagePage *page, const QString &name)
{
    QTreeWidget *list = page->signalList();
    const QList<QTreeWidgetItem *> found = list->findItems(name, Qt::MatchExactly, 0);
    QVERIFY2(!found.isEmpty(), qPrintable(name));
    list->setCurrentItem(found.first());
}

// Handler for the message editor: it types the identifier as hex without 0x, picks a DLC entry by
// index and accepts.
ModalScript::DialogHandler messageEditor(const QString &id, int dlcIndex)
{
    return [id, dlcIndex](QDialog *dialog) {
        dialog->findChild<vx::HexEdit *>(QStringLiteral("leID"))->setText(id);
        dialog->findChild<QComboBox *>(QStringLiteral("cmbDLC"))->setCurrentIndex(dlcIndex);
        return int(QDialog::Accepted);
    };
}

// Counts configModified and updateStats; tests build it after their setup selections so that only
// the action under test is counted.
struct FormSpies {
    explicit FormSpies(ConfigForm *form)
        : modified(form, &ConfigForm::configModified)
        , stats(form, &ConfigForm::updateStats)
    {
    }
    QSignalSpy modified;
    QSignalSpy stats;
};

} // namespace

// The configuration form with its Receive, Transmit and Statistics pages: lists, colours,
// keyboard, commands and every check and box text of adding, editing and removing.
class TestConfigForm : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void tabs();
    void listsSortNumericallyWithColours();
    void currentMessageListsSignalsAndPreviews();
    void statistics();
    void deleteAnsweredNoChangesNothing();
    void deleteMessageAnsweredYes();
    void deleteSignalRenumbers();
    void modifiedKeysAreNotHandled();
    void returnEditsOnlyAfterAChange_data();
    void returnEditsOnlyAfterAChange();
    void insertAddsMessageOrSignal();
    void addMessageRefusals_data();
    void addMessageRefusals();
    void editMessageRefusals_data();
    void editMessageRefusals();
    void editRenamesSignals();
    void editSignalShowsItsNewValues();
    void transmitSignalFromReceiveSignal();
    void transmitSignalDlcTooShort();
    void transmitPageFollowsReceiveSignalRemoval();
    void layoutViewMovesSignal();
    void previewPanes();
    void settingsChangeIsAnUnsavedChange();

private:
    vx::test::TempHome m_home;
    DeviceConfigurationPtr m_config;
    std::unique_ptr<ConfigForm> m_form;
};

// Runs before each test function, so every test gets a fresh configuration and form; previews are
// switched off first, which is why their panes start hidden.
void TestConfigForm::init()
{
    vx::setMessagePreviewEnabled(false);
    m_config = configuration();
    // Assigning a new form destroys the previous test's form.
    m_form = std::make_unique<ConfigForm>(m_config, 0);
    m_form->resize(900, 500);
    m_form->show();
    // Key clicks and visibility checks need the window actually shown.
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void TestConfigForm::tabs()
{
    // Four tabs, on the east side and not in document mode.
    QCOMPARE(m_form->count(), 4);
    QCOMPARE(m_form->tabText(0), QStringLiteral("Receive"));
    QCOMPARE(m_form->tabText(1), QStringLiteral("Transmit"));
    QCOMPARE(m_form->tabText(2), QStringLiteral("Settings"));
    QCOMPARE(m_form->tabText(3), QStringLiteral("Statistics"));
    QCOMPARE(m_form->tabPosition(), QTabWidget::East);
    QVERIFY(!m_form->documentMode());
    // Moving from Receive to Transmit asks once for the message preview to stop.
    QSignalSpy preview(m_form.get(), &ConfigForm::disableMessagePreview);
    m_form->selectTab(ConfigForm::TransmitTab);
    QCOMPARE(m_form->currentIndex(), 1);
    QCOMPARE(preview.count(), 1);
}

void TestConfigForm::listsSortNumericallyWithColours()
{
    QTreeWidget *rx = messages(m_form->receivePage());
    // Standard identifiers come before extended ones, so 0x00000005 is last.
    QCOMPARE(column(rx, 0), QStringList({ "0x020", "0x100", "0x300", "0x00000005" }));
    QCOMPARE(rx->headerItem()->text(2), QStringLiteral("Type"));
    // An FD message on a classic bus is red.
    QCOMPARE(rx->topLevelItem(2)->foreground(1).color(), QColor(Qt::red));
    QVERIFY(!rx->topLevelItem(1)->data(0, Qt::ForegroundRole).isValid());
    // UserRole holds the identifier as a number, 0x100 here.
    QCOMPARE(rx->topLevelItem(1)->data(0, Qt::UserRole).toUInt(), 0x100u);
    rx->sortByColumn(1, Qt::AscendingOrder);
    // DLC sorts by code: 2, 8, 8, and then 15, shown with its byte count 64.
    QCOMPARE(column(rx, 1), QStringList({ "2", "8", "8", "15 (64)" }));

    QTreeWidget *tx = messages(m_form->transmitPage());
    QCOMPARE(tx->columnCount(), 4);
    QCOMPARE(column(tx, 0), QStringList({ "0x200", "0x400" }));
    // The fourth column of the transmit list shows the cycle, or FWD for a forwarded frame.
    QCOMPARE(column(tx, 3), QStringList({ "10Hz", "FWD" }));
    QCOMPARE(tx->topLevelItem(1)->foreground(0).color(), QColor(Qt::darkGreen));
    // Column 3 of the signal list is hidden on the transmit page.
    QVERIFY(m_form->transmitPage()->signalList()->isColumnHidden(3));
}

void TestConfigForm::currentMessageListsSignalsAndPreviews()
{
    QSignalSpy preview(m_form.get(), &ConfigForm::previewMessage);
    selectMessage(m_form->receivePage(), QStringLiteral("0x100"));
    QTreeWidget *signalList = m_form->receivePage()->signalList();
    // Signals are listed by name, gear before speed; column 3 shows each mask, ffff for both.
    QCOMPARE(column(signalList, 0), QStringList({ "bus1.0x100.gear", "bus1.0x100.speed" }));
    QCOMPARE(column(signalList, 3), QStringList({ "ffff", "ffff" }));
    // gear (2 bytes at offset 7) does not fit 8 bytes.
    QCOMPARE(signalList->topLevelItem(0)->foreground(0).color(), QColor(Qt::red));
    // UserRole carries the signal's number in the configuration: gear is 1.
    QCOMPARE(signalList->topLevelItem(0)->data(0, Qt::UserRole).toInt(), 1);
    QVERIFY(m_form->receivePage()->forwardList()->isHidden());
    QCOMPARE(preview.count(), 1);
    // previewMessage carries the bus, the identifier, whether it is extended, and whether the page
    // is the transmit one: 0, 0x100, false, false here.
    QCOMPARE(preview.at(0), QList<QVariant>({ 0, 0x100u, false, false }));

    selectMessage(m_form->receivePage(), QStringLiteral("0x00000005"));
    QCOMPARE(preview.at(1), QList<QVariant>({ 0, 0x5u, true, false }));

    m_form->selectTab(ConfigForm::TransmitTab);
    selectMessage(m_form->transmitPage(), QStringLiteral("0x200"));
    QCOMPARE(preview.at(2), QList<QVariant>({ 0, 0x200u, false, true }));
    QCOMPARE(column(m_form->transmitPage()->signalList(), 0), QStringList({ "bus1.0x100.speed" }));
    // A frame forwarded onto the bus is listed but never current.
    selectMessage(m_form->transmitPage(), QStringLiteral("0x400"));
    // Selecting 0x400 leaves no current message, no signals and no new preview, so the count stays
    // 3.
    QVERIFY(!m_form->transmitPage()->hasMessage());
    QCOMPARE(m_form->transmitPage()->signalList()->topLevelItemCount(), 0);
    QCOMPARE(preview.count(), 3);
}

void TestConfigForm::statistics()
{
    QSignalSpy enable(m_form.get(), &ConfigForm::enableBusStats);
    QSignalSpy disable(m_form.get(), &ConfigForm::disableBusStats);
    m_form->selectTab(ConfigForm::StatisticsTab);
    QCOMPARE(enable.count(), 1);
    // Opening Statistics starts collection for bus 0.
    QCOMPARE(enable.at(0).at(0).toInt(), 0);
    vx::ConfigStatWidget *stats = m_form->statisticsPage();
    QCOMPARE(column(stats, 0), QStringList({ "0x020", "0x100", "0x300", "0x00000005" }));
    // The second column repeats the DLC as in the receive list; counts start at 0 and status at
    // Unk, shown in red.
    QCOMPARE(column(stats, 1), QStringList({ "2", "8", "15 (64)", "8" }));
    QCOMPARE(column(stats, 2), QStringList({ "0", "0", "0", "0" }));
    QCOMPARE(column(stats, 3), QStringList({ "Unk", "Unk", "Unk", "Unk" }));
    QCOMPARE(stats->topLevelItem(0)->foreground(3).color(), QColor(Qt::red));

    // Each entry gives an identifier, a count and a received DLC code. 0x100 adds 3 and then 4,
    // for 7. 0x20 came with code 9 (12 bytes) against its configured 2, hence Mismatch. 0x777 is
    // not configured and adds no row. 0x80000005, with its top bit set, is counted against the
    // extended 0x5.
    m_form->applyBusStats({ { 0x100, 3, 8 }, { 0x20, 1, 9 }, { 0x777, 5, 8 }, { 0x80000005u, 2, 8 } });
    m_form->applyBusStats({ { 0x100, 4, 8 } });
    QCOMPARE(column(stats, 2), QStringList({ "1", "7", "0", "2" }));
    QCOMPARE(column(stats, 3), QStringList({ "Mismatch [Rx: 9 (12)]", "OK", "Unk", "OK" }));
    QVERIFY(!stats->topLevelItem(1)->data(0, Qt::ForegroundRole).isValid());
    QCOMPARE(stats->topLevelItem(1)->foreground(3).color(), QColor(Qt::green));
    // 0x300 received nothing, and its identifier cell is red.
    QCOMPARE(stats->topLevelItem(2)->foreground(0).color(), QColor(Qt::red));

    // Back to the tab: the rows start again.
    m_form->selectTab(ConfigForm::ReceiveTab);
    // Leaving the tab stops collection once; returning restarts it with zero counts.
    QCOMPARE(disable.count(), 1);
    m_form->selectTab(ConfigForm::StatisticsTab);
    QCOMPARE(column(stats, 2), QStringList({ "0", "0", "0", "0" }));
}

void TestConfigForm::deleteAnsweredNoChangesNothing()
{
    selectMessage(m_form->receivePage(), QStringLiteral("0x100"));
    FormSpies spies(m_form.get());
    ModalScript script;
    // The box must appear with this title and text and with Yes and No buttons; the script answers
    // No.
    script.box(QStringLiteral("Confirm?"), RemoveMessageText, vx::No, vx::Yes | vx::No);
    QTest::keyClick(messages(m_form->receivePage()), Qt::Key_Delete);
    // pending() at 0 shows the box did appear and took its answer.
    QCOMPARE(script.pending(), 0);
    QCOMPARE(m_config->bus(0)->receiveMessages().size(), 4);
    // Nothing was removed, so the form emits nothing and the configuration stays unmodified.
    QCOMPARE(spies.modified.count(), 0);
    QCOMPARE(spies.stats.count(), 0);
    QVERIFY(!m_config->isModified());
}

void TestConfigForm::deleteMessageAnsweredYes()
{
    selectMessage(m_form->receivePage(), QStringLiteral("0x100"));
    FormSpies spies(m_form.get());
    ModalScript script;
    script.box(QStringLiteral("Confirm?"), RemoveMessageText, vx::Yes, vx::Yes | vx::No);
    QTest::keyClick(messages(m_form->receivePage()), Qt::Key_Delete);
    QCOMPARE(column(messages(m_form->receivePage()), 0), QStringList({ "0x020", "0x300", "0x00000005" }));
    QCOMPARE(m_config->bus(0)->receiveMessages().size(), 3);
    // Its signals went, and the transmit signal fed by speed with them.
    QVERIFY(m_config->rxSignals().isEmpty());
    QVERIFY(m_config->bus(0)->transmitMessages().first()->signalList().isEmpty());
    QCOMPARE(spies.modified.count(), 2);
    QCOMPARE(spies.stats.count(), 1);
    QVERIFY(m_config->isModified());
}

void TestConfigForm::deleteSignalRenumbers()
{
    selectMessage(m_form->receivePage(), QStringLiteral("0x100"));
    selectSignal(m_form->receivePage(), QStringLiteral("bus1.0x100.speed"));
    // With a signal current, signalListActive is true and Delete acts on the signal rather than
    // the message.
    QVERIFY(m_form->receivePage()->signalListActive());
    ModalScript script;
    script.box(QStringLiteral("Confirm?"), RemoveSignalText, vx::Yes, vx::Yes | vx::No);
    QTest::keyClick(m_form->receivePage()->signalList(), Qt::Key_Delete);
    QTreeWidget *list = m_form->receivePage()->signalList();
    QCOMPARE(column(list, 0), QStringList({ "bus1.0x100.gear" }));
    // gear moves from number 1 to 0, both in the list and in the configuration.
    QCOMPARE(list->topLevelItem(0)->data(0, Qt::UserRole).toInt(), 0);
    QCOMPARE(m_config->rxSignals().size(), 1);
    QCOMPARE(m_config->rxSignals().first()->id(), 0);
}

void TestConfigForm::modifiedKeysAreNotHandled()
{
    selectMessage(m_form->receivePage(), QStringLiteral("0x100"));
    FormSpies spies(m_form.get());
    ModalScript script;
    // Delete with Shift and Return with Control are left alone, so nothing is removed or edited.
    QTest::keyClick(messages(m_form->receivePage()), Qt::Key_Delete, Qt::ShiftModifier);
    QTest::keyClick(messages(m_form->receivePage()), Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(m_config->bus(0)->receiveMessages().size(), 4);
    QCOMPARE(spies.modified.count(), 0);
}

void TestConfigForm::returnEditsOnlyAfterAChange_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<int>("modified");
    QTest::addColumn<quint32>("dlc");
    // DLC entry 3 means 4 bytes; Cancel keeps the old 8, and nothing counts as modified.
    QTest::newRow("OK") << true << 1 << 4u;
    QTest::newRow("Cancel") << false << 0 << 8u;
}

void TestConfigForm::returnEditsOnlyAfterAChange()
{
    QFETCH(bool, accept);
    QFETCH(int, modified);
    QFETCH(quint32, dlc);
    selectMessage(m_form->receivePage(), QStringLiteral("0x100"));
    FormSpies spies(m_form.get());
    ModalScript script;
    QString shownId;
    script.dialog(QStringLiteral("CAN Message"), [accept, &shownId](QDialog *dialog) {
        shownId = dialog->findChild<vx::HexEdit *>(QStringLiteral("leID"))->text();
        dialog->findChild<QComboBox *>(QStringLiteral("cmbDLC"))->setCurrentIndex(3);
        return accept ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    QTest::keyClick(messages(m_form->receivePage()), Qt::Key_Return);
    // The editor shows the identifier as bare hex, 100, not 0x100.
    QCOMPARE(shownId, QStringLiteral("100"));
    QCOMPARE(m_form->receivePage()->current()->dlc(), dlc);
    QCOMPARE(spies.modified.count(), modified);
    QCOMPARE(m_config->isModified(), accept);
}

void TestConfigForm::insertAddsMessageOrSignal()
{
    m_form->selectTab(ConfigForm::TransmitTab);
    FormSpies spies(m_form.get());
    ModalScript script;
    bool cycleShown = false;
    bool fdShown = true;
    script.dialog(QStringLiteral("CAN Message"), [&](QDialog *dialog) {
        // isVisibleTo tells whether the widget would be visible within the dialog, whatever the
        // dialog's own state on screen.
        cycleShown = dialog->findChild<QComboBox *>(QStringLiteral("cmbCycleTime"))->isVisibleTo(dialog);
        fdShown = dialog->findChild<QWidget *>(QStringLiteral("chkFD"))->isVisibleTo(dialog);
        dialog->findChild<vx::HexEdit *>(QStringLiteral("leID"))->setText(QStringLiteral("210"));
        dialog->findChild<QComboBox *>(QStringLiteral("cmbCycleTime"))->setCurrentIndex(10);
        return int(QDialog::Accepted);
    });
    QTest::keyClick(messages(m_form->transmitPage()), Qt::Key_Insert);
    // A transmit message has a cycle time; a classic bus offers no FD.
    QVERIFY(cycleShown);
    QVERIFY(!fdShown);
    // 0x210 lands between 0x200 and the forwarded 0x400.
    QCOMPARE(column(messages(m_form->transmitPage()), 0), QStringList({ "0x200", "0x210", "0x400" }));
    QCOMPARE(m_form->transmitPage()->current()->cycle(), 10u);
    // Adding a message counts as one modification and refreshes statistics once.
    QCOMPARE(spies.stats.count(), 1);
    QCOMPARE(spies.modified.count(), 1);

    // With a signal selected Insert adds a signal.
    m_form->selectTab(ConfigForm::ReceiveTab);
    selectMessage(m_form->receivePage(), QStringLiteral("0x100"));
    selectSignal(m_form->receivePage(), QStringLiteral("bus1.0x100.speed"));
    // With a signal current, Insert opens the signal editor; length entry 1 and mask 0ff0 describe
    // the new signal.
    script.dialog(QStringLiteral("Signal"), [](QDialog *dialog) {
        dialog->findChild<QComboBox *>(QStringLiteral("cmbLength"))->setCurrentIndex(1);
        dialog->findChild<vx::HexEdit *>(QStringLiteral("leMask"))->setText(QStringLiteral("0ff0"));
        dialog->findChild<QSpinBox *>(QStringLiteral("sbOffset"))->setValue(2);
        dialog->findChild<QLineEdit *>(QStringLiteral("leName"))->setText(QStringLiteral("rpm"));
        return int(QDialog::Accepted);
    });
    QTest::keyClick(m_form->receivePage()->signalList(), Qt::Key_Insert);
    const QSharedPointer<RXSignal> added = m_config->rxSignals().last();
    // It is the third receive signal, after speed (0) and gear (1).
    QCOMPARE(added->id(), 2);
    QCOMPARE(added->text(0), QStringLiteral("bus1.0x100.rpm"));
    // The shift is the number of zero bits below the mask: 0x0FF0 ends in four zero bits, so the
    // shift is 4.
    QCOMPARE(added->mask(), 0x0FF0u);
    QCOMPARE(added->shift(), 4u);
    QCOMPARE(added->offset(), 2u);
    QVERIFY(added->isAssigned());
    // The new signal is appended to 0x100 and made current in the list.
    QCOMPARE(m_form->receivePage()->current()->signalList().last(), added);
    QCOMPARE(m_form->receivePage()->signalList()->currentItem()->text(0), QStringLiteral("bus1.0x100.rpm"));
    QCOMPARE(m_form->receivePage()->signalList()->currentItem()->data(0, Qt::UserRole).toInt(), 2);
    // Two modifications in all: the message, then the signal.
    QCOMPARE(spies.modified.count(), 2);
}

void TestConfigForm::addMessageRefusals_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("text");
    // Each page checks the other page's list first and then its own. With 0x250 in both lists, the
    // transmit page reports the receive list and the receive page reports the transmit list.
    const QString inRx = QStringLiteral("Cannot add this message as it already exists in the receive list.");
    const QString inTx = QStringLiteral("Cannot add this message as it already exists in the transmit list.");
    QTest::newRow("transmit page, receive list") << int(ConfigForm::TransmitTab) << "100" << inRx;
    QTest::newRow("transmit page, both lists: receive text") << int(ConfigForm::TransmitTab) << "250" << inRx;
    // A frame forwarded onto the bus counts as part of the transmit list.
    QTest::newRow("transmit page, forwarded onto the bus") << int(ConfigForm::TransmitTab) << "400" << inTx;
    QTest::newRow("receive page, both lists: transmit text") << int(ConfigForm::ReceiveTab) << "250" << inTx;
    QTest::newRow("receive page, receive list") << int(ConfigForm::ReceiveTab) << "020" << inRx;
}

void TestConfigForm::addMessageRefusals()
{
    QFETCH(int, tab);
    QFETCH(QString, id);
    QFETCH(QString, text);
    // 0x250 in both lists, as a file may hold it.
    m_config->bus(0)->addReceiveMessage(CANMessage(CANID(0x250, 0), 8));
    m_config->bus(0)->addTransmitMessage(CANMessage(CANID(0x250, 0), 8));
    m_config->clearModified();
    m_form->selectTab(tab);
    FormSpies spies(m_form.get());
    ModalScript script;
    // The editor is answered first; then the refusal box with the matching text must follow.
    script.dialog(QStringLiteral("CAN Message"), messageEditor(id, 7))
        .box(QStringLiteral("Message Exists"), text);
    m_form->addMessage();
    QCOMPARE(script.pending(), 0);
    // A refused addition changes nothing.
    QCOMPARE(spies.modified.count(), 0);
    QVERIFY(!m_config->isModified());
}

void TestConfigForm::editMessageRefusals_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("text");
    // A clash with the page's own list gives the already exists text; a clash with the other list
    // gives the exists text.
    QTest::newRow("receive: another receive message")
        << int(ConfigForm::ReceiveTab) << "0x100"
        << "020"
        << "Cannot edit this message as the ID already exists in the receive list.";
    QTest::newRow("receive: transmit list")
        << int(ConfigForm::ReceiveTab) << "0x100"
        << "200"
        << "Cannot edit this message as the ID exists in the transmit list.";
    QTest::newRow("transmit: forwarded onto the bus")
        << int(ConfigForm::TransmitTab) << "0x200"
        << "400"
        << "Cannot edit this message as the ID already exists in the transmit list.";
    QTest::newRow("transmit: receive list")
        << int(ConfigForm::TransmitTab) << "0x200"
        << "100"
        << "Cannot edit this message as the ID exists in the receive list.";
}

void TestConfigForm::editMessageRefusals()
{
    QFETCH(int, tab);
    QFETCH(QString, message);
    QFETCH(QString, id);
    QFETCH(QString, text);
    m_form->selectTab(tab);
    // The two pages are different types sharing MessagePage, so the cast gives the conditional one
    // common type.
    vx::MessagePage *page = tab == ConfigForm::ReceiveTab
        ? static_cast<vx::MessagePage *>(m_form->receivePage())
        : m_form->transmitPage();
    selectMessage(page, message);
    FormSpies spies(m_form.get());
    ModalScript script;
    script.dialog(QStringLiteral("CAN Message"), messageEditor(id, 7))
        .box(QStringLiteral("Message Exists"), text);
    m_form->editSelection();
    QCOMPARE(script.pending(), 0);
    QCOMPARE(spies.modified.count(), 0);
    // The refused edit leaves the message's identifier as it was.
    QCOMPARE(page->messageDefinition().id().text(), message);
}

void TestConfigForm::editRenamesSignals()
{
    selectMessage(m_form->receivePage(), QStringLiteral("0x100"));
    ModalScript script;
    script.dialog(QStringLiteral("CAN Message"), messageEditor(QStringLiteral("7a0"), 7));
    m_form->editSelection();
    QCOMPARE(
        column(messages(m_form->receivePage()), 0), QStringList({ "0x020", "0x300", "0x7A0", "0x00000005" }));
    QCOMPARE(messages(m_form->receivePage())->currentItem()->text(0), QStringLiteral("0x7A0"));
    QCOMPARE(column(m_form->receivePage()->signalList(), 0),
        QStringList({ "bus1.0x7A0.gear", "bus1.0x7A0.speed" }));
}

void TestConfigForm::editSignalShowsItsNewValues()
{
    selectMessage(m_form->receivePage(), QStringLiteral("0x100"));
    selectSignal(m_form->receivePage(), QStringLiteral("bus1.0x100.speed"));
    FormSpies spies(m_form.get());
    ModalScript script;
    script.dialog(QStringLiteral("Signal"), [](QDialog *dialog) {
        dialog->findChild<QSpinBox *>(QStringLiteral("sbOffset"))->setValue(3);
        dialog->findChild<QLineEdit *>(QStringLiteral("leName"))->setText(QStringLiteral("velocity"));
        return int(QDialog::Accepted);
    });
    // Return on the signal list edits the current signal.
    QTest::keyClick(m_form->receivePage()->signalList(), Qt::Key_Return);
    const QTreeWidgetItem *row = m_form->receivePage()->signalList()->currentItem();
    QCOMPARE(row->text(0), QStringLiteral("bus1.0x100.velocity"));
    // Column 1 shows the new offset, 3.
    QCOMPARE(row->text(1), QStringLiteral("3"));
    QCOMPARE(m_config->rxSignals().first()->offset(), 3u);
    QCOMPARE(spies.modified.count(), 1);
}

void TestConfigForm::transmitSignalFromReceiveSignal()
{
    m_form->selectTab(ConfigForm::TransmitTab);
    selectMessage(m_form->transmitPage(), QStringLiteral("0x200"));
    QSignalSpy update(m_form->transmitPage(), &vx::TxMessageWidget::update);
    FormSpies spies(m_form.get());
    ModalScript script;
    // Adding a transmit signal takes two dialogs in turn: choosing a receive signal, then placing
    // it.
    script.dialog<vx::SelectSignalWidget>(
        QStringLiteral("Select Signal"), [](vx::SelectSignalWidget *chooser) {
            // Filtering on gear leaves it at row 0.
            chooser->findChild<QLineEdit *>(QStringLiteral("leFilter"))->setText(QStringLiteral("gear"));
            auto *list = chooser->findChild<QTreeView *>(QStringLiteral("lstSignals"));
            list->setCurrentIndex(list->model()->index(0, 0));
            return int(QDialog::Accepted);
        });
    script.dialog<vx::SignalWidget>(QStringLiteral("Signal"), [](vx::SignalWidget *editor) {
        editor->findChild<QSpinBox *>(QStringLiteral("sbOffset"))->setValue(6);
        editor->findChild<QSpinBox *>(QStringLiteral("sbShift"))->setValue(3);
        return int(QDialog::Accepted);
    });
    m_form->addSignal();
    const QSharedPointer<TXSignal> added = m_form->transmitPage()->current()->signalList().last();
    // The new signal is named after its source with a TX prefix and keeps the source's length of 2
    // bytes. It is numbered 1, after the existing signal at 0.
    QCOMPARE(added->name(), QStringLiteral("TX: gear"));
    QCOMPARE(added->source(), m_config->rxSignals().at(1));
    QCOMPARE(added->id(), 1);
    QCOMPARE(added->offset(), 6u);
    QCOMPARE(added->shift(), 3u);
    QCOMPARE(added->length(), 2u);
    // The transmit signal list shows the source names, sorted.
    QCOMPARE(column(m_form->transmitPage()->signalList(), 0),
        QStringList({ "bus1.0x100.gear", "bus1.0x100.speed" }));
    // The transmit page emits update once for the added signal.
    QCOMPARE(update.count(), 1);
    QCOMPARE(spies.modified.count(), 1);
}

void TestConfigForm::transmitSignalDlcTooShort()
{
    // A one-byte transmit message added straight to the configuration; reloadMessages makes the
    // page list it.
    m_config->addTransmitMessage(0, CANMessage(CANID(0x210, 0), 1));
    m_form->selectTab(ConfigForm::ReceiveTab);
    m_form->selectTab(ConfigForm::TransmitTab);
    m_form->transmitPage()->reloadMessages();
    selectMessage(m_form->transmitPage(), QStringLiteral("0x210"));
    ModalScript script;
    script.dialog<vx::SelectSignalWidget>(
        QStringLiteral("Select Signal"), [](vx::SelectSignalWidget *chooser) {
            auto *list = chooser->findChild<QTreeView *>(QStringLiteral("lstSignals"));
            list->setCurrentIndex(list->model()->index(0, 0));
            return int(QDialog::Accepted);
        });
    // Every receive signal is two bytes, so none fits DLC 1, and this error box must follow the
    // choice.
    script.box(QStringLiteral("Error"),
        QStringLiteral("The selected signal cannot be sent by this message as the DLC is too short."));
    FormSpies spies(m_form.get());
    m_form->addSignal();
    QCOMPARE(script.pending(), 0);
    // Nothing is added, and nothing counts as modified.
    QVERIFY(m_form->transmitPage()->current()->signalList().isEmpty());
    QCOMPARE(spies.modified.count(), 0);
}

void TestConfigForm::transmitPageFollowsReceiveSignalRemoval()
{
    m_form->selectTab(ConfigForm::TransmitTab);
    selectMessage(m_form->transmitPage(), QStringLiteral("0x200"));
    QCOMPARE(m_form->transmitPage()->signalList()->topLevelItemCount(), 1);
    QSignalSpy update(m_form->transmitPage(), &vx::TxMessageWidget::update);

    m_form->selectTab(ConfigForm::ReceiveTab);
    selectMessage(m_form->receivePage(), QStringLiteral("0x100"));
    selectSignal(m_form->receivePage(), QStringLiteral("bus1.0x100.speed"));
    ModalScript script;
    script.box(QStringLiteral("Confirm?"), RemoveSignalText, vx::Yes);
    // removeSelection acts on the current tab, Receive here, and removes speed after the Yes
    // answer.
    m_form->removeSelection();

    m_form->selectTab(ConfigForm::TransmitTab);
    // speed fed the only signal of 0x200, which goes with it, and the page shows that on return.
    QCOMPARE(m_form->transmitPage()->signalList()->topLevelItemCount(), 0);
    QCOMPARE(update.count(), 1);
    // A stale index from the layout view is ignored.
    m_form->transmitPage()->refreshSignal(0);
    QVERIFY(!m_config->bus(0)->transmitMessages().first()->signalList().size());
}

void TestConfigForm::layoutViewMovesSignal()
{
    // Called on the Receive tab with no message chosen, showLayout opens no layout window.
    m_form->showLayout();
    QVERIFY(!m_form->findChild<vx::MessageLayoutWidget *>());
    m_form->selectTab(ConfigForm::TransmitTab);
    selectMessage(m_form->transmitPage(), QStringLiteral("0x200"));
    m_form->showLayout();
    auto *view = m_form->findChild<vx::MessageLayoutWidget *>();
    QVERIFY(view);
    QVERIFY(view->isVisible());
    QCOMPARE(view->windowTitle(), QStringLiteral("Message Layout"));
    // One cell per byte of the 8-byte 0x200.
    QCOMPARE(view->byteCount(), 8);
    FormSpies spies(m_form.get());

    // Picks byte 4, bit 0, where speed was placed; the selected key is that signal's number, 0.
    view->bitSelected(4, 0);
    QCOMPARE(view->selectedKey(), 0);
    // Right moves the signal one bit on: from byte 4 bit 0 it steps to byte 5 bit 7, as offset 5
    // and shift 7 show.
    QTest::keyClick(view, Qt::Key_Right);
    const QSharedPointer<TXSignal> moved = m_form->transmitPage()->current()->signalList().first();
    QCOMPARE(moved->offset(), 5u);
    QCOMPARE(moved->shift(), 7u);
    // Columns 1 and 4 of the transmit signal list show offset and shift.
    QCOMPARE(m_form->transmitPage()->signalList()->topLevelItem(0)->text(1), QStringLiteral("5"));
    QCOMPARE(m_form->transmitPage()->signalList()->topLevelItem(0)->text(4), QStringLiteral("7"));
    QCOMPARE(spies.modified.count(), 1);
    QVERIFY(m_config->isModified());

    // Removing the message closes its view.
    ModalScript script;
    script.box(QStringLiteral("Confirm?"), RemoveMessageText, vx::Yes);
    m_form->removeSelection();
    // The view may close only after the event loop turns, so QTRY_VERIFY waits for it.
    QTRY_VERIFY(!m_form->findChild<vx::MessageLayoutWidget *>());
}

void TestConfigForm::previewPanes()
{
    vx::MsgPreviewWidget *rx = m_form->receivePage()->preview();
    vx::MsgPreviewWidget *tx = m_form->transmitPage()->preview();
    // Previews were switched off in init, so the panes start hidden.
    QVERIFY(rx->isHidden());
    vx::setMessagePreviewEnabled(true);
    // The setting alone does not show the panes; applyPreviewVisibility does.
    m_form->applyPreviewVisibility();
    QVERIFY(!rx->isHidden());
    QVERIFY(!tx->isHidden());
    // Data goes only to the pane of the current page, Receive here, so the transmit pane stays
    // empty.
    m_form->showPreview(QByteArray::fromHex("0102"), 2);
    QCOMPARE(rx->lines(), QStringList({ "01 02" }));
    QVERIFY(tx->lines().isEmpty());
    m_form->selectTab(ConfigForm::SettingsTab);
    m_form->showPreview(QByteArray::fromHex("0304"), 2);
    // On the Settings tab no pane takes the data, and the receive pane keeps 01 02.
    QCOMPARE(rx->lines(), QStringList({ "01 02" }));
}

void TestConfigForm::settingsChangeIsAnUnsavedChange()
{
    QSignalSpy setting(m_form.get(), &ConfigForm::settingChanged);
    FormSpies spies(m_form.get());
    m_form->selectTab(ConfigForm::SettingsTab);
    // Picking a rate in the _baud box on the Settings tab is reported as a setting change for bus
    // 0 and also as a configuration change.
    m_form->findChild<QComboBox *>(QStringLiteral("_baud"))->setCurrentIndex(BusSettings::Rate1M);
    QCOMPARE(setting.count(), 1);
    // The arguments are bus 0 and the Rate setting.
    QCOMPARE(setting.at(0), QList<QVariant>({ 0, int(BusSettings::Rate) }));
    QCOMPARE(spies.modified.count(), 1);
    QVERIFY(m_config->bus(0)->isModified());
}

QTEST_MAIN(TestConfigForm)
#include "tst_configform.moc"
