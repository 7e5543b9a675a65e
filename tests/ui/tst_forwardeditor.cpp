/*
 * Tests MessageForwardWidget, the editor that forwards a receive message from one bus to others,
 * both alone and as opened by ConfigForm. Each test builds a fresh configuration with mixed bus
 * modes and adds a receive message on bus index 0. It then drives the editor through its
 * object-named children: add() picks a destination by bus index, types a base identifier and
 * clicks the add button. Message boxes for refused actions are answered by a ModalScript. Results
 * are read back both from the editor's tree and from the configuration's buses.
 */
#include "config/deviceconfiguration.h"
#include "support/gui/modalscript.h"
#include "support/tempenv.h"
#include "ui/configform.h"
#include "ui/form/hexedit.h"
#include "ui/form/messageforwardwidget.h"
#include "ui/form/rxmessagewidget.h"
#include "ui/reportwidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

using vx::BusSettings;
using vx::CANID;
using vx::CANMessage;
using vx::ConfigForm;
using vx::DeviceConfiguration;
using vx::DeviceConfigurationPtr;
using vx::MessageForwardWidget;
using vx::RxMessagePtr;
using vx::test::ModalScript;

namespace {

// Bus 1 classic, bus 2 ISO CANFD, bus 3 disabled, bus 4 classic (Varo).
DeviceConfigurationPtr configuration()
{
    // Bus indexes 0, 1, 2 and 4 get modes, while index 3 keeps its default; as destinations()
    // shows, index 3 is then not offered as a destination. clearModified makes later modified
    // checks see only each test's own changes.
    auto config = DeviceConfigurationPtr::create(DeviceConfiguration::VaroBusCount);
    config->bus(0)->settings().setMode(BusSettings::ISOCANFD);
    config->bus(1)->settings().setMode(BusSettings::CAN20B);
    config->bus(2)->settings().setMode(BusSettings::ISOCANFD);
    config->bus(4)->settings().setMode(BusSettings::CAN20B);
    config->clearModified();
    return config;
}

// Display texts of a combo box, in order.
QStringList items(const QComboBox *box)
{
    QStringList result;
    for (int i = 0; i < box->count(); ++i)
        result.append(box->itemText(i));
    return result;
}

// Flattens a forward tree into lines. Each destination row becomes its column 0 plus column 3,
// e.g. "CAN Bus 2 false". Each of its identifier rows follows, indented two spaces, as column 1
// plus column 2, e.g. "  0x200 8".
QStringList rows(const QTreeWidget *tree)
{
    QStringList result;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *top = tree->topLevelItem(i);
        result.append(top->text(0) + QLatin1Char(' ') + top->text(3));
        for (int c = 0; c < top->childCount(); ++c)
            result.append(QStringLiteral("  %1 %2").arg(top->child(c)->text(1), top->child(c)->text(2)));
    }
    return result;
}

// Selects by the bus index stored as item data, not by list position: in destinations() bus index
// 4 is item 2.
void chooseBus(MessageForwardWidget &editor, int bus)
{
    auto *box = editor.findChild<QComboBox *>(QStringLiteral("_dstBus"));
    box->setCurrentIndex(box->findData(bus));
}

// Adds one forward the way a user would. Any refusal appears as a message box that a ModalScript
// must answer.
void add(MessageForwardWidget &editor, int bus, const QString &base)
{
    chooseBus(editor, bus);
    editor.findChild<vx::HexEdit *>(QStringLiteral("_baseId"))->setText(base);
    QTest::mouseClick(editor.findChild<QPushButton *>(QStringLiteral("_add")), Qt::LeftButton);
}

} // namespace

// The forward editor: destinations, the identifiers a forward needs, adding and removing
// forwards with every refusal, and the form around it.
class TestForwardEditor : public QObject
{
    Q_OBJECT
private slots:
    void destinations();
    void requiredIds_data();
    void requiredIds();
    void addAndRemove();
    void refusals_data();
    void refusals();
    void formOpensItWindowModal();
    void editReportsForwardsThatCannotFollow();

private:
    vx::test::TempHome m_home;
};

// The source bus index 0 is left out, and index 3, which has no mode set, is skipped too. So bus
// index 4 comes third, and item texts count buses from 1.
void TestForwardEditor::destinations()
{
    const auto config = configuration();
    const RxMessagePtr message = config->addReceiveMessage(0, CANMessage(CANID(0x100, 0), 8));
    MessageForwardWidget editor(config, message, 0);
    QCOMPARE(editor.windowTitle(), QStringLiteral("Forward Message"));
    const auto *box = editor.findChild<QComboBox *>(QStringLiteral("_dstBus"));
    QCOMPARE(items(box), QStringList({ "CAN Bus 2", "CAN Bus 3", "CAN Bus 5" }));
    QCOMPARE(box->currentIndex(), 0);
    QCOMPARE(box->itemData(2).toInt(), 4);
    QCOMPARE(items(editor.findChild<QComboBox *>(QStringLiteral("_type"))),
        QStringList({ "Standard", "Extended" }));
    QCOMPARE(editor.findChild<vx::HexEdit *>(QStringLiteral("_baseId"))->digits(), 3);
}

// DLC 15 is 64 bytes and DLC 9 is 12 bytes. On a classic bus each identifier carries 8 bytes, so
// 64 bytes need 8 identifiers and 12 need 2; an FD bus takes the whole frame under one. A message
// over 8 bytes forces FD on and locks the box, while an 8-byte one leaves it free.
void TestForwardEditor::requiredIds_data()
{
    QTest::addColumn<quint32>("dlc");
    QTest::addColumn<int>("bus");
    QTest::addColumn<QString>("required");
    QTest::addColumn<bool>("fdChecked");
    QTest::addColumn<bool>("fdEnabled");
    QTest::newRow("64 bytes to CAN 2.0B") << 15u << 1 << "8" << false << false;
    QTest::newRow("64 bytes to ISO CANFD: FD forced") << 15u << 2 << "1" << true << false;
    QTest::newRow("12 bytes to CAN 2.0B") << 9u << 1 << "2" << false << false;
    QTest::newRow("8 bytes to ISO CANFD: FD free") << 8u << 2 << "1" << false << true;
    QTest::newRow("8 bytes to CAN 2.0B") << 8u << 4 << "1" << false << false;
}

void TestForwardEditor::requiredIds()
{
    QFETCH(quint32, dlc);
    QFETCH(int, bus);
    QFETCH(QString, required);
    QFETCH(bool, fdChecked);
    QFETCH(bool, fdEnabled);
    const auto config = configuration();
    // The fourth constructor argument is true exactly when the DLC is above 8.
    const RxMessagePtr message = config->addReceiveMessage(0, CANMessage(CANID(0x100, 0), dlc, 0, dlc > 8));
    MessageForwardWidget editor(config, message, 0);
    // Bus index 4 is chosen first so that the next choice is a real index change even when the
    // wanted bus is already current. QComboBox emits currentIndexChanged only on a change, so the
    // labels get recomputed for it. In the bus-4 row the second call changes nothing, and the
    // values from the first call stand.
    chooseBus(editor, 4);
    chooseBus(editor, bus);
    QCOMPARE(editor.findChild<QLabel *>(QStringLiteral("_idReq"))->text(), required);
    QCOMPARE(editor.findChild<QCheckBox *>(QStringLiteral("_fd"))->isChecked(), fdChecked);
    QCOMPARE(editor.findChild<QCheckBox *>(QStringLiteral("_fd"))->isEnabled(), fdEnabled);
}

void TestForwardEditor::addAndRemove()
{
    const auto config = configuration();
    // A 64-byte FD message: forwards to the classic bus need 8 identifiers, while the FD bus needs
    // 1.
    const RxMessagePtr message = config->addReceiveMessage(0, CANMessage(CANID(0x100, 0), 15, 0, true));
    config->clearModified();
    MessageForwardWidget editor(config, message, 0);
    ModalScript script;
    add(editor, 1, QStringLiteral("200"));
    add(editor, 2, QStringLiteral("300"));
    auto *tree = editor.findChild<QTreeWidget *>(QStringLiteral("_fwd"));
    // Base 0x200 expands to 0x200 through 0x207, each an 8-byte frame. The FD bus keeps DLC 15 and
    // shows its 64-byte size.
    QCOMPARE(rows(tree),
        QStringList({ "CAN Bus 2 false", "  0x200 8", "  0x201 8", "  0x202 8", "  0x203 8", "  0x204 8",
            "  0x205 8", "  0x206 8", "  0x207 8", "CAN Bus 3 true", "  0x300 15 (64)" }));
    QVERIFY(editor.hasChanges());
    QVERIFY(editor.message()->isForward());
    // The source bus still holds one receive message, the one the editor now reports. Each
    // destination lists one incoming entry per identifier.
    QCOMPARE(config->bus(0)->receiveMessages(), QList<RxMessagePtr>({ editor.message() }));
    QCOMPARE(config->bus(1)->forwardedIn().size(), 8);
    QCOMPARE(config->bus(2)->forwardedIn().size(), 1);
    QVERIFY(config->bus(0)->isModified());

    // Remove from a child row, then the last one: the message is a plain one again.
    tree->setCurrentItem(tree->topLevelItem(0)->child(3));
    // Removing while an identifier row is selected drops that row's whole destination. Bus index 1
    // loses all 8 frames, and one destination remains.
    QTest::mouseClick(editor.findChild<QPushButton *>(QStringLiteral("_remove")), Qt::LeftButton);
    QCOMPARE(tree->topLevelItemCount(), 1);
    QVERIFY(config->bus(1)->forwardedIn().isEmpty());
    QVERIFY(editor.message()->isForward());
    tree->setCurrentItem(tree->topLevelItem(0));
    // With the last destination gone, the message stops being a forward but stays the bus's only
    // receive message.
    QTest::mouseClick(editor.findChild<QPushButton *>(QStringLiteral("_remove")), Qt::LeftButton);
    QCOMPARE(tree->topLevelItemCount(), 0);
    QVERIFY(!editor.message()->isForward());
    QCOMPARE(config->bus(0)->receiveMessages(), QList<RxMessagePtr>({ editor.message() }));
    QVERIFY(config->bus(2)->forwardedIn().isEmpty());
}

// Every row targets bus index 1, which in refusals() already has a forward. Each row still expects
// its own box, so the identifier checks come before the one-forward-per-bus check. 0x800 is beyond
// the 11-bit standard range (0x7FF at most). Base 0x0fe on a classic bus needs 0x0fe through
// 0x105, which includes the 0x103 transmit message.
void TestForwardEditor::refusals_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("standard 800") << int(CANID::Standard) << "800"
                                  << "Error"
                                  << "Invalid message ID.";
    QTest::newRow("taken in the destination") << int(CANID::Standard) << "0fe"
                                              << "Message Exists"
                                              << "Message ID 0x103 already exists in the destination bus.";
    QTest::newRow("second forward to the bus")
        << int(CANID::Standard) << "400"
        << "Error"
        << "Already have a forward to this bus, cannot create another.";
}

void TestForwardEditor::refusals()
{
    QFETCH(int, type);
    QFETCH(QString, base);
    QFETCH(QString, title);
    QFETCH(QString, text);
    const auto config = configuration();
    const RxMessagePtr message = config->addReceiveMessage(0, CANMessage(CANID(0x100, 0), 15, 0, true));
    // The second row runs into this transmit message at 0x103 on bus index 1.
    config->bus(1)->addTransmitMessage(CANMessage(CANID(0x103, 0), 8));
    // An existing forward from bus index 0 to bus index 1 at base 0x500, which the third row runs
    // into.
    config->addForward(0, message, 1, 0x500, 0, false);
    // The message is taken back from the bus, not from the local pointer.
    MessageForwardWidget editor(config, config->bus(0)->receiveMessages().first(), 0);
    // Frame count before the attempt; a refusal must leave it unchanged.
    const qsizetype framesBefore = config->bus(1)->forwardedIn().size();
    // The CANID type value is used directly as the combo index.
    editor.findChild<QComboBox *>(QStringLiteral("_type"))->setCurrentIndex(type);
    ModalScript script;
    // Expects one message box with exactly this title and text; pending() then confirms it
    // appeared.
    script.box(title, text);
    add(editor, 1, base);
    QCOMPARE(script.pending(), 0);
    QCOMPARE(config->bus(1)->forwardedIn().size(), framesBefore);
    // Only the forward that existed before is listed, and the refusal does not count as a change.
    QCOMPARE(editor.findChild<QTreeWidget *>(QStringLiteral("_fwd"))->topLevelItemCount(), 1);
    QVERIFY(!editor.hasChanges());
}

void TestForwardEditor::formOpensItWindowModal()
{
    const auto config = configuration();
    config->addReceiveMessage(0, CANMessage(CANID(0x100, 0), 8));
    config->clearModified();
    ConfigForm form(config, 0);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto *list = form.receivePage()->findChild<QTreeWidget *>(QStringLiteral("lstMessages"));
    list->setCurrentItem(list->topLevelItem(0));
    // The spies start counting here, so the setup above is not counted.
    QSignalSpy modified(&form, &ConfigForm::configModified);
    QSignalSpy counters(&form, &ConfigForm::updateStats);

    form.forwardMessage();
    auto *editor = form.findChild<MessageForwardWidget *>();
    QVERIFY(editor);
    QVERIFY(editor->isVisible());
    // Window-modal blocks only the form's window, and forwardMessage returns while the editor is
    // open, so the test can drive it.
    QCOMPARE(editor->windowModality(), Qt::WindowModal);
    ModalScript script;
    // An 8-byte message to a classic bus takes one identifier, 0x200.
    add(*editor, 1, QStringLiteral("200"));
    editor->close();
    QTRY_VERIFY(!form.findChild<MessageForwardWidget *>());
    // Closing after a change emits configModified and updateStats once each.
    QCOMPARE(modified.count(), 1);
    QCOMPARE(counters.count(), 1);
    // The page lists the message again, now forwarded (green), with its forward.
    QVERIFY(form.receivePage()->current()->isForward());
    QCOMPARE(list->topLevelItem(0)->foreground(0).color(), QColor(Qt::green));
    QVERIFY(!form.receivePage()->forwardList()->isHidden());
    QCOMPARE(rows(form.receivePage()->forwardList()), QStringList({ "CAN Bus 2 false", "  0x200 8" }));

    // Opened and closed without a change: nothing is reported as modified.
    form.forwardMessage();
    // A second open and close with no edit must not add another configModified.
    form.findChild<MessageForwardWidget *>()->close();
    QTRY_VERIFY(!form.findChild<MessageForwardWidget *>());
    QCOMPARE(modified.count(), 1);
}

void TestForwardEditor::editReportsForwardsThatCannotFollow()
{
    const auto config = configuration();
    const RxMessagePtr message = config->addReceiveMessage(0, CANMessage(CANID(0x100, 0), 8));
    // Forward to bus index 1 at 0x300; the 8-byte message needs only that one identifier.
    config->addForward(0, message, 1, 0x300, CANID::Standard, false);
    // 0x301 is free for now, but it becomes the second identifier needed once the message grows
    // past 8 bytes.
    config->bus(1)->addTransmitMessage(CANMessage(CANID(0x301, 0), 8));
    ConfigForm form(config, 0);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto *list = form.receivePage()->messageList();
    list->setCurrentItem(list->topLevelItem(0));
    ModalScript script;
    // 12 bytes need two identifiers on the classic bus 2, and 0x301 is taken there.
    script.dialog(QStringLiteral("CAN Message"), [](QDialog *dialog) {
        // Combo index 8 ends up as DLC 9, which is 12 bytes, as the checks below confirm.
        dialog->findChild<QComboBox *>(QStringLiteral("cmbDLC"))->setCurrentIndex(8);
        return int(QDialog::Accepted);
    });
    // Editing the selected message drops the forwards that can no longer be placed and lists each
    // one in a ReportWidget.
    form.editSelection();
    auto *report = form.findChild<vx::ReportWidget *>();
    QVERIFY(report);
    QVERIFY(report->isVisible());
    QCOMPARE(report->findChild<QListWidget *>()->item(0)->text(),
        QStringLiteral("Cannot update message forward of 0x100 to bus 2 because 0x301 exists on this bus."));
    // Without a destination left it is a plain receive message again.
    QVERIFY(!form.receivePage()->current()->isForward());
    QCOMPARE(form.receivePage()->current()->dlc(), 9u);
    QVERIFY(form.receivePage()->forwardList()->isHidden());
    QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("9 (12)"));
}

// QTEST_MAIN creates the application object that the widgets need.
QTEST_MAIN(TestForwardEditor)
#include "tst_forwardeditor.moc"
