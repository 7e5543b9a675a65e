/*
 * Checks that a DBC import from the main window puts the importable messages on the bus the form
 * shows (index 1) and lists the rest in the report window, whether it starts from the Config menu
 * or from a dropped file. init writes the DBC into a temporary home and creates a ModalScript
 * before the window, so modal dialogs find their queued answers. It then opens a new configuration
 * and clicks the second bus button. The drop test answers the import dialog only after sendEvent
 * has returned, and checks that replacing the configuration before the deferred import stops it.
 */
#include "windowdriver.h"

#include "app/paths.h"
#include "support/netns.h"
#include "support/tempenv.h"
#include "ui/configform.h"
#include "ui/dbc/dbcimport.h"
#include "ui/form/rxmessagewidget.h"
#include "ui/reportwidget.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

#include <memory>

using vx::DBCImport;
using vx::MainWindow;
using vx::test::ModalScript;
using namespace vx::test;

namespace {

// EngineData imports whole, Wide without its 64-bit signal, Tiny not at all (its only
// signal needs 5 bytes).
const QByteArray Dbc = "VERSION \"\"\n\n"
                       "BO_ 291 EngineData: 8 Vector__XXX\n"
                       " SG_ Rpm : 24|16@1+ (0.25,0) [0|16383.75] \"rpm\" X\n"
                       " SG_ Temp : 7|8@0- (1,-40) [-168|87] \"C\" X\n"
                       "BO_ 256 Wide: 48 X\n"
                       " SG_ W : 0|8@1+ (1,0) [0|0] \"\" X\n"
                       " SG_ Huge : 0|64@1+ (1,0) [0|0] \"\" X\n"
                       "BO_ 7 Tiny: 1 X\n"
                       " SG_ Odd : 4|32@1+ (1,0) [0|0] \"\" X\n";

// Returns the first visible ReportWidget among all top-level widgets, or null when none is shown.
vx::ReportWidget *reportWindow()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *report = qobject_cast<vx::ReportWidget *>(top); report && report->isVisible())
            return report;
    }
    return nullptr;
}

QStringList reportLines(const vx::ReportWidget &report)
{
    QStringList lines;
    // Copies the report rows in display order, so comparing the whole list also checks their
    // order.
    const auto *list = report.findChild<QListWidget *>(QStringLiteral("_list"));
    for (int row = 0; row < list->count(); ++row)
        lines << list->item(row)->text();
    return lines;
}

} // namespace

// DBC import from the main window without a gateway: from the Config menu into the bus the
// dialog offers (the one shown), and from a dropped file, which is imported only once the
// drop has returned and only into the configuration it was dropped on.
class TestMainWindowImport : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void importFromTheMenu();
    void importFromADrop_data();
    void importFromADrop();

private:
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<ModalScript> m_script;
    std::unique_ptr<MainWindow> m_window;
    QString m_dbc;
};

void TestMainWindowImport::init()
{
    VX_REQUIRE_NETNS();
    m_home = std::make_unique<TempHome>();
    QString error;
    QVERIFY2(vx::createApplicationFolders(error), qPrintable(error));
    m_dbc = m_home->path() + QStringLiteral("/engine.dbc");
    QFile file(m_dbc);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // write returns the number of bytes written, so the whole DBC must have reached the file.
    QCOMPARE(file.write(Dbc), Dbc.size());
    m_script = std::make_unique<ModalScript>();
    m_window = std::make_unique<MainWindow>(fastTimings());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // A Lumo configuration with bus 2 shown.
    expectNewConfig(*m_script, 0);
    // The answers are queued before the action because its dialog opens inside trigger.
    trigger(*m_window, "actFileNew");
    // busButton2 shows the bus with index 1, the bus both tests expect the import dialog to offer.
    QTest::mouseClick(m_window->findChild<QToolButton *>(QStringLiteral("busButton2")), Qt::LeftButton);
    QVERIFY(m_window->form());
}

void TestMainWindowImport::cleanup()
{
    // A report left open would be found by reportWindow in the next test.
    if (vx::ReportWidget *report = reportWindow())
        report->close();
    // Torn down in reverse order of creation: the window first, then the script it uses, then the
    // home.
    m_window.reset();
    m_script.reset();
    m_home.reset();
}

void TestMainWindowImport::importFromTheMenu()
{
    m_script->file(vx::FileRequest::Open, QStringLiteral("Import DBC"), m_dbc);
    // Rejecting when another bus is offered leaves bus 1 empty, so the count check fails.
    m_script->dialog<DBCImport>(QStringLiteral("DBC Import"), [](DBCImport *dialog) {
        // The shown bus is offered; everything is chosen.
        if (dialog->bus() != 1)
            return int(QDialog::Rejected);
        QTest::mousePress(
            dialog->findChild<QPushButton *>(QStringLiteral("_pbSelectAllMsg")), Qt::LeftButton);
        return int(QDialog::Accepted);
    });
    // trigger opens the file request and the dialog in turn, and each consumes one queued answer.
    trigger(*m_window, "actImportDBC");
    QCOMPARE(m_script->pending(), 0);
    // value(0) gives an empty string when Qt reports no Documents location.
    QCOMPARE(m_script->lastFileRequest().directory,
        QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).value(0));
    QCOMPARE(m_script->lastFileRequest().filter, QStringLiteral("DBC Files (*.dbc)"));

    const QList<vx::RxMessagePtr> &messages = m_window->configuration()->bus(1)->receiveMessages();
    // EngineData keeps Rpm and Temp, and Wide keeps only W, which gives 2 messages and 3 signals.
    // Tiny loses its only signal, so it is not added.
    QCOMPARE(messages.size(), 2);
    // The form shows the bus anew, with the counters.
    QCOMPARE(m_window->form()->busIndex(), 1);
    QCOMPARE(m_window->form()->receivePage()->messageList()->topLevelItemCount(), 2);
    QCOMPARE(labelText(*m_window, "lblRX"), QStringLiteral("RX: 2"));
    QCOMPARE(labelText(*m_window, "lblSignals"), QStringLiteral("Signals: 3"));
    QCOMPARE(labelText(*m_window, "lblModified"), QStringLiteral("Modified"));
    // What could not be imported, in identifier order, in the report window.
    vx::ReportWidget *report = reportWindow();
    QVERIFY(report);
    // Identifier order puts Tiny (7) before Wide (256). Tiny gives two lines: the failed signal,
    // then the empty message.
    QCOMPARE(reportLines(*report),
        QStringList({ "Could not import signal Odd from message 0x007", "Message 0x007 has no signals.",
            "Could not import signal Huge from message 0x100" }));
}

void TestMainWindowImport::importFromADrop_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("replaceFirst");
    QTest::addColumn<bool>("imported");
    // The .txt row has the same content as the DBC, so only the suffix decides whether the drop is
    // accepted.
    QTest::newRow("a DBC file") << "engine.dbc" << false << true;
    QTest::newRow("another file") << "engine.txt" << false << false;
    QTest::newRow("configuration replaced before the import") << "engine.dbc" << true << false;
}

void TestMainWindowImport::importFromADrop()
{
    QFETCH(QString, file);
    QFETCH(bool, replaceFirst);
    QFETCH(bool, imported);
    const QString path = m_home->path() + QLatin1Char('/') + file;
    // engine.dbc already exists from init; any other name is made by copying it.
    QVERIFY(QFile::exists(path) || QFile::copy(m_dbc, path));
    // Kept so the replacement row can check the configuration that received the drop, after it is
    // no longer shown.
    const vx::DeviceConfigurationPtr dropTarget = m_window->configuration();

    // A file manager's drag may carry the URLs alone.
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(path) });
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_window.get(), &enter);
    QVERIFY(enter.isAccepted());

    bool dropReturned = false;
    // No answer is queued in the rows without an import; the seen() check catches a DBC Import
    // dialog that opens anyway.
    if (imported) {
        m_script->dialog<DBCImport>(QStringLiteral("DBC Import"), [&](DBCImport *dialog) {
            // While sendEvent is still running, dropReturned is false, so a dialog opened inside
            // the drop is rejected and no messages are imported.
            if (!dropReturned || dialog->bus() != 1)
                return int(QDialog::Rejected);
            QTest::mousePress(
                dialog->findChild<QPushButton *>(QStringLiteral("_pbSelectAllMsg")), Qt::LeftButton);
            return int(QDialog::Accepted);
        });
    }
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_window.get(), &drop);
    dropReturned = true;
    QCOMPARE(drop.isAccepted(), file.endsWith(QLatin1String(".dbc")));
    if (replaceFirst) {
        // The configuration is replaced after the drop has returned, before the event loop can run
        // the deferred import.
        expectNewConfig(*m_script, 1);
        trigger(*m_window, "actFileNew");
        QVERIFY(m_window->configuration() != dropTarget);
    }
    // QTRY spins the event loop, which is where the deferred import runs.
    QTRY_COMPARE(m_script->pending(), 0);
    // The extra wait gives a late import time to appear in the rows that expect none.
    QTest::qWait(200);
    QCOMPARE(m_script->seen().contains(QStringLiteral("dialog: DBC Import")), imported);
    // In the import row dropTarget is still the shown configuration. In the replacement row
    // neither configuration may hold messages.
    QCOMPARE(dropTarget->bus(1)->receiveMessages().size(), imported ? 2 : 0);
    QCOMPARE(m_window->configuration()->bus(1)->receiveMessages().size(), imported ? 2 : 0);
}

QTEST_MAIN(TestMainWindowImport)
#include "tst_mainwindowimport.moc"
