/*
 * Implements the shared half of the Receive and Transmit pages: two sorted, read-only lists side
 * by side, the message preview and the editor launch. Each row keeps a key in column 0's UserRole,
 * the raw identifier for messages and the signal index for signals. Lookups and renumbering go by
 * that key rather than by row position, which sorting changes. Focus, presses and selection
 * changes decide which list is active, and the active list is drawn with the plain delegate.
 * Subclasses fill the lists, pick the current message and recolour, and reloadMessages ties these
 * steps together after a change.
 */
#include "ui/form/messagepage.h"

#include "ui/form/canidwidgetitem.h"
#include "ui/form/canmessagewidget.h"
#include "ui/form/msgpreviewwidget.h"
#include "ui/form/nofocusdelegate.h"
#include "ui/modal.h"
#include "ui/previewflag.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace vx {

namespace {

void setUpList(QTreeWidget *list)
{
    // The lists are read-only, select one row at a time and are sorted by column 0; uniform row
    // heights spare Qt from measuring each row.
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSortingEnabled(true);
    list->sortByColumn(0, Qt::AscendingOrder);
    list->setAlternatingRowColors(true);
    list->setExpandsOnDoubleClick(false);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
}

void colourRow(QTreeWidgetItem *row, std::optional<Qt::GlobalColor> colour)
{
    for (int column = 0; column < row->columnCount(); ++column)
        row->setData(column, Qt::ForegroundRole, colour ? QVariant(QColor(*colour)) : QVariant());
}

} // namespace

MessagePage::MessagePage(const DeviceConfigurationPtr &configuration, int bus, bool transmit, QWidget *parent)
    : QSplitter(Qt::Horizontal, parent)
    , m_configuration(configuration)
    , m_bus(configuration->bus(bus))
    , m_busIndex(bus)
    , m_transmit(transmit)
    , m_messages(new QTreeWidget)
    , m_signals(new QTreeWidget)
    , m_preview(new MsgPreviewWidget)
    , m_plainDelegate(new QStyledItemDelegate(this))
    , m_noFocusDelegate(new NoFocusDelegate(this))
{
    m_messages->setObjectName(QStringLiteral("lstMessages"));
    m_messages->setAccessibleName(QStringLiteral("Messages"));
    m_signals->setObjectName(QStringLiteral("lstSignals"));
    m_signals->setAccessibleName(QStringLiteral("Signals"));
    setUpList(m_messages);
    setUpList(m_signals);
    m_signals->setHeaderLabels({ QStringLiteral("Name"), QStringLiteral("Offset"), QStringLiteral("Length"),
        QStringLiteral("Mask"), QStringLiteral("Shift"), QStringLiteral("Swap") });
    m_messages->header()->setDefaultSectionSize(85);
    m_signals->header()->setDefaultSectionSize(70);
    m_signals->header()->resizeSection(0, 220);

    auto *left = new QWidget(this);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(m_messages, 1);
    leftLayout->addWidget(m_preview);
    // The preview starts visible or hidden as the global preview setting says.
    m_preview->setVisible(messagePreviewEnabled());
    addWidget(left);

    m_messages->installEventFilter(this);
    m_signals->installEventFilter(this);
    // A press and a selection change both make their list the active one, so selecting with the
    // keyboard counts as well as a click.
    connect(m_messages, &QTreeWidget::itemPressed, this, &MessagePage::activateMessageList);
    connect(m_messages, &QTreeWidget::itemSelectionChanged, this, &MessagePage::activateMessageList);
    connect(m_signals, &QTreeWidget::itemPressed, this, &MessagePage::activateSignalList);
    connect(m_signals, &QTreeWidget::itemSelectionChanged, this, &MessagePage::activateSignalList);
    // A new current message empties the signal list before the subclass refills it.
    connect(m_messages, &QTreeWidget::currentItemChanged, this,
        [this](QTreeWidgetItem *current) { onCurrentMessageRowChanged(current); });
    connect(m_messages, &QTreeWidget::itemDoubleClicked, this, [this] {
        activateMessageList();
        // modified is emitted only when the editor reports a change.
        if (editMessage())
            emit modified();
    });
    connect(m_signals, &QTreeWidget::itemDoubleClicked, this, [this] {
        activateSignalList();
        if (editSignal())
            emit modified();
    });
    activateMessageList();
}

void MessagePage::setSignalSide(QWidget *side)
{
    addWidget(side);
    setSizes({ 300, 500 });
}

bool MessagePage::signalSelected() const
{
    return m_signalListActive && currentSignalIndex() >= 0;
}

void MessagePage::activateMessageList()
{
    m_signalListActive = false;
    m_messages->setItemDelegate(m_plainDelegate);
    m_signals->setItemDelegate(m_noFocusDelegate);
}

void MessagePage::activateSignalList()
{
    m_signalListActive = true;
    m_signals->setItemDelegate(m_plainDelegate);
    m_messages->setItemDelegate(m_noFocusDelegate);
}

bool MessagePage::eventFilter(QObject *watched, QEvent *event)
{
    // Tabbing into a list makes it the one that edit and remove act on, as a click does.
    if (event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // Focus that comes back with the window or after a popup closes was not the user's choice,
        // so the active list stays as it is.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            if (watched == m_messages)
                activateMessageList();
            else if (watched == m_signals)
                activateSignalList();
        }
    }
    // The filter only watches; the base class decides whether the event goes on.
    return QSplitter::eventFilter(watched, event);
}

void MessagePage::showEvent(QShowEvent *event)
{
    QSplitter::showEvent(event);
    // The bus mode and the DLCs may have changed on another page meanwhile.
    recolour();
}

void MessagePage::onCurrentMessageRowChanged(QTreeWidgetItem *row)
{
    clearSignals();
    selectMessage(row);
}

void MessagePage::reloadMessages()
{
    const QTreeWidgetItem *current = m_messages->currentItem();
    const CANMessage *message = currentMessage();
    const bool keep = message || current;
    // When the row shows no message, the row's stored identifier is used instead. keep stops raw 0
    // from selecting a message with identifier 0 when nothing was current.
    const quint32 raw
        = message ? message->id().raw() : (current ? current->data(0, Qt::UserRole).toUInt() : 0);
    {
        // Blocking keeps clear() and the refill from firing currentItemChanged for rows that are
        // about to vanish.
        const QSignalBlocker blocker(m_messages);
        m_messages->clear();
        fillMessages();
    }
    // setCurrentItem on the rebuilt list fires currentItemChanged, which lists the signals again.
    // Without a match the signal list is cleared and selectMessage gets null.
    QTreeWidgetItem *row = keep ? messageRow(raw) : nullptr;
    if (row)
        m_messages->setCurrentItem(row);
    else
        onCurrentMessageRowChanged(nullptr);
}

QTreeWidgetItem *MessagePage::messageRow(quint32 raw) const
{
    for (int i = 0; i < m_messages->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = m_messages->topLevelItem(i);
        if (row->data(0, Qt::UserRole).toUInt() == raw)
            return row;
    }
    return nullptr;
}

bool MessagePage::busIsFD() const
{
    return m_bus->settings().isFD();
}

CANIDWidgetItem *MessagePage::addMessageRow(const CANMessage &message)
{
    auto *row = new CANIDWidgetItem;
    showMessageRow(row, message);
    m_messages->addTopLevelItem(row);
    return row;
}

void MessagePage::showMessageRow(QTreeWidgetItem *row, const CANMessage &message)
{
    static_cast<CANIDWidgetItem *>(row)->showRow(message, m_messages->columnCount());
    row->setData(0, Qt::UserRole, quint32(message.id().raw()));
    // Red marks a message that is not valid for the bus's classic or FD mode.
    colourRow(row, message.isValidFor(busIsFD()) ? message.color() : Qt::red);
}

CANIDWidgetItem *MessagePage::addSignalRow(const Signal &signal, int index, quint32 frameLength)
{
    auto *row = new CANIDWidgetItem;
    // Stores the signal's index, not its row position, which sorting changes; signalRow and
    // currentSignalIndex read it back.
    row->setData(0, Qt::UserRole, index);
    showSignalRow(row, signal, frameLength);
    m_signals->addTopLevelItem(row);
    return row;
}

void MessagePage::showSignalRow(QTreeWidgetItem *row, const Signal &signal, quint32 frameLength)
{
    static_cast<CANIDWidgetItem *>(row)->showRow(signal, m_signals->columnCount());
    // A signal that does not fit the frame length is shown in red; any other keeps the default
    // colour.
    colourRow(row, signal.fits(frameLength) ? std::nullopt : std::optional<Qt::GlobalColor>(Qt::red));
}

QTreeWidgetItem *MessagePage::signalRow(int index) const
{
    for (int i = 0; i < m_signals->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = m_signals->topLevelItem(i);
        if (row->data(0, Qt::UserRole).toInt() == index)
            return row;
    }
    return nullptr;
}

int MessagePage::currentSignalIndex() const
{
    const QTreeWidgetItem *row = m_signals->currentItem();
    return row ? row->data(0, Qt::UserRole).toInt() : -1;
}

void MessagePage::renumberSignalRows()
{
    QList<QTreeWidgetItem *> rows;
    for (int i = 0; i < m_signals->topLevelItemCount(); ++i)
        rows.append(m_signals->topLevelItem(i));
    // Rows are ordered by old index and then numbered densely: after index 2 is removed from 0 to
    // 4, the indexes 0, 1, 3, 4 become 0, 1, 2, 3.
    std::sort(rows.begin(), rows.end(), [](const QTreeWidgetItem *a, const QTreeWidgetItem *b) {
        return a->data(0, Qt::UserRole).toInt() < b->data(0, Qt::UserRole).toInt();
    });
    for (int i = 0; i < rows.size(); ++i)
        rows.at(i)->setData(0, Qt::UserRole, i);
}

void MessagePage::clearSignals()
{
    // Blocked so that clearing does not fire itemSelectionChanged, which would make the signal
    // list active.
    const QSignalBlocker blocker(m_signals);
    m_signals->clear();
}

void MessagePage::setPreviewVisible(bool visible)
{
    m_preview->setVisible(visible);
}

void MessagePage::showPreview(const QByteArray &bytes, int length)
{
    m_preview->updatePreview(bytes, length);
}

CANMessage MessagePage::messageDefinition() const
{
    const CANMessage *current = currentMessage();
    // Only the identifier, DLC, cycle and FD flag are copied. With no current message the result
    // has a default identifier and DLC 0.
    return current ? CANMessage(current->id(), current->dlc(), current->cycle(), current->fd())
                   : CANMessage(CANID(), 0);
}

bool MessagePage::runMessageEditor(bool existing, CANMessage &definition)
{
    // Editing an existing message needs a current one; a new message is edited from an empty form
    // with no message passed.
    if (existing && !hasMessage())
        return false;
    CANMessageWidget editor(busIsFD(), m_transmit, existing ? currentMessage() : nullptr, this);
    // On cancel, definition is left untouched.
    if (execModal(&editor) != QDialog::Accepted)
        return false;
    definition = editor.message();
    return true;
}

} // namespace vx
