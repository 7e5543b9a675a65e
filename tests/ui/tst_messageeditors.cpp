/*
 * Qt Test cases that build the CAN message editor, the signal editor, the receive-signal chooser
 * and the hex edit directly, then drive their child controls by object name and compare the
 * resulting texts, item lists, limits and returned values. Modal windows opened during a case are
 * answered by a ModalScript set up beforehand, so no case waits on a window. The helpers in the
 * anonymous namespace are shared by all cases, and the m_home member lives for the whole test
 * object, so every case runs with it in place.
 */
#include "config/deviceconfiguration.h"
#include "support/gui/modalscript.h"
#include "support/tempenv.h"
#include "ui/form/canmessagewidget.h"
#include "ui/form/hexedit.h"
#include "ui/form/selectsignalwidget.h"
#include "ui/form/signalwidget.h"

#include "ui/configform.h"
#include "ui/form/bussettingswidget.h"
#include "ui/form/messageforwardwidget.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeView>

using vx::CANID;
using vx::CANMessage;
using vx::CANMessageWidget;
using vx::HexEdit;
using vx::RXSignal;
using vx::SelectSignalWidget;
using vx::SignalWidget;
using vx::test::ModalScript;

namespace {

// Item texts in index order, so a whole combo box can be compared with one QStringList; an empty
// box gives an empty list.
QStringList items(const QComboBox *box)
{
    QStringList result;
    for (int i = 0; i < box->count(); ++i)
        result.append(box->itemText(i));
    return result;
}

// The signal is attached to bus index 0 and message "0x100" under the given name, which the
// chooser shows as "bus1.0x100.<name>"; length is in the units of the signal editor's length box
// (1, 2 or 4).
QSharedPointer<RXSignal> receiveSignal(
    int id, const QString &name, quint32 length, quint32 mask, quint32 shift)
{
    auto signal = QSharedPointer<RXSignal>::create();
    signal->setId(id);
    signal->attach(0, QStringLiteral("0x100"), name);
    signal->setLength(length);
    signal->setMask(mask);
    signal->setShift(shift);
    return signal;
}

// The search covers all descendants, not only direct children; a missing name leaves a warning in
// the log and returns null.
template <class T> T *child(QWidget *parent, const char *name)
{
    T *found = parent->findChild<T *>(QLatin1String(name));
    if (!found)
        qWarning("no child %s", name);
    return found;
}

// Whether a form row is shown (the widget is hidden with its row).
bool rowShown(QWidget *parent, const char *name)
{
    // isVisibleTo rather than isVisible, so the check holds for a window that has never been
    // shown: it is true when the control would be visible once the parent is.
    return child<QWidget>(parent, name)->isVisibleTo(parent);
}

} // namespace

// The message editor, the signal editor in its four uses, the receive-signal chooser and the
// hexadecimal edit: their rules, lists and texts.
class TestMessageEditors : public QObject
{
    Q_OBJECT
private slots:
    void messageEditorRows_data();
    void messageEditorRows();
    void messageEditorShowsExisting();
    void messageEditorTypeSwitchesDigits();
    void invalidMessageId_data();
    void invalidMessageId();
    void signalLengthsFitTheMessage_data();
    void signalLengthsFitTheMessage();
    void maskSetsShift_data();
    void maskSetsShift();
    void lengthChangeResetsMask();
    void existingReceiveSignal();
    void receiveSignalMode();
    void receiveSignalWithoutLength();
    void selectPicksAnotherSource();
    void selectRefusesTooLongSource();
    void chooserFilters();
    void hexEditValues();
    void signalEditorStartsAtOffset();
    void controlsAreNamed();
    void hexEditSelectsOnFocusAndFirstPress();

private:
    // Held for the lifetime of the test object, so it is in place before the first case and until
    // the last one ends.
    vx::test::TempHome m_home;
};

// Columns: whether the bus allows FD, whether the message is transmitted, the two rows expected
// visible, and the number of DLC codes (8 classic, 15 with FD).
void TestMessageEditors::messageEditorRows_data()
{
    QTest::addColumn<bool>("fdAllowed");
    QTest::addColumn<bool>("transmit");
    QTest::addColumn<bool>("cycleShown");
    QTest::addColumn<bool>("fdShown");
    QTest::addColumn<int>("dlcCount");
    QTest::newRow("new receive, classic bus") << false << false << false << false << 8;
    QTest::newRow("new receive, FD bus shows the FD box") << true << false << false << true << 15;
    QTest::newRow("new transmit, classic bus") << false << true << true << false << 8;
    QTest::newRow("new transmit, FD bus") << true << true << true << true << 15;
}

void TestMessageEditors::messageEditorRows()
{
    QFETCH(bool, fdAllowed);
    QFETCH(bool, transmit);
    QFETCH(bool, cycleShown);
    QFETCH(bool, fdShown);
    QFETCH(int, dlcCount);
    // Arguments are FD allowed, transmit, and the message to show; null gives a new message.
    CANMessageWidget editor(fdAllowed, transmit, nullptr);
    QCOMPARE(editor.windowTitle(), QStringLiteral("CAN Message"));
    QCOMPARE(rowShown(&editor, "cmbCycleTime"), cycleShown);
    QCOMPARE(rowShown(&editor, "chkFD"), fdShown);
    // On an FD bus a new message starts with the FD box checked, on a classic bus unchecked.
    QCOMPARE(child<QCheckBox>(&editor, "chkFD")->isChecked(), fdAllowed);
    const QStringList dlc = items(child<QComboBox>(&editor, "cmbDLC"));
    QCOMPARE(dlc.size(), dlcCount);
    QCOMPARE(dlc.first(), QStringLiteral("1"));
    // FD codes above 8 show the code and the byte count in brackets, so code 15 reads "15 (64)".
    QCOMPARE(dlc.last(), fdAllowed ? QStringLiteral("15 (64)") : QStringLiteral("8"));
    QCOMPARE(items(child<QComboBox>(&editor, "cmbCycleTime")),
        QStringList(
            { "1Hz", "2Hz", "5Hz", "10Hz", "20Hz", "25Hz", "50Hz", "100Hz", "200Hz", "500Hz", "1kHz" }));
    QCOMPARE(items(child<QComboBox>(&editor, "cmbType")), QStringList({ "Standard", "Extended" }));
    // A new message starts as Standard, whose identifier takes 3 hex digits.
    QCOMPARE(child<HexEdit>(&editor, "leID")->digits(), 3);

    // Index and code differ by one: choosing index 14 on an FD bus must give a message with dlc
    // 15, and on a classic bus index 7 gives dlc 8.
    child<QComboBox>(&editor, "cmbDLC")->setCurrentIndex(dlcCount - 1);
    const CANMessage result = editor.message();
    QCOMPARE(result.dlc(), quint32(dlcCount));
    QCOMPARE(result.fd(), fdAllowed);
}

void TestMessageEditors::messageEditorShowsExisting()
{
    // Arguments are identifier, DLC code 12, cycle 4 and FD on; cycle 4 is the fifth entry of the
    // cycle list, "20Hz".
    const CANMessage existing(CANID(0x18FF0001, CANID::Extended), 12, 4, true);
    CANMessageWidget editor(true, true, &existing);
    // The identifier text is lower case and padded to the 8 digits of an extended identifier.
    QCOMPARE(child<HexEdit>(&editor, "leID")->text(), QStringLiteral("18ff0001"));
    QCOMPARE(child<QComboBox>(&editor, "cmbType")->currentText(), QStringLiteral("Extended"));
    QCOMPARE(child<QComboBox>(&editor, "cmbDLC")->currentText(), QStringLiteral("12 (24)"));
    QCOMPARE(child<QComboBox>(&editor, "cmbCycleTime")->currentText(), QStringLiteral("20Hz"));
    QVERIFY(child<QCheckBox>(&editor, "chkFD")->isChecked());
    const CANMessage result = editor.message();
    QCOMPARE(result.id(), existing.id());
    QCOMPARE(result.dlc(), 12u);
    QCOMPARE(result.cycle(), 4u);
    QVERIFY(result.fd());

    // On a bus that is no longer FD the FD flag goes and the longest classic code shows.
    CANMessageWidget classic(false, true, &existing);
    // Code 12 does not exist on a classic bus, so the choice is clamped to the last classic code,
    // 8.
    QCOMPARE(child<QComboBox>(&classic, "cmbDLC")->currentText(), QStringLiteral("8"));
    QVERIFY(!classic.message().fd());
}

void TestMessageEditors::messageEditorTypeSwitchesDigits()
{
    CANMessageWidget editor(false, false, nullptr);
    auto *id = child<HexEdit>(&editor, "leID");
    // The type box index is used as the CANID type value, so the items must stay in the order
    // Standard, Extended.
    child<QComboBox>(&editor, "cmbType")->setCurrentIndex(CANID::Extended);
    QCOMPARE(id->digits(), 8);
    QCOMPARE(id->inputMask(), QStringLiteral("HHHHHHHH"));
    child<QComboBox>(&editor, "cmbType")->setCurrentIndex(CANID::Standard);
    QCOMPARE(id->digits(), 3);
}

void TestMessageEditors::invalidMessageId_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("valid");
    // 0x7ff is the largest 11-bit identifier and 0x800 the first too large; 0x1fffffff and
    // 0x20000000 are the same edge for 29 bits.
    QTest::newRow("standard 7ff") << int(CANID::Standard) << "7ff" << true;
    QTest::newRow("standard 800") << int(CANID::Standard) << "800" << false;
    QTest::newRow("extended 1fffffff") << int(CANID::Extended) << "1fffffff" << true;
    QTest::newRow("extended 20000000") << int(CANID::Extended) << "20000000" << false;
}

void TestMessageEditors::invalidMessageId()
{
    QFETCH(int, type);
    QFETCH(QString, id);
    QFETCH(bool, valid);
    CANMessageWidget editor(false, false, nullptr);
    // The script is set up before execModal runs, so the handler fills in the dialog while it is
    // modal.
    ModalScript script;
    script.dialog(QStringLiteral("CAN Message"), [&](QDialog *dialog) {
        child<QComboBox>(dialog, "cmbType")->setCurrentIndex(type);
        child<HexEdit>(dialog, "leID")->setText(id);
        // The error box is queued only for a refused identifier; an unexpected or missing box
        // fails the case.
        if (!valid)
            script.box(QStringLiteral("Error"), QStringLiteral("Invalid message ID."));
        dialog->accept();
        // A refused identifier keeps the dialog open (no result yet).
        return dialog->result();
    });
    // execModal returns what the handler returned, so a refused identifier shows up as Rejected.
    QCOMPARE(vx::execModal(&editor), valid ? int(QDialog::Accepted) : int(QDialog::Rejected));
    if (valid)
        QCOMPARE(editor.message().id(), CANID(id.toUInt(nullptr, 16), type));
}

// The offset limit is the message length in bytes minus one; lengths that do not fit are left out,
// so a 3-byte message offers 1 and 2 but not 4. Code 15 stands for 64 bytes, giving offset limit
// 63.
void TestMessageEditors::signalLengthsFitTheMessage_data()
{
    QTest::addColumn<quint32>("dlc");
    QTest::addColumn<QStringList>("lengths");
    QTest::addColumn<int>("maxOffset");
    QTest::newRow("1 byte") << 1u << QStringList { "1" } << 0;
    QTest::newRow("3 bytes") << 3u << QStringList { "1", "2" } << 2;
    QTest::newRow("8 bytes") << 8u << QStringList { "1", "2", "4" } << 7;
    QTest::newRow("64 bytes") << 15u << QStringList { "1", "2", "4" } << 63;
}

void TestMessageEditors::signalLengthsFitTheMessage()
{
    QFETCH(quint32, dlc);
    QFETCH(QStringList, lengths);
    QFETCH(int, maxOffset);
    // No source, no existing signal and no signal list: the plain editor with name and mask rows
    // and no Select button.
    SignalWidget editor(CANMessage(CANID(0x100, 0), dlc), {}, nullptr, {});
    QCOMPARE(editor.windowTitle(), QStringLiteral("Signal"));
    QCOMPARE(items(child<QComboBox>(&editor, "cmbLength")), lengths);
    QCOMPARE(child<QSpinBox>(&editor, "sbOffset")->maximum(), maxOffset);
    QVERIFY(!rowShown(&editor, "btnSelect"));
    QVERIFY(rowShown(&editor, "leName"));
    QVERIFY(rowShown(&editor, "leMask"));
    // The swap box stays hidden while the length is one byte, the default.
    QVERIFY(!rowShown(&editor, "chkSwap"));
}

// The shift is the position of the lowest set bit of the mask, for example 0x0ff0 gives 4. A mask
// of zero has no set bit and takes the largest shift the length allows, 8 times the length minus
// 1: 7 for one byte, 31 for four bytes.
void TestMessageEditors::maskSetsShift_data()
{
    QTest::addColumn<int>("lengthIndex");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<int>("shift");
    QTest::newRow("0ff0 with length 2") << 1 << "0ff0" << 4;
    QTest::newRow("80 with length 1") << 0 << "80" << 7;
    QTest::newRow("00 with length 1: limited to 7") << 0 << "00" << 7;
    QTest::newRow("00000000 with length 4: limited to 31") << 2 << "00000000" << 31;
    QTest::newRow("00010000 with length 4") << 2 << "00010000" << 16;
}

void TestMessageEditors::maskSetsShift()
{
    QFETCH(int, lengthIndex);
    QFETCH(QString, mask);
    QFETCH(int, shift);
    SignalWidget editor(CANMessage(CANID(0x100, 0), 8), {}, nullptr, {});
    // Length index 0, 1, 2 picks 1, 2, 4 bytes.
    child<QComboBox>(&editor, "cmbLength")->setCurrentIndex(lengthIndex);
    child<HexEdit>(&editor, "leMask")->setText(mask);
    QCOMPARE(child<QSpinBox>(&editor, "sbShift")->value(), shift);
    QCOMPARE(editor.signalLayout().shift, quint32(shift));
    // The mask is reported exactly as typed, not rewritten by the shift.
    QCOMPARE(editor.signalLayout().mask, mask.toUInt(nullptr, 16));
}

// A length change refills the mask with all ones for the new width (ff, ffff, ffffffff), resets
// the shift to 0 and narrows the offset limit to 8 minus the length, 4 for four bytes.
void TestMessageEditors::lengthChangeResetsMask()
{
    SignalWidget editor(CANMessage(CANID(0x100, 0), 8), {}, nullptr, {});
    auto *length = child<QComboBox>(&editor, "cmbLength");
    auto *mask = child<HexEdit>(&editor, "leMask");
    QCOMPARE(mask->text(), QStringLiteral("ff"));
    length->setCurrentIndex(1);
    QCOMPARE(mask->text(), QStringLiteral("ffff"));
    QVERIFY(rowShown(&editor, "chkSwap"));
    mask->setText(QStringLiteral("00f0"));
    child<QCheckBox>(&editor, "chkSwap")->setChecked(true);
    length->setCurrentIndex(2);
    QCOMPARE(mask->text(), QStringLiteral("ffffffff"));
    QCOMPARE(child<QSpinBox>(&editor, "sbShift")->value(), 0);
    QCOMPARE(child<QSpinBox>(&editor, "sbShift")->maximum(), 31);
    QCOMPARE(child<QSpinBox>(&editor, "sbOffset")->maximum(), 4);
    // A checked swap survives the change from two to four bytes.
    QVERIFY(editor.signalLayout().swap);
    length->setCurrentIndex(0);
    QVERIFY(!rowShown(&editor, "chkSwap"));
    QCOMPARE(child<QSpinBox>(&editor, "sbShift")->maximum(), 7);
    // A swap left checked does not count for one byte.
    QVERIFY(!editor.signalLayout().swap);
}

void TestMessageEditors::existingReceiveSignal()
{
    // A stored shift of 3 is shown as stored even though mask 0x0FF0 would give 4: an existing
    // signal is not recomputed.
    const auto signal = receiveSignal(0, QStringLiteral("rpm"), 2, 0x0FF0, 3);
    signal->setOffset(5);
    signal->setSwap(true);
    SignalWidget editor(CANMessage(CANID(0x100, 0), 8), {}, signal.data(), {});
    QCOMPARE(child<QComboBox>(&editor, "cmbLength")->currentText(), QStringLiteral("2"));
    QCOMPARE(child<HexEdit>(&editor, "leMask")->text(), QStringLiteral("0ff0"));
    QCOMPARE(child<QSpinBox>(&editor, "sbShift")->value(), 3);
    QCOMPARE(child<QSpinBox>(&editor, "sbOffset")->value(), 5);
    QVERIFY(child<QCheckBox>(&editor, "chkSwap")->isChecked());
    QCOMPARE(child<QLineEdit>(&editor, "leName")->text(), QStringLiteral("rpm"));
    const vx::SignalLayout layout = editor.signalLayout();
    QCOMPARE(layout.length(), 2u);
    QCOMPARE(layout.mask, 0x0FF0u);
    QCOMPARE(layout.shift, 3u);
    QCOMPARE(layout.offset, 5u);
    QVERIFY(layout.swap);
    QCOMPARE(editor.name(), QStringLiteral("rpm"));
}

void TestMessageEditors::receiveSignalMode()
{
    // Passing a source with a list of candidates puts the editor in receive-signal mode.
    const auto source = receiveSignal(0, QStringLiteral("speed"), 2, 0x0FF0, 4);
    SignalWidget editor(CANMessage(CANID(0x200, 0), 8), source, nullptr, { source });
    QVERIFY(editor.receiveSignalMode());
    QVERIFY(!rowShown(&editor, "leName"));
    QVERIFY(!rowShown(&editor, "leMask"));
    QVERIFY(rowShown(&editor, "btnSelect"));
    // The label shows name, mask and the count of set mask bits: 0x0FF0 has 8.
    QCOMPARE(child<QLabel>(&editor, "lblSignal")->text(), QStringLiteral("speed [0ff0 8 bits]"));
    auto *length = child<QComboBox>(&editor, "cmbLength");
    // The length follows the source and cannot be changed by hand.
    QVERIFY(!length->isEnabled());
    QCOMPARE(length->currentText(), QStringLiteral("2"));
    QCOMPARE(child<QSpinBox>(&editor, "sbShift")->maximum(), 7);
    QCOMPARE(editor.source(), source);
}

void TestMessageEditors::receiveSignalWithoutLength()
{
    // A length of 0 must be refused with a message box from the constructor; the box is queued
    // before the editor is built because the constructor shows it.
    const auto source = receiveSignal(0, QStringLiteral("broken"), 0, 0xFF, 0);
    ModalScript script;
    script.box(QStringLiteral("Invalid signal"),
        QStringLiteral("A receive signal with no length was passed. This should never happen."));
    SignalWidget editor(CANMessage(CANID(0x200, 0), 8), source, nullptr, { source });
    // Nothing left pending means the box was actually shown.
    QCOMPARE(script.pending(), 0);
}

void TestMessageEditors::selectPicksAnotherSource()
{
    const auto speed = receiveSignal(0, QStringLiteral("speed"), 2, 0xFFFF, 0);
    const auto gear = receiveSignal(1, QStringLiteral("gear"), 1, 0x0F, 0);
    SignalWidget editor(CANMessage(CANID(0x200, 0), 8), speed, nullptr, { speed, gear });
    ModalScript script;
    // The handler picks the second row, gear, and accepts, as a user choosing it would.
    script.dialog<SelectSignalWidget>(QStringLiteral("Select Signal"), [](SelectSignalWidget *chooser) {
        auto *list = chooser->findChild<QTreeView *>(QStringLiteral("lstSignals"));
        list->setCurrentIndex(list->model()->index(1, 0));
        return int(QDialog::Accepted);
    });
    child<QPushButton>(&editor, "btnSelect")->click();
    QCOMPARE(editor.source(), gear);
    // Mask 0x0F has 4 set bits, and the length box follows the new source to 1.
    QCOMPARE(child<QLabel>(&editor, "lblSignal")->text(), QStringLiteral("gear [0f 4 bits]"));
    QCOMPARE(child<QComboBox>(&editor, "cmbLength")->currentText(), QStringLiteral("1"));
}

void TestMessageEditors::selectRefusesTooLongSource()
{
    const auto small = receiveSignal(0, QStringLiteral("small"), 1, 0xFF, 0);
    const auto wide = receiveSignal(1, QStringLiteral("wide"), 4, 0xFFFFFFFF, 0);
    // A 2-byte message cannot carry the 4-byte signal, so picking it must raise the error box and
    // keep the old source.
    SignalWidget editor(CANMessage(CANID(0x200, 0), 2), small, nullptr, { small, wide });
    ModalScript script;
    script.dialog<SelectSignalWidget>(QStringLiteral("Select Signal"), [](SelectSignalWidget *chooser) {
        auto *list = chooser->findChild<QTreeView *>(QStringLiteral("lstSignals"));
        list->setCurrentIndex(list->model()->index(1, 0));
        return int(QDialog::Accepted);
    });
    script.box(QStringLiteral("Error"),
        QStringLiteral("The selected signal cannot be sent by this message as the DLC is too short."));
    child<QPushButton>(&editor, "btnSelect")->click();
    QCOMPARE(editor.source(), small);
}

void TestMessageEditors::chooserFilters()
{
    // Names differ in case on purpose, so the filter test shows it ignores case.
    const QList<QSharedPointer<RXSignal>> list { receiveSignal(0, QStringLiteral("Speed"), 2, 0xFFFF, 0),
        receiveSignal(1, QStringLiteral("gear"), 1, 0x0F, 0),
        receiveSignal(2, QStringLiteral("speedLimit"), 1, 0xFF, 0) };
    SelectSignalWidget chooser(list);
    auto *view = chooser.findChild<QTreeView *>(QStringLiteral("lstSignals"));
    // The tester checks the model's consistency after every change the filter makes below and
    // fails the case through QtTest.
    QAbstractItemModelTester tester(view->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(view->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Signal"));
    QCOMPARE(view->model()->rowCount(), 3);
    QCOMPARE(view->model()->index(0, 0).data().toString(), QStringLiteral("bus1.0x100.Speed"));
    // The first row is chosen from the start: Return takes it.
    QCOMPARE(chooser.selectedSignal(), list.at(0));

    auto *filter = chooser.findChild<QLineEdit *>(QStringLiteral("leFilter"));
    // "SPEED" matches both Speed and speedLimit, leaving two rows.
    filter->setText(QStringLiteral("SPEED"));
    QCOMPARE(view->model()->rowCount(), 2);
    view->setCurrentIndex(view->model()->index(1, 0));
    // Row indexes refer to the filtered model: row 1 is now speedLimit, the third entry of the
    // list.
    QCOMPARE(chooser.selectedSignal(), list.at(2));
    filter->setText(QStringLiteral("gear"));
    QCOMPARE(view->model()->rowCount(), 1);
    // When the filter leaves one row it becomes the selection without a click.
    QCOMPARE(chooser.selectedSignal(), list.at(1));
    filter->setText(QStringLiteral("none such"));
    QCOMPARE(view->model()->rowCount(), 0);
    // With no rows left the selection is null.
    QVERIFY(!chooser.selectedSignal());
}

void TestMessageEditors::signalEditorStartsAtOffset()
{
    // A hidden "Select..." ahead of the offset would hand the first focus to OK.
    SignalWidget editor(CANMessage(CANID(0x100, 0), 8), {}, nullptr, {});
    // Focus is only handed out once the window is active, hence the wait before the check.
    editor.show();
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    QCOMPARE(QApplication::focusWidget(), child<QWidget>(&editor, "sbOffset"));
}

void TestMessageEditors::controlsAreNamed()
{
    // Every window of the list below is checked: each control a user can reach must have a name
    // that assistive tools can read.
    const auto config = vx::DeviceConfigurationPtr::create(3);
    // Bus 1 is set to CAN20B before the forward widget and the form are built from this
    // configuration.
    config->bus(1)->settings().setMode(vx::BusSettings::CAN20B);
    const auto message = config->addReceiveMessage(0, CANMessage(CANID(0x100, 0), 8));
    const auto source = receiveSignal(0, QStringLiteral("speed"), 2, 0xFFFF, 0);
    vx::BusSettings settings;
    const QList<QWidget *> windows { new CANMessageWidget(true, true, nullptr),
        new SignalWidget(*message, {}, nullptr, {}), new SignalWidget(*message, source, nullptr, { source }),
        new SelectSignalWidget({ source }), new vx::MessageForwardWidget(config, message, 0),
        new vx::BusSettingsWidget(settings), new vx::ConfigForm(config, 0) };
    for (QWidget *window : windows) {
        for (QWidget *control : window->findChildren<QWidget *>()) {
            // Qt's own parts of a control (the edit inside a spin box) go with it.
            if (control->focusPolicy() == Qt::NoFocus || !control->isVisibleTo(window)
                || control->objectName().startsWith(QLatin1String("qt_")))
                continue;
            // A combo box would read out its current item; it needs a name of its own.
            const QString name = qobject_cast<QComboBox *>(control)
                ? control->accessibleName()
                : QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name);
            // On failure the message names window, control and class, so the unnamed control can
            // be found.
            QVERIFY2(!name.isEmpty(),
                qPrintable(window->objectName() + QLatin1Char('/') + control->objectName() + QLatin1Char(' ')
                    + QString::fromLatin1(control->metaObject()->className())));
        }
    }
    // The windows have no parent, so they are deleted here.
    qDeleteAll(windows);
}

void TestMessageEditors::hexEditValues()
{
    // A default HexEdit takes 8 digits and holds 0.
    HexEdit edit;
    QCOMPARE(edit.inputMask(), QStringLiteral("HHHHHHHH"));
    QCOMPARE(edit.value(), 0u);
    edit.setDigits(3);
    edit.setValue(0x2A);
    // Values are zero padded to the digit count and shown in lower case: 0x2A in 3 digits is
    // "02a".
    QCOMPARE(edit.text(), QStringLiteral("02a"));
    edit.setText(QStringLiteral("7FF"));
    // Upper case input is accepted and read as hex.
    QCOMPARE(edit.value(), 0x7FFu);
}

// Three cases: focus by Tab selects all, the first press after focus selects all, and a press with
// focus already there does not.
void TestMessageEditors::hexEditSelectsOnFocusAndFirstPress()
{
    QWidget window;
    auto *other = new QLineEdit(&window);
    auto *edit = new HexEdit(&window);
    edit->move(0, 40);
    edit->setDigits(3);
    edit->setValue(0x123);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Focus starts on the other edit so the next call is a real focus change.
    other->setFocus();

    edit->setFocus(Qt::TabFocusReason);
    QCOMPARE(edit->selectedText(), QStringLiteral("123"));
    // The first press after the focus selects everything, later ones leave the caret alone.
    edit->deselect();
    // Deselecting first shows that the press, not the earlier focus, made the selection.
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(4, edit->height() / 2));
    QCOMPARE(edit->selectedText(), QStringLiteral("123"));
    edit->setCursorPosition(3);
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(4, edit->height() / 2));
    QCOMPARE(edit->cursorPosition(), 3);
    QVERIFY(edit->selectedText().isEmpty());

    other->setFocus();
    // A press on an edit without focus both focuses it and selects all.
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(4, edit->height() / 2));
    QVERIFY(edit->hasFocus());
    QCOMPARE(edit->selectedText(), QStringLiteral("123"));
}

// QTEST_MAIN supplies main with an application object, which the widgets here need.
QTEST_MAIN(TestMessageEditors)
#include "tst_messageeditors.moc"
