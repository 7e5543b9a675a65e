/*
 * Builds one bus's configuration editor as four tabs: receive and transmit message pages, bus
 * settings and statistics. Edits made on the pages and in the settings go out as configModified
 * for this bus. Enter, Insert and Delete typed in a shown message page are caught by the event
 * filter and turned into edit, add and remove actions. The slots act on the current page, and
 * removals are confirmed first. Every tab change turns off the message preview, and live bus
 * statistics run only while the Statistics tab is shown.
 */
#include "ui/configform.h"

#include "app/prompt.h"
#include "ui/form/bussettingswidget.h"
#include "ui/form/configstatwidget.h"
#include "ui/form/messageforwardwidget.h"
#include "ui/form/messagelayoutwidget.h"
#include "ui/form/rxmessagewidget.h"
#include "ui/form/txmessagewidget.h"
#include "ui/previewflag.h"

#include <QKeyEvent>
#include <QTabBar>
#include <QTreeWidget>

namespace vx {

namespace {
// Buses 1 to 3 have the three-level FIFO watermark, the others only on and off.
constexpr int LastThreeLevelWatermarkBus = 2;
} // namespace

ConfigForm::ConfigForm(const DeviceConfigurationPtr &configuration, int bus, QWidget *parent)
    : QTabWidget(parent)
    , m_configuration(configuration)
    , m_busRecord(configuration->bus(bus))
    , m_bus(bus)
    , m_receive(new RxMessageWidget(configuration, bus, this))
    , m_transmit(new TxMessageWidget(configuration, bus, this))
    , m_settings(new BusSettingsWidget(m_busRecord->settings(), this))
    , m_statistics(new ConfigStatWidget(m_busRecord, this))
{
    setObjectName(QStringLiteral("ConfigForm"));
    setTabPosition(QTabWidget::East);
    setDocumentMode(false);
    addTab(m_receive, QStringLiteral("Receive"));
    addTab(m_transmit, QStringLiteral("Transmit"));
    addTab(m_settings, QStringLiteral("Settings"));
    addTab(m_statistics, QStringLiteral("Statistics"));
    // The bus index is 0-based, so index 2 is bus 3, the last bus with three levels.
    if (bus > LastThreeLevelWatermarkBus)
        m_settings->useOnOffWatermark();

    for (MessagePage *page :
        { static_cast<MessagePage *>(m_receive), static_cast<MessagePage *>(m_transmit) }) {
        // Keys reach the lists before the page: a list would take Delete as a search.
        page->installEventFilter(this);
        page->messageList()->installEventFilter(this);
        page->signalList()->installEventFilter(this);
        connect(page, &MessagePage::previewMessage, this, &ConfigForm::previewMessage);
        connect(page, &MessagePage::modified, this, [this] { emit configModified(m_bus); });
    }
    connect(m_settings, &BusSettingsWidget::settingChanged, this, &ConfigForm::onSettingChanged);
    // A settings change is an unsaved change like any other.
    connect(m_settings, &BusSettingsWidget::settingsEdited, this, [this] {
        m_busRecord->setModified();
        emit configModified(m_bus);
    });
    connect(this, &QTabWidget::currentChanged, this, &ConfigForm::onTabChanged);
    // Applies the current global preview setting to both pages.
    applyPreviewVisibility();
}

MessagePage *ConfigForm::currentListPage() const
{
    // Any tab other than Receive maps to the transmit page, so callers must rule out the Settings
    // tab themselves.
    if (currentIndex() == ReceiveTab)
        return m_receive;
    return m_transmit;
}

MessagePage *ConfigForm::shownListPage() const
{
    if (currentIndex() == ReceiveTab)
        return m_receive;
    if (currentIndex() == TransmitTab)
        return m_transmit;
    // Settings and Statistics have no message list, so actions that need a list do nothing there.
    return nullptr;
}

bool ConfigForm::addMessageTo(MessagePage *page)
{
    // Starts from a blank definition. The result is false when runMessageEditor or addMessage
    // returns false.
    CANMessage definition(CANID(), 0);
    if (!page->runMessageEditor(false, definition))
        return false;
    return page->addMessage(definition);
}

bool ConfigForm::editOn(MessagePage *page)
{
    return page->signalSelected() ? page->editSignal() : page->editMessage();
}

bool ConfigForm::removeFrom(MessagePage *page)
{
    // A selected signal is removed before its message would be. Both prompts default to No.
    if (page->signalSelected()) {
        if (ask(Prompt { QStringLiteral("Confirm?"),
                QStringLiteral("Are you sure you want to remove this signal?"), Yes | No,
                PromptIcon::Information, No })
            != Yes)
            return false;
        return page->removeSignal();
    }
    // With no message selected there is nothing to remove, and no prompt appears.
    if (!page->hasMessage())
        return false;
    if (ask(Prompt { QStringLiteral("Confirm?"),
            QStringLiteral("Are you sure you want to remove this message? This will also permanently delete "
                           "all signals."),
            Yes | No, PromptIcon::Information, No })
        != Yes)
        return false;
    return page->removeMessage();
}

void ConfigForm::addMessage()
{
    if (currentIndex() == SettingsTab)
        return;
    if (addMessageTo(currentListPage()))
        emit configModified(m_bus);
}

void ConfigForm::addSignal()
{
    if (currentIndex() == SettingsTab)
        return;
    if (currentListPage()->addSignal())
        emit configModified(m_bus);
}

void ConfigForm::editSelection()
{
    MessagePage *page = shownListPage();
    if (page && editOn(page))
        emit configModified(m_bus);
}

void ConfigForm::removeSelection()
{
    MessagePage *page = shownListPage();
    if (page && removeFrom(page))
        emit configModified(m_bus);
}

void ConfigForm::forwardMessage()
{
    if (currentIndex() != ReceiveTab || !m_receive->current())
        return;
    // The editor is window-modal and parented to the form. The pointer is kept so that
    // msgForwardClosed can ask whether anything changed.
    auto *editor = new MessageForwardWidget(m_configuration, m_receive->current(), m_bus, this);
    editor->setWindowModality(Qt::WindowModal);
    connect(editor, &MessageForwardWidget::closed, this, &ConfigForm::msgForwardClosed);
    m_forwardEditor = editor;
    editor->show();
}

void ConfigForm::msgForwardClosed()
{
    const bool changed = m_forwardEditor && m_forwardEditor->hasChanges();
    // The receive list is reloaded even when nothing changed, and the statistics are always asked
    // to update.
    m_receive->reloadMessages();
    if (changed)
        emit configModified(m_bus);
    emit updateStats();
}

void ConfigForm::showLayout()
{
    if (currentIndex() != TransmitTab || !m_transmit->current())
        return;
    auto *view = new MessageLayoutWidget(m_transmit->current(), this);
    // These connections keep the layout view in step with the transmit page's edits, removals and
    // selection, and let the view ask the page to refresh a signal.
    connect(m_transmit, &TxMessageWidget::update, view, &MessageLayoutWidget::update);
    connect(m_transmit, &TxMessageWidget::messageRemoved, view, &MessageLayoutWidget::messageRemoved);
    connect(m_transmit, &TxMessageWidget::messageSelectionChanged, view,
        &MessageLayoutWidget::messageSelectionChanged);
    connect(view, &MessageLayoutWidget::refreshSignal, m_transmit, &TxMessageWidget::refreshSignal);
    view->show();
}

void ConfigForm::selectTab(int index)
{
    // An out-of-range index is ignored instead of being passed on to setCurrentIndex.
    if (index < 0 || index >= count())
        return;
    setCurrentIndex(index);
}

void ConfigForm::applyPreviewVisibility()
{
    m_receive->setPreviewVisible(messagePreviewEnabled());
    m_transmit->setPreviewVisible(messagePreviewEnabled());
}

void ConfigForm::showPreview(const QByteArray &bytes, int length)
{
    if (MessagePage *page = shownListPage())
        page->showPreview(bytes, length);
}

void ConfigForm::applyBusStats(const QList<BusStatsEntry> &entries)
{
    m_statistics->applyBusStats(entries);
}

void ConfigForm::onTabChanged(int index)
{
    // Every tab change turns the message preview off.
    emit disableMessagePreview();
    if (index != StatisticsTab) {
        emit disableBusStats();
        return;
    }
    // The statistics page is refreshed before live statistics for this bus are switched on.
    m_statistics->refreshStats();
    emit enableBusStats(m_bus);
}

void ConfigForm::onSettingChanged(int set)
{
    emit settingChanged(m_bus, set);
}

bool ConfigForm::handleKey(MessagePage *page, int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (editOn(page))
            emit configModified(m_bus);
        // Each handled key returns true, so the list never sees it, whether or not the action
        // succeeded.
        return true;
    case Qt::Key_Insert:
        // Insert adds a signal when a signal is selected; otherwise it adds a whole message
        // through the editor.
        if (page->signalSelected() ? page->addSignal() : addMessageTo(page)) {
            emit updateStats();
            emit configModified(m_bus);
        }
        return true;
    case Qt::Key_Delete:
        // A No answer is handled too: it changes nothing and reports nothing.
        if (removeFrom(page)) {
            emit configModified(m_bus);
            emit updateStats();
            emit configModified(m_bus);
        }
        return true;
    default:
        return false;
    }
}

bool ConfigForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QTabWidget::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    // The keypad's Enter carries the keypad modifier and counts as unmodified.
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    MessagePage *page = shownListPage();
    // Keys are taken only from the shown page or its children. Keys for other widgets, and keys
    // typed while Settings or Statistics is shown, pass through.
    if (!page || (watched != page && !page->isAncestorOf(qobject_cast<QWidget *>(watched))))
        return false;
    return handleKey(page, key->key());
}

} // namespace vx
