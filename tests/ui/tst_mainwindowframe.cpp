/*
 * Qt Test suite that drives the main window with no gateway attached, using menu actions, key and
 * mouse clicks, synthetic drag events and a ModalScript that answers each dialog, message box and
 * file chooser in the order they were queued. init gives every test function a fresh temporary
 * home, application folders, script and shown window; cleanup releases them in reverse order and
 * clears the global message-preview flag. The _data tables fix the menu layout, action texts and
 * shortcuts, command-line open outcomes and trace-window placement. The file tests follow New,
 * Open, Save, Save As and close, and check that cancelling or failing at any step keeps the open
 * configuration and its path.
 */
#include "windowdriver.h"

#include "app/paths.h"
#include "app/version.h"
#include "config/configfile.h"
#include "support/netns.h"
#include "support/tempenv.h"
#include "ui/aboutdialog.h"
#include "ui/configform.h"
#include "ui/logtrace.h"
#include "ui/newconfigdialog.h"
#include "ui/previewflag.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSet>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <memory>

using vx::MainWindow;
using vx::test::ModalScript;
using namespace vx::test;

namespace {

// Collects the bus tool buttons by object name, busButton1 to busButton8, in bus order, and skips
// any name not found. The list's size is therefore the number of buttons made for the current
// configuration: 3 after New with edition 0, 8 after edition 1.
QList<QAbstractButton *> busButtons(const MainWindow &window)
{
    QList<QAbstractButton *> buttons;
    // Eight is the largest bus count any test here expects, so the loop looks no further.
    for (int b = 1; b <= 8; ++b) {
        if (auto *button = window.findChild<QToolButton *>(QStringLiteral("busButton%1").arg(b)))
            buttons << button;
    }
    return buttons;
}

// Builds the expected window title: a fixed text with the carried firmware version inside the
// brackets as major.minor.patch, then 'b' and the build. For version 1.2.3 build 4 the brackets
// hold "1.2.3b4".
QString title(const QString &path = QString())
{
    const vx::FirmwareVersion &fw = vx::CarriedFirmwareVersion;
    const QString base = QStringLiteral("RU VER Ureridi [%1.%2.%3b%4]")
                             .arg(fw.major)
                             .arg(fw.minor)
                             .arg(fw.patch)
                             .arg(fw.build);
    // An empty path means no file is attached yet, as in initialState; otherwise the full path
    // follows " - ".
    return path.isEmpty() ? base : base + QStringLiteral(" - ") + path;
}

// Adds no extension, so callers choose whether the name carries .vxwcfg; saveOpenRoundTrip relies
// on passing "first" without one.
QString configPath(const QString &name)
{
    return vx::configFolder() + QLatin1Char('/') + name;
}

} // namespace

// The main window without a gateway: its frame (menus, actions, shortcuts, tool bars, status
// bar, title), the file commands and what closing a configuration must never lose. The
// window's discovery service sends queries, so this too runs in the private namespace.
class TestMainWindowFrame : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void menus_data();
    void menus();
    void actions_data();
    void actions();
    void shortcutsAreUnique();
    void initialState();
    void toolBars();
    void newOfflineAsksForTheEdition();
    void busButtonsShowTheForm();
    void saveOpenRoundTrip();
    void newChecksItsInputFirst();
    void declinedSaveKeepsTheConfiguration();
    void openFailureKeepsTheConfiguration();
    void openFromTheCommandLine_data();
    void openFromTheCommandLine();
    void saveAsFailureKeepsThePath();
    void closingTheWindowAsks();
    void settingsChangesAreChanges();
    void dragAndDrop();
    void aboutRunsThroughTheSeam();
    void helpTopicsAndF1();
    void messagePreviewFlag();
    void traceWindow();
    void tracePlacement_data();
    void tracePlacement();

private:
    // Each is created again by init for every test function and released by cleanup.
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<ModalScript> m_script;
    std::unique_ptr<MainWindow> m_window;
};

void TestMainWindowFrame::init()
{
    VX_REQUIRE_NETNS();
    // The temporary home is made before the application folders are created, and a failure to
    // create them reports its error text through QVERIFY2.
    m_home = std::make_unique<TempHome>();
    QString error;
    QVERIFY2(vx::createApplicationFolders(error), qPrintable(error));
    m_script = std::make_unique<ModalScript>();
    m_window = std::make_unique<MainWindow>(fastTimings());
    m_window->show();
    // Waits until the window is exposed so that later key and mouse clicks reach a mapped window.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestMainWindowFrame::cleanup()
{
    // Reverse order of creation: the window goes while the script and the home still exist.
    m_window.reset();
    m_script.reset();
    m_home.reset();
    // The preview flag is global state outside the window, so it is reset here; otherwise a test
    // that toggles it would leave it set for the next one.
    vx::setMessagePreviewEnabled(false);
}

void TestMainWindowFrame::menus_data()
{
    // Each entry is the object name of a menu action in menu order, with "-" standing for a
    // separator, the same way menus() renders them.
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("File") << "&File"
                          << QStringList { "actFileNew", "actFileOpen", "actFileSave", "actFileSaveAs",
                                 "actSaveCanCapture" };
    QTest::newRow("Device") << "&Device"
                            << QStringList { "actDeviceConnect", "actDeviceDisconnect", "-",
                                   "actDeviceStats" };
    QTest::newRow("Online") << "&Online"
                            << QStringList { "actCanCapture", "actRetrieveLogging", "actSendConfiguration",
                                   "actEraseConfiguration" };
    QTest::newRow("Config") << "&Config"
                            << QStringList { "actAddMessage", "actAddSignal", "actFwdMessage", "-", "actEdit",
                                   "actRemove", "-", "actLayout", "-", "actImportDBC" };
    QTest::newRow("View") << "&View"
                          << QStringList { "actViewReceive", "actViewTransmit", "actViewSettings",
                                 "actViewStatistics", "actViewMsgPreview", "-", "actViewLogging" };
    QTest::newRow("Help") << "&Help" << QStringList { "actHelpTopics", "-", "actAbout" };
}

void TestMainWindowFrame::menus()
{
    QFETCH(QString, menu);
    QFETCH(QStringList, entries);
    const QList<QAction *> bar = m_window->menuBar()->actions();
    QStringList titles;
    for (QAction *a : bar)
        titles << a->text();
    // Every row also checks the whole menu bar, so a renamed or reordered menu fails every row,
    // not just its own.
    QCOMPARE(titles, QStringList({ "&File", "&Device", "&Online", "&Config", "&View", "&Help" }));
    QMenu *found = nullptr;
    for (QAction *a : bar) {
        if (a->text() == menu)
            found = a->menu();
    }
    // Fails if the row's title is not in the bar at all.
    QVERIFY(found);
    QStringList shown;
    for (QAction *a : found->actions())
        shown << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    QCOMPARE(shown, entries);
}

void TestMainWindowFrame::actions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QKeySequence>("shortcut");
    // An empty sequence, so QCOMPARE in actions() requires the action to have no shortcut at all.
    const QKeySequence none;
    QTest::newRow("actFileNew") << "actFileNew"
                                << "&New" << none;
    QTest::newRow("actFileOpen") << "actFileOpen"
                                 << "&Open" << QKeySequence(Qt::CTRL | Qt::Key_O);
    QTest::newRow("actFileSave") << "actFileSave"
                                 << "&Save" << QKeySequence(Qt::CTRL | Qt::Key_S);
    QTest::newRow("actFileSaveAs") << "actFileSaveAs"
                                   << "Save As..." << none;
    QTest::newRow("actSaveCanCapture") << "actSaveCanCapture"
                                       << "&Save CAN Capture" << none;
    QTest::newRow("actDeviceConnect") << "actDeviceConnect"
                                      << "&Connect" << none;
    QTest::newRow("actDeviceDisconnect") << "actDeviceDisconnect"
                                         << "&Disconnect" << none;
    QTest::newRow("actDeviceStats") << "actDeviceStats"
                                    << "Information" << none;
    QTest::newRow("actCanCapture") << "actCanCapture"
                                   << "CAN &Capture" << none;
    QTest::newRow("actRetrieveLogging") << "actRetrieveLogging"
                                        << "&Retrieve Logging" << none;
    QTest::newRow("actSendConfiguration") << "actSendConfiguration"
                                          << "&Send Configuration" << none;
    QTest::newRow("actEraseConfiguration") << "actEraseConfiguration"
                                           << "&Erase Configuration" << none;
    QTest::newRow("actAddMessage") << "actAddMessage"
                                   << "Add &Message" << QKeySequence(Qt::CTRL | Qt::Key_A);
    QTest::newRow("actAddSignal") << "actAddSignal"
                                  << "Add &Signal" << QKeySequence(Qt::CTRL | Qt::Key_T);
    QTest::newRow("actFwdMessage") << "actFwdMessage"
                                   << "Forward Message" << QKeySequence(Qt::CTRL | Qt::Key_F);
    QTest::newRow("actEdit") << "actEdit"
                             << "Edit" << QKeySequence(Qt::CTRL | Qt::Key_E);
    QTest::newRow("actRemove") << "actRemove"
                               << "Remove" << QKeySequence(Qt::CTRL | Qt::Key_R);
    QTest::newRow("actLayout") << "actLayout"
                               << "Layout" << QKeySequence(Qt::CTRL | Qt::Key_L);
    QTest::newRow("actImportDBC") << "actImportDBC"
                                  << "Import DBC" << none;
    QTest::newRow("actViewReceive") << "actViewReceive"
                                    << "&Receive" << QKeySequence(Qt::ALT | Qt::Key_1);
    QTest::newRow("actViewTransmit") << "actViewTransmit"
                                     << "&Transmit" << QKeySequence(Qt::ALT | Qt::Key_2);
    QTest::newRow("actViewSettings") << "actViewSettings"
                                     << "&Settings" << QKeySequence(Qt::ALT | Qt::Key_3);
    QTest::newRow("actViewStatistics") << "actViewStatistics"
                                       << "St&atistics" << QKeySequence(Qt::ALT | Qt::Key_4);
    QTest::newRow("actViewMsgPreview") << "actViewMsgPreview"
                                       << "&Message Preview" << none;
    QTest::newRow("actViewLogging") << "actViewLogging"
                                    << "&Logging" << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L);
    QTest::newRow("actHelpTopics") << "actHelpTopics"
                                   << "&Topics" << QKeySequence(Qt::Key_F1);
    QTest::newRow("actAbout") << "actAbout"
                              << "&About" << none;
}

void TestMainWindowFrame::actions()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QKeySequence, shortcut);
    QAction *a = action(*m_window, qPrintable(name));
    QVERIFY(a);
    QCOMPARE(a->text(), text);
    QCOMPARE(a->shortcut(), shortcut);
    // Only the message preview action may be checkable; every other listed action must not be.
    QCOMPARE(a->isCheckable(), name == QLatin1String("actViewMsgPreview"));
}

// Walks every QAction child, tool bar actions included, and compares shortcuts by their portable
// text; actions without a shortcut are skipped.
void TestMainWindowFrame::shortcutsAreUnique()
{
    QSet<QString> seen;
    for (QAction *a : m_window->findChildren<QAction *>()) {
        if (a->shortcut().isEmpty())
            continue;
        const QString key = a->shortcut().toString();
        QVERIFY2(!seen.contains(key), qPrintable(key));
        seen.insert(key);
    }
    // 14 is the number of non-empty shortcuts in actions_data (Open, Save, the six Config ones,
    // the four Alt+digit views, Logging and F1). A tool bar copy carrying a shortcut would either
    // repeat a key and fail the contains check or push the count above 14.
    QCOMPARE(seen.size(), 14);
}

// With no configuration open: File, Device and Help are enabled, Online, Config and View are not,
// both tool bars are hidden and there is no central widget.
void TestMainWindowFrame::initialState()
{
    QCOMPARE(m_window->objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(m_window->windowTitle(), title());
    QVERIFY(m_window->testAttribute(Qt::WA_AlwaysShowToolTips));
    QVERIFY(m_window->acceptDrops());
    QVERIFY(!m_window->windowIcon().isNull());
    // The status labels show their texts to screen readers and say what they are.
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("lblConnection"))->accessibleName(), QString());
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("lblConnection"))->accessibleDescription(),
        QStringLiteral("Connection"));
    QCOMPARE(connectionText(*m_window), QStringLiteral("Disconnected."));
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("lblConnection"))->styleSheet(),
        QStringLiteral("background-color: red; color: white;"));
    // The counters and the modified label stay blank until a configuration exists.
    for (const char *label : { "lblSignals", "lblTX", "lblRX", "lblModified" })
        QVERIFY2(labelText(*m_window, label).isEmpty(), label);
    for (QAction *menu : m_window->menuBar()->actions()) {
        // A menu is expected to be enabled exactly when its title is not one of the three
        // configuration menus.
        const bool enabled = menu->text() != QLatin1String("&Online")
            && menu->text() != QLatin1String("&Config") && menu->text() != QLatin1String("&View");
        QCOMPARE(menu->isEnabled(), enabled);
    }
    // Menu-level and action-level states are separate: Information is disabled inside an enabled
    // Device menu, while Logging is enabled inside a disabled View menu, which keeps its shortcut
    // usable.
    QVERIFY(!action(*m_window, "actDeviceStats")->isEnabled());
    QVERIFY(!action(*m_window, "actAddMessage")->isEnabled());
    QVERIFY(action(*m_window, "actViewLogging")->isEnabled());
    QVERIFY(m_window->findChild<QToolBar *>(QStringLiteral("mainToolBar"))->isHidden());
    QVERIFY(m_window->findChild<QToolBar *>(QStringLiteral("busToolBar"))->isHidden());
    QVERIFY(!m_window->centralWidget());
}

void TestMainWindowFrame::toolBars()
{
    auto *main = m_window->findChild<QToolBar *>(QStringLiteral("mainToolBar"));
    QCOMPARE(main->windowTitle(), QStringLiteral("Main"));
    QCOMPARE(m_window->toolBarArea(main), Qt::TopToolBarArea);
    QStringList texts;
    for (QAction *a : main->actions()) {
        texts << a->text();
        QVERIFY(!a->icon().isNull());
        QWidget *button = main->widgetForAction(a);
        // Each tool bar button is named for screen readers with its action's tooltip.
        QCOMPARE(button->accessibleName(), a->toolTip());
        QVERIFY(button->focusPolicy() != Qt::NoFocus || main->isHidden());
    }
    QCOMPARE(texts,
        QStringList({ "Add Message", "Remove Messsage", "Edit Message", "Add Signal", "Forward Message",
            "Send Configuration" }));
    // The tool bar's actions are its own, not the menu's.
    QVERIFY(!main->actions().contains(action(*m_window, "actAddMessage")));
    auto *bus = m_window->findChild<QToolBar *>(QStringLiteral("busToolBar"));
    QCOMPARE(bus->windowTitle(), QStringLiteral("Bus"));
    QCOMPARE(m_window->toolBarArea(bus), Qt::LeftToolBarArea);
    QCOMPARE(bus->orientation(), Qt::Vertical);
    // The bus bar is fixed at the left, vertical, with 32 by 32 icons, and may be floated.
    QCOMPARE(bus->iconSize(), QSize(32, 32));
    QVERIFY(bus->isFloatable());
    // Every button without a text, Qt's own "more" buttons too, is named for screen readers.
    for (QAbstractButton *button : m_window->findChildren<QAbstractButton *>()) {
        if (button->text().isEmpty())
            QVERIFY2(!button->accessibleName().isEmpty(), qPrintable(button->objectName()));
    }
}

void TestMainWindowFrame::newOfflineAsksForTheEdition()
{
    // Edition 0 yields a 3-bus configuration and edition 1 an 8-bus one, as the counts below
    // check.
    expectNewConfig(*m_script, 0);
    trigger(*m_window, "actFileNew");
    QVERIFY(m_window->configuration());
    QCOMPARE(m_window->configuration()->busCount(), 3);
    QCOMPARE(busButtons(*m_window).size(), 3);
    for (int b = 0; b < 3; ++b) {
        QAbstractButton *button = busButtons(*m_window).at(b);
        // Tooltips count from 1 while the loop index counts from 0: button 0 is "Bus 1".
        QCOMPARE(button->toolTip(), QStringLiteral("Bus %1").arg(b + 1));
        QCOMPARE(button->accessibleName(), button->toolTip());
        QVERIFY(button->isCheckable());
        QVERIFY(!button->isChecked());
        QVERIFY(!button->icon().isNull());
    }
    QVERIFY(!m_window->findChild<QToolBar *>(QStringLiteral("mainToolBar"))->isHidden());
    QVERIFY(!m_window->findChild<QToolBar *>(QStringLiteral("busToolBar"))->isHidden());
    QVERIFY(action(*m_window, "actAddMessage")->isEnabled());
    QCOMPARE(labelText(*m_window, "lblModified"), QStringLiteral("Unmodified"));
    QCOMPARE(m_window->windowTitle(), title());
    // No form and no counters until a bus is chosen.
    QVERIFY(!m_window->centralWidget());
    QVERIFY(labelText(*m_window, "lblSignals").isEmpty());

    // No Confirm box is queued for this second New because nothing in the first configuration was
    // modified.
    expectNewConfig(*m_script, 1);
    trigger(*m_window, "actFileNew");
    QCOMPARE(m_window->configuration()->busCount(), 8);
    QCOMPARE(busButtons(*m_window).size(), 8);
}

void TestMainWindowFrame::busButtonsShowTheForm()
{
    expectNewConfig(*m_script, 1);
    trigger(*m_window, "actFileNew");
    // Index 1 is the second button, and the form's bus index is zero-based to match.
    QTest::mouseClick(busButtons(*m_window).at(1), Qt::LeftButton);
    QVERIFY(m_window->form());
    QCOMPARE(m_window->form()->busIndex(), 1);
    QCOMPARE(m_window->centralWidget(), m_window->form());
    // Choosing a bus fills the counters, each starting at 0 for a fresh configuration.
    QCOMPARE(labelText(*m_window, "lblSignals"), QStringLiteral("Signals: 0"));
    QCOMPARE(labelText(*m_window, "lblRX"), QStringLiteral("RX: 0"));
    QCOMPARE(labelText(*m_window, "lblTX"), QStringLiteral("TX: 0"));
    // The tab follows to the next bus; the View menu picks tabs.
    trigger(*m_window, "actViewSettings");
    QCOMPARE(m_window->form()->currentIndex(), int(vx::ConfigForm::SettingsTab));
    // Switching buses keeps the Settings tab chosen before.
    QTest::mouseClick(busButtons(*m_window).at(4), Qt::LeftButton);
    QCOMPARE(m_window->form()->busIndex(), 4);
    QCOMPARE(m_window->form()->currentIndex(), int(vx::ConfigForm::SettingsTab));
    trigger(*m_window, "actViewReceive");
    QCOMPARE(m_window->form()->currentIndex(), int(vx::ConfigForm::ReceiveTab));
}

void TestMainWindowFrame::saveOpenRoundTrip()
{
    expectNewConfig(*m_script, 1);
    trigger(*m_window, "actFileNew");
    const QString first = configPath(QStringLiteral("first"));
    // The chooser answers with a name without extension; the window appends .vxwcfg, as the check
    // below shows.
    m_script->file(vx::FileRequest::Save, QStringLiteral("Save Config"), first);
    trigger(*m_window, "actFileSave");
    QCOMPARE(m_script->lastFileRequest().filter, QStringLiteral("Velantrix GW Config (*.vxwcfg)"));
    // The extension comes with the name the user typed.
    QVERIFY(QFile::exists(first + QStringLiteral(".vxwcfg")));
    QCOMPARE(m_window->windowTitle(), title(first + QStringLiteral(".vxwcfg")));
    // The configuration's name is the file's base name, without folder or extension.
    QCOMPARE(m_window->configuration()->name(), QStringLiteral("first"));

    // A second Save writes to the same file without asking.
    QTest::mouseClick(busButtons(*m_window).at(0), Qt::LeftButton);
    // Emitting the form's signal stands for an edit on bus 0; the window marks itself modified.
    emit m_window->form()->configModified(0);
    QCOMPARE(labelText(*m_window, "lblModified"), QStringLiteral("Modified"));
    trigger(*m_window, "actFileSave");
    QCOMPARE(labelText(*m_window, "lblModified"), QStringLiteral("Unmodified"));

    const QString second = configPath(QStringLiteral("second.vxwcfg"));
    m_script->file(vx::FileRequest::Save, QStringLiteral("Save Config"), second);
    trigger(*m_window, "actFileSaveAs");
    // Save As opens its chooser at the path given at the first save, exactly as typed, without the
    // appended extension.
    QCOMPARE(m_script->lastFileRequest().directory, configPath(QStringLiteral("first")));
    QCOMPARE(m_window->windowTitle(), title(second));

    m_script->file(vx::FileRequest::Open, QStringLiteral("Open Config"), first + QStringLiteral(".vxwcfg"));
    trigger(*m_window, "actFileOpen");
    // Open starts in the configuration folder, not at the last file used.
    QCOMPARE(m_script->lastFileRequest().directory, vx::configFolder());
    QCOMPARE(m_window->windowTitle(), title(first + QStringLiteral(".vxwcfg")));
    // The reopened file keeps its 8 buses and is marked unmodified.
    QCOMPARE(m_window->configuration()->busCount(), 8);
    QCOMPARE(m_window->configuration()->filePath(), first + QStringLiteral(".vxwcfg"));
    QCOMPARE(labelText(*m_window, "lblModified"), QStringLiteral("Unmodified"));
    QCOMPARE(busButtons(*m_window).size(), 8);
}

void TestMainWindowFrame::newChecksItsInputFirst()
{
    expectNewConfig(*m_script, 0);
    trigger(*m_window, "actFileNew");
    const vx::DeviceConfigurationPtr open = m_window->configuration();
    // Marking a bus modified means a completed New would have to ask about saving first.
    open->bus(0)->setModified();
    // The edition chooser is cancelled: nothing is asked about the open configuration.
    m_script->dialog(QStringLiteral("New Config"), [](QDialog *) { return int(QDialog::Rejected); });
    trigger(*m_window, "actFileNew");
    QCOMPARE(m_window->configuration(), open);
    // A file that cannot be opened leaves it open too.
    m_script->file(vx::FileRequest::Open, QStringLiteral("Open Config"), QString());
    trigger(*m_window, "actFileOpen");
    QCOMPARE(m_window->configuration(), open);
}

void TestMainWindowFrame::declinedSaveKeepsTheConfiguration()
{
    expectNewConfig(*m_script, 0);
    trigger(*m_window, "actFileNew");
    const vx::DeviceConfigurationPtr open = m_window->configuration();
    open->bus(2)->setModified();
    // Answers are queued in the order the window asks: the edition first, then the Confirm box,
    // then the Save chooser.
    expectNewConfig(*m_script, 1);
    m_script->box(QStringLiteral("Confirm?"),
        QStringLiteral("Do you wish to save the current open configuration?"), vx::Yes, vx::Yes | vx::No);
    // Yes followed by an empty save answer aborts the New: the same object stays and its 3 buttons
    // remain.
    m_script->file(vx::FileRequest::Save, QStringLiteral("Save Config"), QString());
    trigger(*m_window, "actFileNew");
    QCOMPARE(m_window->configuration(), open);
    QCOMPARE(busButtons(*m_window).size(), 3);

    // Answering No drops it.
    expectNewConfig(*m_script, 1);
    m_script->box(QStringLiteral("Confirm?"),
        QStringLiteral("Do you wish to save the current open configuration?"), vx::No);
    trigger(*m_window, "actFileNew");
    QCOMPARE(m_window->configuration()->busCount(), 8);
}

void TestMainWindowFrame::openFailureKeepsTheConfiguration()
{
    expectNewConfig(*m_script, 0);
    trigger(*m_window, "actFileNew");
    const vx::DeviceConfigurationPtr open = m_window->configuration();
    const QString broken = configPath(QStringLiteral("broken.vxwcfg"));
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The content starts like a configuration but is not one, so opening must fail after the file
    // is read.
    file.write("<vxcangw>not a configuration");
    file.close();
    // Reading the file with ConfigFile first gives the exact error text the window must show, so
    // the test does not repeat the reader's message.
    vx::ConfigFile reader(broken);
    QVERIFY(!reader.read());
    m_script->file(vx::FileRequest::Open, QStringLiteral("Open Config"), broken);
    m_script->box(
        QStringLiteral("Error"), QStringLiteral("Failed to load configuration: %1").arg(reader.error()));
    trigger(*m_window, "actFileOpen");
    QCOMPARE(m_window->configuration(), open);
}

void TestMainWindowFrame::openFromTheCommandLine_data()
{
    QTest::addColumn<QString>("file"); // in the configuration folder
    QTest::addColumn<QByteArray>("content"); // "configuration": a saved Varo configuration; "folder"
    QTest::addColumn<QString>("error"); // the text of the error box; empty: opened

    // "missing" writes nothing, so the file does not exist; "folder" makes a directory under the
    // file's name; both give the same open error.
    QTest::newRow("configuration") << "plant.vxwcfg" << QByteArray("configuration") << QString();
    QTest::newRow("missing") << "missing.vxwcfg" << QByteArray()
                             << "Failed to load configuration: Could not open file for reading.";
    QTest::newRow("folder") << "folder.vxwcfg" << QByteArray("folder")
                            << "Failed to load configuration: Could not open file for reading.";
    QTest::newRow("not a configuration")
        << "other.vxwcfg" << QByteArray("<other/>")
        << "Failed to load configuration: Not a valid VX CAN GW configuration.";
}

// The file given on the command line: opened as File > Open opens the file chosen, with the
// same error box, once the window is on screen.
void TestMainWindowFrame::openFromTheCommandLine()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    const QString path = configPath(file);
    // The content column selects how the path is prepared before the window is built.
    if (content == "configuration") {
        QVERIFY(writeConfiguration(path, vx::DeviceConfigurationPtr::create(8)));
    } else if (content == "folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (!content.isEmpty()) {
        QFile written(path);
        QVERIFY(written.open(QIODevice::WriteOnly));
        written.write(content);
    }

    // Replaces the window from init with one that is not shown yet; assigning destroys the old
    // one.
    m_window = std::make_unique<MainWindow>(fastTimings());
    m_window->openWhenShown(path);
    // Before the window is shown, processing events opens nothing and no modal has appeared: the
    // open waits for the window.
    QCoreApplication::processEvents();
    QVERIFY(!m_window->configuration());
    QVERIFY(m_script->seen().isEmpty());

    bool windowUp = false;
    if (!error.isEmpty()) {
        // The box's callback records whether the window was already visible when the error
        // appeared.
        m_script->box(QStringLiteral("Error"), error, [&] {
            windowUp = m_window->isVisible();
            return int(vx::Ok);
        });
    }
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    if (!error.isEmpty()) {
        // Waits until the queued error box has been answered.
        QTRY_COMPARE(m_script->pending(), 0);
        QVERIFY(windowUp);
        QVERIFY(!m_window->configuration());
        // After a failed open the title stays without a path.
        QCOMPARE(m_window->windowTitle(), title());
        return;
    }
    QTRY_VERIFY(m_window->configuration());
    QCOMPARE(m_window->configuration()->busCount(), 8);
    QCOMPARE(m_window->configuration()->filePath(), path);
    QCOMPARE(m_window->windowTitle(), title(path));
    QCOMPARE(labelText(*m_window, "lblModified"), QStringLiteral("Unmodified"));
    QCOMPARE(busButtons(*m_window).size(), 8);
    // Once only: later paints open nothing again.
    const vx::DeviceConfigurationPtr opened = m_window->configuration();
    // A forced repaint and another round of events must not open the file a second time.
    m_window->repaint();
    QCoreApplication::processEvents();
    QCOMPARE(m_window->configuration(), opened);
}

void TestMainWindowFrame::saveAsFailureKeepsThePath()
{
    expectNewConfig(*m_script, 1);
    trigger(*m_window, "actFileNew");
    const QString good = configPath(QStringLiteral("good.vxwcfg"));
    m_script->file(vx::FileRequest::Save, QStringLiteral("Save Config"), good);
    trigger(*m_window, "actFileSave");
    // The folder does not exist inside the temporary home, so writing there fails.
    const QString bad = m_home->path() + QStringLiteral("/no/such/folder/bad.vxwcfg");
    m_script->file(vx::FileRequest::Save, QStringLiteral("Save Config"), bad);
    m_script->box(QStringLiteral("Error"),
        QStringLiteral("Failed to save configuration: Could not open file for writing."));
    trigger(*m_window, "actFileSaveAs");
    // The failed Save As keeps the path, name and title from the last good save.
    QCOMPARE(m_window->configuration()->filePath(), good);
    QCOMPARE(m_window->configuration()->name(), QStringLiteral("good"));
    QCOMPARE(m_window->windowTitle(), title(good));
}

void TestMainWindowFrame::closingTheWindowAsks()
{
    expectNewConfig(*m_script, 0);
    trigger(*m_window, "actFileNew");
    m_window->configuration()->bus(1)->setModified();
    m_script->box(QStringLiteral("Confirm?"),
        QStringLiteral("Do you wish to save the current open configuration?"), vx::Yes);
    m_script->file(vx::FileRequest::Save, QStringLiteral("Save Config"), QString());
    // Yes followed by an empty save answer cancels closing: close() returns false and the window
    // and its configuration remain.
    QVERIFY(!m_window->close());
    QVERIFY(m_window->isVisible());
    QVERIFY(m_window->configuration());

    m_script->box(QStringLiteral("Confirm?"),
        QStringLiteral("Do you wish to save the current open configuration?"), vx::No);
    // No closes without saving.
    QVERIFY(m_window->close());
}

void TestMainWindowFrame::settingsChangesAreChanges()
{
    expectNewConfig(*m_script, 0);
    trigger(*m_window, "actFileNew");
    QTest::mouseClick(busButtons(*m_window).at(1), Qt::LeftButton);
    QCOMPARE(labelText(*m_window, "lblModified"), QStringLiteral("Unmodified"));
    // The name is set on the bus settings directly and then announced through the form's signal,
    // the way the form reports an edit.
    m_window->configuration()->bus(1)->settings().setName(QStringLiteral("Powertrain"));
    emit m_window->form()->settingChanged(1, vx::BusSettings::Name);
    QCOMPARE(labelText(*m_window, "lblModified"), QStringLiteral("Modified"));
    // The renamed bus's button takes the name as tooltip and accessible name; other buttons keep
    // "Bus n".
    QCOMPARE(busButtons(*m_window).at(1)->toolTip(), QStringLiteral("Powertrain"));
    QCOMPARE(busButtons(*m_window).at(1)->accessibleName(), QStringLiteral("Powertrain"));
    QCOMPARE(busButtons(*m_window).at(0)->toolTip(), QStringLiteral("Bus 1"));
}

void TestMainWindowFrame::dragAndDrop()
{
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(QStringLiteral("/tmp/a.dbc")) });
    data.setText(QStringLiteral("file:///tmp/a.dbc"));
    QDragEnterEvent without(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_window.get(), &without);
    // With no configuration open, a drag carrying URLs is refused.
    QVERIFY(!without.isAccepted());

    expectNewConfig(*m_script, 0);
    trigger(*m_window, "actFileNew");
    QDragEnterEvent with(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_window.get(), &with);
    QVERIFY(with.isAccepted());

    QMimeData textOnly;
    textOnly.setText(QStringLiteral("/tmp/a.dbc"));
    QDragEnterEvent noUrls(QPoint(10, 10), Qt::CopyAction, &textOnly, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_window.get(), &noUrls);
    // Text alone is refused even when it names a file: the mime data must carry URLs.
    QVERIFY(!noUrls.isAccepted());
}

void TestMainWindowFrame::aboutRunsThroughTheSeam()
{
    bool seen = false;
    // The callback receives the About dialog the window opens; seen proves the action went through
    // the script.
    m_script->dialog<vx::AboutDialog>(QStringLiteral("About"), [&](vx::AboutDialog *) {
        seen = true;
        return int(QDialog::Accepted);
    });
    trigger(*m_window, "actAbout");
    QVERIFY(seen);
}

// F1 and Help > Topics open the help beside the program; beside this test there is none, so
// both say so (opening it is the help's own test).
void TestMainWindowFrame::helpTopicsAndF1()
{
    const QString folder = QCoreApplication::applicationDirPath();
    // Both %1 markers are replaced by the same folder, since arg fills every occurrence of the
    // lowest marker.
    const QString missing
        = QStringLiteral("The help could not be shown: %1/vxcangw.chm is missing, and the help pages "
                         "(%1/help/index.html) are missing. Reinstalling the program brings them back.")
              .arg(folder);
    // F1 is a window shortcut, so the window must be active for the key click to reach it.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_script->box(QStringLiteral("Error"), missing);
    QTest::keyClick(m_window.get(), Qt::Key_F1);
    // Checked at once, without waiting: the error box is answered during the key click.
    QCOMPARE(m_script->pending(), 0);
    m_script->box(QStringLiteral("Error"), missing);
    trigger(*m_window, "actHelpTopics");
    QCOMPARE(m_script->pending(), 0);
}

void TestMainWindowFrame::messagePreviewFlag()
{
    expectNewConfig(*m_script, 0);
    trigger(*m_window, "actFileNew");
    // A new configuration starts with the preview flag off; each trigger of the checkable action
    // flips it.
    QVERIFY(!vx::messagePreviewEnabled());
    trigger(*m_window, "actViewMsgPreview");
    QVERIFY(vx::messagePreviewEnabled());
    trigger(*m_window, "actViewMsgPreview");
    QVERIFY(!vx::messagePreviewEnabled());
}

void TestMainWindowFrame::traceWindow()
{
    // The trace window is a single shared instance, hidden at the start.
    vx::LogTrace *trace = vx::LogTrace::instance();
    QVERIFY(trace);
    QVERIFY(!trace->isVisible());
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    // Ctrl+Shift+L is the Logging shortcut; it works without a configuration because the action
    // stays enabled.
    QTest::keyClick(m_window.get(), Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(trace->isVisible());
    // Every text pane in the trace is capped at MaxLines blocks.
    for (QPlainTextEdit *pane : trace->findChildren<QPlainTextEdit *>())
        QCOMPARE(pane->maximumBlockCount(), vx::LogTrace::MaxLines);
}

void TestMainWindowFrame::tracePlacement_data()
{
    QTest::addColumn<QRect>("trace");
    QTest::addColumn<QRect>("main");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("placed");
    const QRect trace(0, 0, 632, 349);
    // x = 0 + 1141 = 1141 and y = 0; 1141 + 632 = 1773 fits in 1920.
    QTest::newRow("beside") << trace << QRect(0, 0, 1141, 640) << QRect(0, 0, 1920, 1080)
                            << QRect(1141, 0, 632, 349);
    // x = 100 + 800 = 900, y stays 50.
    QTest::newRow("beside, where the window is")
        << trace << QRect(100, 50, 800, 600) << QRect(0, 0, 1920, 1080) << QRect(900, 50, 632, 349);
    // 1141 + 632 = 1773 exceeds 1440, so x = 1440 - 632 = 808.
    QTest::newRow("kept on a narrow screen")
        << trace << QRect(0, 0, 1141, 640) << QRect(0, 0, 1440, 900) << QRect(808, 0, 632, 349);
    // x = 600 fits; y = 700 would end at 1049, past 900, so y = 900 - 349 = 551.
    QTest::newRow("kept above the bottom")
        << trace << QRect(0, 700, 600, 300) << QRect(0, 0, 1440, 900) << QRect(600, 551, 632, 349);
    // x = 2720 would end at 3352, past 1920 + 1280 = 3200, so x = 3200 - 632 = 2568.
    QTest::newRow("second screen to the right")
        << trace << QRect(1920, 0, 800, 600) << QRect(1920, 0, 1280, 1024) << QRect(2568, 0, 632, 349);
    // An empty available area applies no limits, leaving the plain beside position.
    QTest::newRow("no screen known") << trace << QRect(0, 0, 1141, 640) << QRect()
                                     << QRect(1141, 0, 632, 349);
}

void TestMainWindowFrame::tracePlacement()
{
    QFETCH(QRect, trace);
    QFETCH(QRect, main);
    QFETCH(QRect, available);
    QFETCH(QRect, placed);
    // placement is a static function, so no window is needed; the rectangle must match exactly.
    QCOMPARE(vx::LogTrace::placement(trace, main, available), placed);
}

// QTEST_MAIN builds the application object and runs every private slot; the moc include supplies
// the Q_OBJECT code for a class declared in this source file.
QTEST_MAIN(TestMainWindowFrame)
#include "tst_mainwindowframe.moc"
