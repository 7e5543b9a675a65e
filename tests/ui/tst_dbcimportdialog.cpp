/*
 * Tests the DBC import dialog against a DBC text that initTestCase writes once to a temporary
 * directory, so every test can read m_path. Constructing DBCImport parses the file and fills a
 * checkable message model. Making a message current fills a second model with its signals. The
 * helpers read columns and check states back in view order, and click toggles a check box through
 * the model as a user would. Together the tests cover the check cascades between messages and
 * signals, the select buttons and keys, bus clamping, parse progress with Cancel, an unreadable
 * file and the final import into a DeviceConfiguration.
 */
#include "app/trace.h"
#include "config/deviceconfiguration.h"
#include "support/tracelines.h"
#include "ui/dbc/dbcimport.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

using vx::DBCImport;

namespace {

// EngineData (291 = 0x123) has three signals. Curv declares a range of 0|0, which the dialog
// replaces with one derived from the signal's layout. Big's identifier 2566844901 is 0x98FEF1E5,
// with the extended-identifier bit set: it is shown as 0x18FEF1E5 but keyed by the full value.
// Wide carries the 64-bit Huge, which import refuses.
const QByteArray Dbc = "VERSION \"\"\n\n"
                       "BO_ 291 EngineData: 8 Vector__XXX\n"
                       " SG_ Rpm : 24|16@1+ (0.25,0) [0|16383.75] \"rpm\" X\n"
                       " SG_ Temp : 7|8@0- (1,-40) [-168|87] \"C\" X\n"
                       " SG_ Curv : 23|16@0- (1E-3,0) [0|0] \"\" X\n"
                       "BO_ 2566844901 Big: 64 X\n"
                       " SG_ Lo : 0|16@1+ (1,0) [0|0] \"\" X\n"
                       "BO_ 256 Wide: 48 X\n"
                       " SG_ W : 0|8@1+ (1,0) [0|0] \"\" X\n"
                       " SG_ Huge : 0|64@1+ (1,0) [0|0] \"\" X\n"
                       "BO_ 7 Tiny: 1 X\n"
                       " SG_ T : 0|1@1+ (1,0) [0|0] \"\" X\n"
                       "BA_ \"VFrameFormat\" BO_ 7 14;\n";

// Texts of one column, top to bottom as the view shows them.
QStringList columnTexts(const QAbstractItemModel *model, int column)
{
    // Sorting through a view reorders the QStandardItemModel's own rows, so model row order is
    // view order.
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->index(row, column).data().toString();
    return texts;
}

QString checks(const QStandardItemModel *model)
{
    // One character per row of column 0, so "0010" means only the third row is checked. A
    // partially checked item reads as '0'.
    QString out;
    for (int row = 0; row < model->rowCount(); ++row)
        out += model->item(row, 0)->checkState() == Qt::Checked ? u'1' : u'0';
    return out;
}

// As a click on a check box does.
void click(QStandardItemModel *model, int row, bool checked)
{
    // Setting CheckStateRole on column 0 sends the same model change a user's click would, without
    // needing a visible view.
    model->setData(model->index(row, 0), checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

} // namespace

// The DBC Import dialog offscreen: its parse with progress and Cancel, both views, the
// selection rules through the check boxes, buttons and keys, the bus choice and the import.
class TestDBCImportDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void layout();
    void messageRows();
    void signalRows();
    void messageCheckCascades();
    void signalCheckSelectsMessageOnly();
    void selectButtons();
    void keysAandN();
    void signalCheckTracesLayout();
    void busChoice();
    void progressAndCancel();
    void unreadableFileGivesEmptyDialog();
    void importsChecked();

private:
    // Named signalModel rather than signals because signals is a Qt keyword macro. qobject_cast
    // leaves a model null if the view holds some other model type.
    struct Views {
        QStandardItemModel *messages;
        QStandardItemModel *signalModel;
        QTreeView *messageView;
        QTreeView *signalView;
    };
    static Views views(DBCImport &dialog);
    static void makeCurrent(DBCImport &dialog, int row);

    // Owned by the test object, so the file lives until every test has run and is removed
    // afterwards.
    QTemporaryDir m_dir;
    QString m_path;
};

void TestDBCImportDialog::initTestCase()
{
    // The file is written once for all tests, and a short write fails the whole run.
    m_path = m_dir.filePath(QStringLiteral("engine.dbc"));
    QFile file(m_path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(Dbc), Dbc.size());
}

TestDBCImportDialog::Views TestDBCImportDialog::views(DBCImport &dialog)
{
    auto *messageView = dialog.findChild<QTreeView *>(QStringLiteral("_lstMessages"));
    auto *signalView = dialog.findChild<QTreeView *>(QStringLiteral("_lstChannels"));
    return { qobject_cast<QStandardItemModel *>(messageView->model()),
        qobject_cast<QStandardItemModel *>(signalView->model()), messageView, signalView };
}

// The row counts in the view's current sort order. Making a message current is what fills the
// signal model with that message's signals.
void TestDBCImportDialog::makeCurrent(DBCImport &dialog, int row)
{
    QTreeView *view = views(dialog).messageView;
    view->setCurrentIndex(view->model()->index(row, 0));
}

void TestDBCImportDialog::layout()
{
    // The first argument is the bus count, which the bus combo box reflects with one entry per
    // bus.
    DBCImport dialog(3, m_path);
    QVERIFY(!dialog.isCancelled());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("DBC Import"));
    QCOMPARE(dialog.size(), QSize(841, 485));
    const Views v = views(dialog);
    // The testers check the models' consistency for as long as this test runs.
    QAbstractItemModelTester messageTester(v.messages);
    QAbstractItemModelTester signalTester(v.signalModel);
    QStringList headers;
    for (int c = 0; c < v.messages->columnCount(); ++c)
        headers << v.messages->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers, QStringList({ "ID", "Name", "DLC", "FD" }));
    headers.clear();
    for (int c = 0; c < v.signalModel->columnCount(); ++c)
        headers << v.signalModel->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers,
        QStringList(
            { "Import?", "Name", "Start", "Length", "Endian", "Signed", "Factor", "Offset", "Min", "Max" }));
    // Only these columns get fixed widths; the rest are left to the view.
    const QList<std::pair<int, int>> widths { { 0, 65 }, { 2, 45 }, { 3, 45 }, { 4, 70 }, { 8, 45 },
        { 9, 45 } };
    for (const auto &[column, width] : widths)
        QCOMPARE(v.signalView->columnWidth(column), width);
    QVERIFY(v.signalView->alternatingRowColors());
    QVERIFY(v.messageView->isSortingEnabled());
    QVERIFY(v.signalView->isSortingEnabled());
    QCOMPARE(v.messageView->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(v.signalView->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(!dialog.findChild<QSplitter *>()->childrenCollapsible());
    QStringList labels;
    for (const QLabel *label : dialog.findChildren<QLabel *>())
        labels << label->text();
    QVERIFY(labels.contains(QStringLiteral("Messages")));
    QVERIFY(labels.contains(QStringLiteral("Signals")));
    for (const char *name :
        { "_pbSelectAllMsg", "_pbSelectNoneMsg", "_pbSelectAllSig", "_pbSelectNoneSig" }) {
        const auto *button = dialog.findChild<QPushButton *>(QLatin1String(name));
        QVERIFY2(button, name);
        QCOMPARE(button->text(),
            QByteArray(name).contains("All") ? QStringLiteral("Select All") : QStringLiteral("Select None"));
        QVERIFY(!button->accessibleName().isEmpty());
    }
    const auto *bus = dialog.findChild<QComboBox *>(QStringLiteral("_cmbBus"));
    QCOMPARE(bus->count(), 3);
    QCOMPARE(bus->itemText(0), QStringLiteral("CAN Bus 1"));
    QCOMPARE(bus->itemText(2), QStringLiteral("CAN Bus 3"));
}

void TestDBCImportDialog::messageRows()
{
    DBCImport dialog(3, m_path);
    const Views v = views(dialog);
    // Sorted by key: standard identifiers first.
    QCOMPARE(columnTexts(v.messages, 0), QStringList({ "0x007", "0x100", "0x123", "0x18FEF1E5" }));
    QCOMPARE(columnTexts(v.messages, 1), QStringList({ "Tiny", "Wide", "EngineData", "Big" }));
    QCOMPARE(columnTexts(v.messages, 2), QStringList({ "1", "48", "8", "64" }));
    QCOMPARE(columnTexts(v.messages, 3), QStringList({ "true", "true", "false", "true" }));
    QCOMPARE(checks(v.messages), QStringLiteral("0000"));
    QVERIFY(v.messages->item(0, 0)->isCheckable());
    // "8" sorts before "48", so DLC is compared as a number, not as text.
    v.messageView->sortByColumn(DBCImport::DlcColumn, Qt::AscendingOrder);
    QCOMPARE(columnTexts(v.messages, 2), QStringList({ "1", "8", "48", "64" }));
    v.messageView->sortByColumn(DBCImport::IdColumn, Qt::DescendingOrder);
    QCOMPARE(columnTexts(v.messages, 0), QStringList({ "0x18FEF1E5", "0x123", "0x100", "0x007" }));
    // No message is current yet, so the signal view is empty.
    QCOMPARE(v.signalModel->rowCount(), 0);
}

void TestDBCImportDialog::signalRows()
{
    DBCImport dialog(3, m_path);
    const Views v = views(dialog);
    // Row 2 is EngineData in the initial key order.
    makeCurrent(dialog, 2);
    QCOMPARE(columnTexts(v.signalModel, 1), QStringList({ "Rpm", "Temp", "Curv" }));
    // Start shows the DBC start bit with its place inside the byte mirrored: 24 becomes 31, 7
    // becomes 0 and 23 becomes 16.
    QCOMPARE(columnTexts(v.signalModel, 2), QStringList({ "31", "0", "16" }));
    QCOMPARE(columnTexts(v.signalModel, 3), QStringList({ "16", "8", "16" }));
    QCOMPARE(columnTexts(v.signalModel, 4), QStringList({ "Little", "Big", "Big" }));
    QCOMPARE(columnTexts(v.signalModel, 5), QStringList({ "Unsigned", "Signed", "Signed" }));
    QCOMPARE(columnTexts(v.signalModel, 6), QStringList({ "0.25", "1", "0.001" }));
    QCOMPARE(columnTexts(v.signalModel, 7), QStringList({ "0", "-40", "0" }));
    // For Curv's 0|0 range, signed 16 bits give -32768 to 32767, and times the factor 0.001 that
    // is -32.768 to 32.767. Ranges that are declared, as for Rpm and Temp, are shown as written.
    QCOMPARE(columnTexts(v.signalModel, 8), QStringList({ "0", "-168", "-32.768" }));
    QCOMPARE(columnTexts(v.signalModel, 9), QStringList({ "16383.75", "87", "32.767" }));
    QCOMPARE(checks(v.signalModel), QStringLiteral("000"));
    v.signalView->sortByColumn(DBCImport::StartColumn, Qt::AscendingOrder);
    QCOMPARE(columnTexts(v.signalModel, 1), QStringList({ "Temp", "Curv", "Rpm" }));
    // Sorting signals left message order alone, so row 3 is still Big with its single signal Lo.
    makeCurrent(dialog, 3);
    QCOMPARE(columnTexts(v.signalModel, 1), QStringList({ "Lo" }));
}

// Checking a message checks all of its signals, in the view and in selection().
void TestDBCImportDialog::messageCheckCascades()
{
    DBCImport dialog(3, m_path);
    const Views v = views(dialog);
    makeCurrent(dialog, 2);
    click(v.messages, 2, true);
    QCOMPARE(checks(v.signalModel), QStringLiteral("111"));
    QVERIFY(dialog.selection().messages().value(0x123).selected);
    // Big is not current, yet its signals are marked for import while the signal view keeps
    // showing EngineData.
    click(v.messages, 3, true);
    QVERIFY(dialog.selection().messages().value(0x98FEF1E5).signalList.first().import);
    QCOMPARE(checks(v.signalModel), QStringLiteral("111"));
    // Unchecking EngineData clears its signals and leaves Big checked.
    click(v.messages, 2, false);
    QCOMPARE(checks(v.signalModel), QStringLiteral("000"));
    QCOMPARE(checks(v.messages), QStringLiteral("0001"));
}

// Checking one signal checks its message but no sibling signals. The message stays checked while
// any of its signals is checked, and is unchecked and deselected with the last one.
void TestDBCImportDialog::signalCheckSelectsMessageOnly()
{
    DBCImport dialog(3, m_path);
    const Views v = views(dialog);
    makeCurrent(dialog, 2);
    click(v.signalModel, 1, true);
    QCOMPARE(checks(v.signalModel), QStringLiteral("010"));
    QCOMPARE(checks(v.messages), QStringLiteral("0010"));
    click(v.signalModel, 0, true);
    click(v.signalModel, 1, false);
    QCOMPARE(checks(v.signalModel), QStringLiteral("100"));
    QCOMPARE(checks(v.messages), QStringLiteral("0010"));
    click(v.signalModel, 0, false);
    QCOMPARE(checks(v.messages), QStringLiteral("0000"));
    QVERIFY(!dialog.selection().messages().value(0x123).selected);
}

// Select All on messages checks every message and the current message's signals. Select None on
// signals unchecks the current message too, giving 1101. Select None on messages clears every
// message and deselects all of them in selection().
void TestDBCImportDialog::selectButtons()
{
    DBCImport dialog(3, m_path);
    const Views v = views(dialog);
    makeCurrent(dialog, 2);
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("_pbSelectAllMsg")), Qt::LeftButton);
    QCOMPARE(checks(v.messages), QStringLiteral("1111"));
    QCOMPARE(checks(v.signalModel), QStringLiteral("111"));
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("_pbSelectNoneSig")), Qt::LeftButton);
    QCOMPARE(checks(v.signalModel), QStringLiteral("000"));
    QCOMPARE(checks(v.messages), QStringLiteral("1101"));
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("_pbSelectAllSig")), Qt::LeftButton);
    QCOMPARE(checks(v.messages), QStringLiteral("1111"));
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("_pbSelectNoneMsg")), Qt::LeftButton);
    QCOMPARE(checks(v.messages), QStringLiteral("0000"));
    QCOMPARE(checks(v.signalModel), QStringLiteral("000"));
    for (const vx::DBCMessage &message : dialog.selection().messages())
        QVERIFY(!message.selected);
}

// A checks every signal of the current message, and Shift+N unchecks them and their message.
void TestDBCImportDialog::keysAandN()
{
    DBCImport dialog(3, m_path);
    const Views v = views(dialog);
    makeCurrent(dialog, 2);
    v.signalView->setCurrentIndex(v.signalModel->index(0, 1));
    QTest::keyClick(v.signalView, Qt::Key_A);
    QCOMPARE(checks(v.signalModel), QStringLiteral("111"));
    QCOMPARE(checks(v.messages), QStringLiteral("0010"));
    QTest::keyClick(v.signalView, Qt::Key_N, Qt::ShiftModifier);
    QCOMPARE(checks(v.signalModel), QStringLiteral("000"));
    QCOMPARE(checks(v.messages), QStringLiteral("0000"));
    // The type-ahead search never saw them.
    QCOMPARE(v.signalView->currentIndex().row(), 0);
    // T still reaches type-ahead search and jumps to Temp.
    QTest::keyClick(v.signalView, Qt::Key_T);
    QCOMPARE(v.signalView->currentIndex().row(), 1);
}

// Checking Rpm logs its computed byte layout. Start 31 with 16 little-endian bits gives offset 3,
// length 2, mask 0xffff, shift 0 and swap true. After both check and uncheck, the spy holds only
// this line.
void TestDBCImportDialog::signalCheckTracesLayout()
{
    DBCImport dialog(3, m_path);
    const Views v = views(dialog);
    makeCurrent(dialog, 2);
    QSignalSpy debug(vx::TraceSink::instance(), &vx::TraceSink::do_debug);
    click(v.signalModel, 0, true);
    click(v.signalModel, 0, false);
    QCOMPARE(vx::test::debugLines(debug),
        QStringList(
            { "vx::DBCImport: Rpm: start 31, 16 bits, little-endian -> offset 3, length 2, mask 0xffff, "
              "shift 0, swap true" }));
}

// With 8 buses, setBus takes 0 to 7 and ignores 8 and -1, keeping the last valid choice.
void TestDBCImportDialog::busChoice()
{
    DBCImport dialog(8, m_path);
    QCOMPARE(dialog.bus(), 0);
    dialog.setBus(7);
    QCOMPARE(dialog.bus(), 7);
    dialog.setBus(8);
    QCOMPARE(dialog.bus(), 7);
    dialog.setBus(-1);
    QCOMPARE(dialog.bus(), 7);
}

// Parsing runs inside the constructor behind a QProgressDialog. The zero-interval timer fires
// during that parse and records each distinct label. It also checks the dialog's 500 x 100 size
// and clicks its only button once the label reports 3 messages.
void TestDBCImportDialog::progressAndCancel()
{
    QStringList labels;
    QTimer watcher;
    watcher.setInterval(0);
    connect(&watcher, &QTimer::timeout, this, [&labels] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *progress = qobject_cast<QProgressDialog *>(widget);
            if (!progress || !progress->isVisible())
                continue;
            if (labels.isEmpty() || labels.last() != progress->labelText())
                labels << progress->labelText();
            QCOMPARE(progress->size(), QSize(500, 100));
            if (progress->labelText().contains(QLatin1String("[3 messages")))
                QTest::mouseClick(progress->findChild<QPushButton *>(), Qt::LeftButton);
        }
    });
    watcher.start();
    // Every line is a progress point here.
    DBCImport dialog(3, m_path, nullptr, -1);
    watcher.stop();
    QVERIFY(dialog.isCancelled());
    QCOMPARE(labels.first(), QStringLiteral("Importing DBC..."));
    QVERIFY2(labels.contains(QStringLiteral("Importing DBC... [1 messages -> 3 signals]")),
        qPrintable(labels.join(u'|')));
    QCOMPARE(labels.last(), QStringLiteral("Importing DBC... [3 messages -> 4 signals]"));
    // A cancelled parse leaves no rows at all rather than the messages read so far.
    QCOMPARE(views(dialog).messages->rowCount(), 0);

    // Without the watcher nothing presses Cancel, so the same file parses fully into all four
    // messages.
    DBCImport whole(3, m_path, nullptr, -1);
    QVERIFY(!whole.isCancelled());
    QCOMPARE(views(whole).messages->rowCount(), 4);
}

// A missing file is not a cancel. It yields empty models and selection, and exactly one "cannot
// read" debug line.
void TestDBCImportDialog::unreadableFileGivesEmptyDialog()
{
    QSignalSpy debug(vx::TraceSink::instance(), &vx::TraceSink::do_debug);
    DBCImport dialog(3, m_dir.filePath(QStringLiteral("missing.dbc")));
    QVERIFY(!dialog.isCancelled());
    QCOMPARE(views(dialog).messages->rowCount(), 0);
    QVERIFY(dialog.selection().messages().isEmpty());
    QCOMPARE(debug.size(), 1);
    QVERIFY(debug.first().first().toString().startsWith(QLatin1String("vx::DBCImport: cannot read ")));
}

// EngineData and Wide are checked, then Temp is unchecked. Import into bus 2 reports Huge as the
// one failure. That leaves two messages, Wide (0x100) first, then EngineData with Rpm and Curv.
// Adding Wide's W, three received signals are counted in all.
void TestDBCImportDialog::importsChecked()
{
    DBCImport dialog(3, m_path);
    const Views v = views(dialog);
    click(v.messages, 2, true);
    click(v.messages, 1, true);
    makeCurrent(dialog, 2);
    click(v.signalModel, 1, false);
    vx::DeviceConfiguration configuration(3);
    QCOMPARE(
        dialog.import(configuration, 2), QStringList({ "Could not import signal Huge from message 0x100" }));
    const QList<vx::RxMessagePtr> &messages = configuration.bus(2)->receiveMessages();
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages.at(0)->id().text(), QStringLiteral("0x100"));
    QCOMPARE(messages.at(1)->signalList().size(), 2);
    QCOMPARE(configuration.rxSignals().size(), 3);
}

// As in the other suite, QTEST_MAIN runs each private slot, and the moc include serves the
// Q_OBJECT class declared in this .cpp.
QTEST_MAIN(TestDBCImportDialog)
#include "tst_dbcimportdialog.moc"
