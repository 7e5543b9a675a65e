// The main window's frame: actions, menus, tool bars and status bar, the title, the
// counters, the form of the selected bus with its commands, drag and drop, closing.
#include "ui/mainwindow.h"

#include "app/prompt.h"
#include "app/version.h"
#include "link/discoveryservice.h"
#include "link/firmwarepackage.h"
#include "link/gateway.h"
#include "link/system.h"
#include "link/tcpclient.h"
#include "ops/udpmulticastclient.h"
#include "ui/aboutdialog.h"
#include "ui/configform.h"
#include "ui/configloadwidget.h"
#include "ui/help.h"
#include "ui/logomenubar.h"
#include "ui/logtrace.h"
#include "ui/modal.h"
#include "ui/previewflag.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProgressDialog>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include <utility>

namespace vx {

// Delegates with default Timings.
MainWindow::MainWindow(QWidget *parent)
    : MainWindow(Timings(), parent)
{
}

// Menus and tool bars are built before the status bar and before setConfigurationUiEnabled, which
// touches them. Slots are bound by name last, once every named action exists.
MainWindow::MainWindow(const Timings &timings, QWidget *parent)
    : QMainWindow(parent)
    , m_timings(timings)
{
    setObjectName(QStringLiteral("MainWindow"));
    resize(1141, 640);
    setWindowIcon(QIcon(QStringLiteral(":/img/icon.ico")));
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setAcceptDrops(true);
    setMenuBar(new LogoMenuBar(this));
    // Qt's overflow button for menus that do not fit.
    if (auto *more = menuBar()->findChild<QToolButton *>(QStringLiteral("qt_menubar_ext_button")))
        more->setAccessibleName(QStringLiteral("More menus"));
    buildActions();
    buildToolBars();

    // Builds the trace window now, with this window as its parent, so View > Logging always finds
    // one.
    LogTrace::create(this);

    // Both intervals come from Timings, so another Timings can change how often status and capture
    // refreshes run.
    m_statusTimer.setInterval(m_timings.statusIntervalMs);
    connect(&m_statusTimer, &QTimer::timeout, this, &MainWindow::statusTick);
    m_captureTimer.setInterval(m_timings.captureRefreshMs);
    connect(&m_captureTimer, &QTimer::timeout, this, &MainWindow::captureRefreshTick);

    m_client = new TCPClient(this);
    connect(m_client, &TCPClient::connected, this, &MainWindow::on_clientConnected);
    connect(m_client, &TCPClient::disconnected, this, &MainWindow::on_clientDisconnected);
    connect(m_client, &TCPClient::connectionFailed, this, &MainWindow::on_clientConnectionFailed);
    connect(m_client, &TCPClient::connectionLost, this, &MainWindow::on_clientConnectionLost);

    m_captureReceiver = new UDPMulticastClient(this);
    connect(m_captureReceiver, &UDPMulticastClient::saveFinished, this, &MainWindow::onCaptureSaveFinished);
    connect(m_captureReceiver, &UDPMulticastClient::saveFailed, this, &MainWindow::onCaptureSaveFailed);
    connect(m_captureReceiver, &UDPMulticastClient::progress, this, &MainWindow::onCaptureSaveProgress);

    buildStatusBar();
    // Nothing is loaded at start: the configuration menus and main tool bar are off and the bus
    // bar is hidden until showConfiguration.
    setConfigurationUiEnabled(false);
    m_busToolBar->hide();

    // Button ids are bus indexes (set in showConfiguration), so checkedId is the selected bus, or
    // -1 when none is checked.
    m_busButtons = new QButtonGroup(this);
    m_busButtons->setExclusive(true);
    connect(m_busButtons, &QButtonGroup::buttonClicked, this, &MainWindow::on_busButton_clicked);
    // Binds the on_<objectName>_triggered slots, such as on_actLayout_triggered and the View and
    // Help ones, which are not connected explicitly. Renaming an action's object name breaks its
    // binding.
    QMetaObject::connectSlotsByName(this);
    // An empty path gives the title with product and version only.
    updateTitle(QString());
}

MainWindow::~MainWindow()
{
    // Signals of the connection's last moments must not reach a half-destroyed window.
    m_client->disconnect(this);
    if (m_discovery)
        m_discovery->disconnect(this);
    m_captureReceiver->disconnect(this);
    // Each running activity is cut off from this window too.
    for (const QSharedPointer<IActivity> &activity : std::as_const(m_activities))
        activity->disconnect(this);
    if (m_transferDialog)
        m_transferDialog->disconnect(this);
}

// Creates the action with this window as parent and puts it in the menu; this name hides
// QWidget::addAction, so that one must be called qualified.
QAction *MainWindow::addAction(
    QMenu *menu, const char *objectName, const QString &text, const QKeySequence &shortcut)
{
    auto *action = new QAction(text, this);
    action->setObjectName(QLatin1String(objectName));
    action->setShortcut(shortcut);
    menu->addAction(action);
    return action;
}

// The object names set here matter: slots are bound by them, and setConfigurationUiEnabled
// recognises actViewLogging by name.
void MainWindow::buildActions()
{
    QMenuBar *bar = menuBar();
    m_fileMenu = bar->addMenu(QStringLiteral("&File"));
    m_fileMenu->setObjectName(QStringLiteral("menuFile"));
    addAction(m_fileMenu, "actFileNew", QStringLiteral("&New"));
    addAction(m_fileMenu, "actFileOpen", QStringLiteral("&Open"), QKeySequence(Qt::CTRL | Qt::Key_O));
    addAction(m_fileMenu, "actFileSave", QStringLiteral("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S));
    addAction(m_fileMenu, "actFileSaveAs", QStringLiteral("Save As..."));
    addAction(m_fileMenu, "actSaveCanCapture", QStringLiteral("&Save CAN Capture"));

    m_deviceMenu = bar->addMenu(QStringLiteral("&Device"));
    m_deviceMenu->setObjectName(QStringLiteral("menuDevice"));
    addAction(m_deviceMenu, "actDeviceConnect", QStringLiteral("&Connect"));
    addAction(m_deviceMenu, "actDeviceDisconnect", QStringLiteral("&Disconnect"));
    m_deviceMenu->addSeparator();
    m_actDeviceStats = addAction(m_deviceMenu, "actDeviceStats", QStringLiteral("Information"));

    m_onlineMenu = bar->addMenu(QStringLiteral("&Online"));
    m_onlineMenu->setObjectName(QStringLiteral("menuOnline"));
    addAction(m_onlineMenu, "actCanCapture", QStringLiteral("CAN &Capture"));
    addAction(m_onlineMenu, "actRetrieveLogging", QStringLiteral("&Retrieve Logging"));
    addAction(m_onlineMenu, "actSendConfiguration", QStringLiteral("&Send Configuration"));
    addAction(m_onlineMenu, "actEraseConfiguration", QStringLiteral("&Erase Configuration"));

    m_configMenu = bar->addMenu(QStringLiteral("&Config"));
    m_configMenu->setObjectName(QStringLiteral("menuConfig"));
    // The Config commands use slots not named after their actions, so they are connected
    // explicitly.
    connect(addAction(m_configMenu, "actAddMessage", QStringLiteral("Add &Message"),
                QKeySequence(Qt::CTRL | Qt::Key_A)),
        &QAction::triggered, this, &MainWindow::on_actAddMessage);
    connect(addAction(m_configMenu, "actAddSignal", QStringLiteral("Add &Signal"),
                QKeySequence(Qt::CTRL | Qt::Key_T)),
        &QAction::triggered, this, &MainWindow::on_actAddSignal);
    connect(addAction(m_configMenu, "actFwdMessage", QStringLiteral("Forward Message"),
                QKeySequence(Qt::CTRL | Qt::Key_F)),
        &QAction::triggered, this, &MainWindow::on_actForwardMessage);
    m_configMenu->addSeparator();
    connect(addAction(m_configMenu, "actEdit", QStringLiteral("Edit"), QKeySequence(Qt::CTRL | Qt::Key_E)),
        &QAction::triggered, this, &MainWindow::on_actEdit);
    connect(
        addAction(m_configMenu, "actRemove", QStringLiteral("Remove"), QKeySequence(Qt::CTRL | Qt::Key_R)),
        &QAction::triggered, this, &MainWindow::on_actRemove);
    m_configMenu->addSeparator();
    addAction(m_configMenu, "actLayout", QStringLiteral("Layout"), QKeySequence(Qt::CTRL | Qt::Key_L));
    m_configMenu->addSeparator();
    addAction(m_configMenu, "actImportDBC", QStringLiteral("Import DBC"));

    m_viewMenu = bar->addMenu(QStringLiteral("&View"));
    m_viewMenu->setObjectName(QStringLiteral("menuView"));
    addAction(m_viewMenu, "actViewReceive", QStringLiteral("&Receive"), QKeySequence(Qt::ALT | Qt::Key_1));
    addAction(m_viewMenu, "actViewTransmit", QStringLiteral("&Transmit"), QKeySequence(Qt::ALT | Qt::Key_2));
    addAction(m_viewMenu, "actViewSettings", QStringLiteral("&Settings"), QKeySequence(Qt::ALT | Qt::Key_3));
    addAction(
        m_viewMenu, "actViewStatistics", QStringLiteral("St&atistics"), QKeySequence(Qt::ALT | Qt::Key_4));
    m_actViewMsgPreview = addAction(m_viewMenu, "actViewMsgPreview", QStringLiteral("&Message Preview"));
    m_actViewMsgPreview->setCheckable(true);
    // Starts from the stored preview setting.
    m_actViewMsgPreview->setChecked(messagePreviewEnabled());
    // The trace window: ours, at the end of the View menu. The window carries it too, so
    // that its shortcut works while the View menu is disabled (no configuration open).
    m_viewMenu->addSeparator();
    QWidget::addAction(addAction(m_viewMenu, "actViewLogging", QStringLiteral("&Logging"),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L)));

    m_helpMenu = bar->addMenu(QStringLiteral("&Help"));
    m_helpMenu->setObjectName(QStringLiteral("menuHelp"));
    // F1, where desktops look for a program's help.
    addAction(m_helpMenu, "actHelpTopics", QStringLiteral("&Topics"), QKeySequence(Qt::Key_F1));
    m_helpMenu->addSeparator();
    addAction(m_helpMenu, "actAbout", QStringLiteral("&About"));
}

// The main bar has its own actions, separate from the menu actions, each connected to the same
// slot as its menu command.
void MainWindow::buildToolBars()
{
    m_mainToolBar = new QToolBar(QStringLiteral("Main"), this);
    m_mainToolBar->setObjectName(QStringLiteral("mainToolBar"));
    addToolBar(Qt::TopToolBarArea, m_mainToolBar);
    const struct {
        const char *icon;
        const char *text;
        void (MainWindow::*slot)();
    } tools[] = {
        { ":/img/add.png", "Add Message", &MainWindow::on_actAddMessage },
        { ":/img/remove.png", "Remove Messsage", &MainWindow::on_actRemove },
        { ":/img/edit.png", "Edit Message", &MainWindow::on_actEdit },
        { ":/img/signal.png", "Add Signal", &MainWindow::on_actAddSignal },
        { ":/img/forward.png", "Forward Message", &MainWindow::on_actForwardMessage },
        { ":/img/upload.png", "Send Configuration", &MainWindow::on_actSendConfiguration_triggered },
    };
    for (const auto &tool : tools) {
        QAction *action = m_mainToolBar->addAction(QIcon(QLatin1String(tool.icon)), QLatin1String(tool.text));
        connect(action, &QAction::triggered, this, tool.slot);
        // Icon-only: screen readers and GUI tools find it by its tool tip.
        m_mainToolBar->widgetForAction(action)->setAccessibleName(action->toolTip());
    }

    // Vertical bus bar on the left; showConfiguration fills it with one button per bus.
    m_busToolBar = new QToolBar(QStringLiteral("Bus"), this);
    m_busToolBar->setObjectName(QStringLiteral("busToolBar"));
    m_busToolBar->setOrientation(Qt::Vertical);
    m_busToolBar->setIconSize(QSize(32, 32));
    m_busToolBar->setFloatable(true);
    m_busToolBar->setContentsMargins(0, 0, 0, 0);
    addToolBar(Qt::LeftToolBarArea, m_busToolBar);
    // Qt's own icon-only buttons for what does not fit need a name too.
    for (QToolBar *bar : { m_mainToolBar, m_busToolBar }) {
        if (auto *more = bar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button")))
            more->setAccessibleName(QStringLiteral("More tools"));
    }
}

// Labels are created before setConnectionLabel uses m_connectionLabel.
void MainWindow::buildStatusBar()
{
    // Screen readers read the labels' texts; the description says what each one is.
    auto label = [this](const char *objectName, const QString &description) {
        auto *l = new QLabel(this);
        l->setObjectName(QLatin1String(objectName));
        l->setAccessibleDescription(description);
        return l;
    };
    m_connectionLabel = label("lblConnection", QStringLiteral("Connection"));
    m_signalsLabel = label("lblSignals", QStringLiteral("Signals"));
    m_txLabel = label("lblTX", QStringLiteral("TX"));
    m_rxLabel = label("lblRX", QStringLiteral("RX"));
    m_modifiedLabel = label("lblModified", QStringLiteral("Modified"));
    statusBar()->addWidget(m_connectionLabel);
    statusBar()->addWidget(m_signalsLabel);
    statusBar()->addWidget(m_txLabel);
    statusBar()->addWidget(m_rxLabel);
    // Permanent, so it stays at the right and is not covered by temporary status messages.
    statusBar()->addPermanentWidget(m_modifiedLabel);
    setConnectionLabel(QStringLiteral("Disconnected."), "red");
}

// The colour is a style-sheet colour name; for example "red" gives "background-color: red; color:
// white;".
void MainWindow::setConnectionLabel(const QString &text, const char *colour)
{
    m_connectionLabel->setText(text);
    m_connectionLabel->setStyleSheet(
        QStringLiteral("background-color: %1; color: white;").arg(QLatin1String(colour)));
}

// File, Help and most of the Device menu stay usable either way; only Online, Config, View, Device
// > Information and the main tool bar follow the flag.
void MainWindow::setConfigurationUiEnabled(bool enabled)
{
    m_onlineMenu->menuAction()->setEnabled(enabled);
    m_configMenu->menuAction()->setEnabled(enabled);
    m_viewMenu->menuAction()->setEnabled(enabled);
    // Their shortcuts follow the menus: a disabled menu's command must not run by key.
    for (QMenu *menu : { m_onlineMenu, m_configMenu }) {
        for (QAction *action : menu->actions())
            action->setEnabled(enabled);
    }
    // Logging is skipped so its shortcut works while no configuration is open.
    for (QAction *action : m_viewMenu->actions()) {
        if (action->objectName() != QLatin1String("actViewLogging"))
            action->setEnabled(enabled);
    }
    m_actDeviceStats->setEnabled(enabled);
    m_mainToolBar->setVisible(enabled);
}

void MainWindow::updateTitle(const QString &path)
{
    // The version comes from loading the carried firmware package on each call; the result is
    // "<product> [<version>]", plus " - <path>" when a path is given.
    const QString version = FirmwarePackage::load(QLatin1String(FirmwarePackage::CarriedPath)).versionText();
    const QString title = QStringLiteral("%1 [%2]").arg(QLatin1String(ProductTitle), version);
    setWindowTitle(path.isEmpty() ? title : QStringLiteral("%1 - %2").arg(title, path));
}

void MainWindow::updateCounters()
{
    // Without a configuration every counter is cleared; with no bus selected they are left as they
    // are.
    if (!m_configuration) {
        m_signalsLabel->clear();
        m_rxLabel->clear();
        m_txLabel->clear();
        return;
    }
    const int b = m_busButtons->checkedId();
    if (b < 0)
        return;
    // Signals counts the configuration's receive signals, not those of the selected bus.
    m_signalsLabel->setText(QStringLiteral("Signals: %1").arg(m_configuration->rxSignals().size()));
    const BusPtr bus = m_configuration->bus(b);
    if (!bus) {
        m_rxLabel->clear();
        m_txLabel->clear();
        return;
    }
    m_rxLabel->setText(QStringLiteral("RX: %1").arg(bus->receiveMessages().size()));
    // Counts transmit messages plus frames forwarded onto the bus; for example 3 transmit and 2
    // forwarded give "TX: 5".
    m_txLabel->setText(
        QStringLiteral("TX: %1").arg(bus->transmitMessages().size() + bus->forwardedIn().size()));
}

void MainWindow::updateModified()
{
    if (!m_configuration)
        return;
    m_modifiedLabel->setText(
        m_configuration->isModified() ? QStringLiteral("Modified") : QStringLiteral("Unmodified"));
}

// Drops the form and all bus buttons, then adds one button per bus. After the rebuild no button is
// checked, so no form shows until a bus is clicked.
void MainWindow::showConfiguration()
{
    setConfigurationUiEnabled(true);
    removeForm();
    for (QAbstractButton *button : m_busButtons->buttons()) {
        m_busButtons->removeButton(button);
        delete button;
    }
    if (!m_configuration)
        return;
    for (int b = 0; b < m_configuration->busCount(); ++b) {
        auto *button = new QToolButton(m_busToolBar);
        // Names and icons count from 1: bus 0 gets "busButton1" and ":/img/1.png".
        button->setObjectName(QStringLiteral("busButton%1").arg(b + 1));
        button->setIcon(QIcon(QStringLiteral(":/img/%1.png").arg(b + 1)));
        button->setIconSize(QSize(32, 32));
        button->setCheckable(true);
        button->setContentsMargins(0, 0, 0, 0);
        button->setToolTipDuration(2000);
        m_busButtons->addButton(button, b);
        m_busToolBar->addWidget(button);
        setBusButtonName(b);
    }
    m_busToolBar->show();
}

void MainWindow::setBusButtonName(int bus)
{
    QAbstractButton *button = m_busButtons->button(bus);
    // Does nothing when either the button or the bus record is missing.
    const BusPtr record = m_configuration ? m_configuration->bus(bus) : BusPtr();
    if (!button || !record)
        return;
    // A bus without a name still needs a name for screen readers and the tool tip.
    const QString name = record->settings().name().isEmpty() ? QStringLiteral("Bus %1").arg(bus + 1)
                                                             : record->settings().name();
    button->setToolTip(name);
    button->setAccessibleName(name);
}

// Disconnects first so the old form's signals stop reaching this window. takeCentralWidget keeps
// setCentralWidget from deleting it directly, and deleteLater removes it once control is back in
// the event loop.
void MainWindow::removeForm()
{
    if (!m_form)
        return;
    m_form->disconnect(this);
    takeCentralWidget();
    m_form->deleteLater();
    m_form = nullptr;
}

void MainWindow::showBus(int bus)
{
    // An unknown bus leaves the current form in place.
    if (!m_configuration || !m_configuration->bus(bus))
        return;
    // The previous bus's statistics are switched off before the new form can turn them on for its
    // bus.
    if (m_system)
        m_system->disableBusStats();
    auto *form = new ConfigForm(m_configuration, bus, this);
    form->setObjectName(QStringLiteral("ConfigForm"));
    connect(form, &ConfigForm::previewMessage, this, &MainWindow::previewMessage);
    connect(form, &ConfigForm::disableMessagePreview, this, &MainWindow::disablePreviewMessage);
    connect(form, &ConfigForm::enableBusStats, this, &MainWindow::busStatsEnable);
    connect(form, &ConfigForm::disableBusStats, this, &MainWindow::busStatsDisable);
    connect(form, &ConfigForm::configModified, this, &MainWindow::configModified);
    connect(form, &ConfigForm::updateStats, this, &MainWindow::updateCounters);
    connect(form, &ConfigForm::settingChanged, this, &MainWindow::onBusSettingChanged);
    // Read before removeForm clears m_form, so the new bus opens on the same tab; the first form
    // opens on tab 0.
    const int tab = m_form ? m_form->currentIndex() : 0;
    removeForm();
    m_form = form;
    setCentralWidget(form);
    form->selectTab(tab);
    updateCounters();
}

void MainWindow::on_busButton_clicked()
{
    showBus(m_busButtons->checkedId());
}

void MainWindow::on_actAddMessage()
{
    // Each edit command does nothing without a form, then refreshes the Modified label and the
    // counters it can change.
    if (!m_form)
        return;
    m_form->addMessage();
    updateModified();
    updateCounters();
}

void MainWindow::on_actAddSignal()
{
    if (!m_form)
        return;
    m_form->addSignal();
    updateModified();
    updateCounters();
}

void MainWindow::on_actForwardMessage()
{
    if (!m_form)
        return;
    m_form->forwardMessage();
    updateModified();
    updateCounters();
}

void MainWindow::on_actEdit()
{
    if (!m_form)
        return;
    // An edit changes no counts, so only the Modified label is refreshed.
    m_form->editSelection();
    updateModified();
}

void MainWindow::on_actRemove()
{
    if (!m_form)
        return;
    m_form->removeSelection();
    updateModified();
    updateCounters();
}

void MainWindow::on_actLayout_triggered()
{
    if (m_form)
        m_form->showLayout();
}

void MainWindow::on_actViewReceive_triggered()
{
    if (m_form)
        m_form->selectTab(ConfigForm::ReceiveTab);
}

void MainWindow::on_actViewTransmit_triggered()
{
    if (m_form)
        m_form->selectTab(ConfigForm::TransmitTab);
}

void MainWindow::on_actViewSettings_triggered()
{
    if (m_form)
        m_form->selectTab(ConfigForm::SettingsTab);
}

void MainWindow::on_actViewStatistics_triggered()
{
    if (m_form)
        m_form->selectTab(ConfigForm::StatisticsTab);
}

void MainWindow::on_actViewMsgPreview_triggered(bool checked)
{
    // The setting is stored first; unchecking also stops any preview on the device, and the form
    // then shows or hides its preview part.
    setMessagePreviewEnabled(checked);
    if (!checked && m_system)
        m_system->disablePreview();
    if (m_form)
        m_form->applyPreviewVisibility();
}

void MainWindow::on_actViewLogging_triggered()
{
    // Never null here: the constructor created the window as this window's child.
    LogTrace *trace = LogTrace::instance();
    trace->show();
    trace->raise();
    trace->activateWindow();
}

void MainWindow::on_actHelpTopics_triggered()
{
    openHelp();
}

void MainWindow::on_actAbout_triggered()
{
    AboutDialog about(this);
    execModal(&about);
}

void MainWindow::previewMessage(int bus, quint32 id, bool ext, bool txRx)
{
    // Sent only while a gateway and system exist and previews are on; the bus index is narrowed to
    // quint8.
    if (m_gateway && m_system && messagePreviewEnabled())
        m_system->previewMessage(quint8(bus), id, ext, txRx);
}

void MainWindow::disablePreviewMessage()
{
    if (m_gateway && m_system)
        m_system->disablePreview();
}

void MainWindow::busStatsEnable(int bus)
{
    if (m_gateway && m_system)
        m_system->enableBusStats(quint8(bus));
}

void MainWindow::busStatsDisable()
{
    if (m_gateway && m_system)
        m_system->disableBusStats();
}

void MainWindow::configModified(int bus)
{
    if (!m_configuration)
        return;
    // Marks the bus record as well, then refreshes the label from the configuration's state.
    if (const BusPtr record = m_configuration->bus(bus))
        record->setModified();
    updateModified();
}

bool MainWindow::transferRunning() const
{
    // A transfer dialog that has finished no longer counts.
    if (m_transferDialog && !m_transferDialog->isDone())
        return true;
    // Firmware updates and log unloads run behind the shared progress dialog.
    return !m_progress.isNull();
}

// Creates the discovery service on first use and connects its signals once; later calls return the
// same object.
DiscoveryService *MainWindow::discovery()
{
    if (m_discovery)
        return m_discovery;
    m_discovery = new DiscoveryService(this);
    connect(m_discovery, &DiscoveryService::deviceDiscovered, this, &MainWindow::on_deviceDiscovered);
    connect(m_discovery, &DiscoveryService::deviceExpired, this, &MainWindow::on_deviceExpired);
    return m_discovery;
}

bool MainWindow::event(QEvent *event)
{
    // Discovery opens its sockets and sends its first queries once the window is on screen:
    // the first paint does not wait for the network.
    if (event->type() == QEvent::Paint && !m_discoveryScheduled) {
        m_discoveryScheduled = true;
        QTimer::singleShot(0, this, &MainWindow::discovery);
    }
    // A pending path is opened once: std::exchange empties m_fileToOpen, so later paints do not
    // open it again.
    if (event->type() == QEvent::Paint && !m_fileToOpen.isEmpty()) {
        QTimer::singleShot(
            0, this, [this, path = std::exchange(m_fileToOpen, QString())] { openConfigurationFile(path); });
    }
    return QMainWindow::event(event);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    const QScreen *screen = this->screen();
    // Without a screen the empty area leaves the trace window's placement unclamped.
    LogTrace::place(frameGeometry(), screen ? screen->availableGeometry() : QRect());
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A running transfer is checked first and blocks closing without asking about the
    // configuration; closeConfiguration can also refuse, which keeps the window open.
    if (transferRunning()) {
        event->ignore();
        inform(QStringLiteral("Information"),
            QStringLiteral("A transfer with the device is running. Wait for it to end before closing."));
        return;
    }
    if (!closeConfiguration()) {
        event->ignore();
        return;
    }
    event->accept();
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    // File managers do not all add the path as text: the URLs are what counts.
    if (m_configuration && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (!m_configuration || urls.isEmpty())
        return;
    // Only the first URL is used, and only a name ending exactly in ".dbc" (case-sensitive) is
    // accepted; other drops are ignored.
    const QString path = urls.constFirst().toLocalFile();
    if (!path.endsWith(QLatin1String(".dbc")))
        return;
    event->acceptProposedAction();
    // The import runs modal dialogs: it starts once the drop has returned to the program
    // that dragged the file, and only into the configuration it was dropped on.
    const QWeakPointer<DeviceConfiguration> target = m_configuration;
    QMetaObject::invokeMethod(
        this, [this, path, target] { importDroppedDbc(path, target); }, Qt::QueuedConnection);
}

} // namespace vx
