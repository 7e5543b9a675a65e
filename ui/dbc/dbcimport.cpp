/*
 * The DBC import dialog. The constructor builds two item models with their views, parses the file
 * under an application-modal progress dialog and, unless the user cancelled, fills the message
 * list. m_selection holds the state: ticking a box writes to it, and the show*Checks methods copy
 * its flags back to the boxes while m_syncing is set, so the itemChanged handlers skip those
 * echoes. Choosing a message row makes it current in the selection and rebuilds the signal list
 * from it. Each row keeps its message key or signal index in KeyRole, so sorting the views does
 * not break the link to the selection.
 */
#include "ui/dbc/dbcimport.h"

#include "app/trace.h"
#include "config/dbcimporter.h"
#include "config/dlctable.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

namespace vx {

namespace {

// The values the views sort by; the key of a message row and the position of a signal row in
// its message sit in the first column.
constexpr int SortRole = Qt::UserRole;
// Rows are matched to the selection through KeyRole, never by row number, because sorting moves
// rows.
constexpr int KeyRole = Qt::UserRole + 1;

// Every cell is read-only, and SortRole holds the raw value so numbers sort by value rather than
// as text (9 before 10).
QStandardItem *item(const QString &text, const QVariant &sortValue)
{
    auto *cell = new QStandardItem(text);
    cell->setEditable(false);
    cell->setData(sortValue, SortRole);
    return cell;
}

QStandardItem *numberItem(double value)
{
    // Up to 12 significant digits in 'g' form, so 0.1 prints as 0.1 and 1e20 as 1e+20, while the
    // cell still sorts by the double.
    return item(QString::number(value, 'g', 12), value);
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

Qt::CheckState checkState(bool checked)
{
    return checked ? Qt::Checked : Qt::Unchecked;
}

// Check boxes still toggle with NoEditTriggers, because checking an item is not an edit.
QTreeView *makeView(
    const QString &name, const QString &accessibleName, QStandardItemModel *model, QWidget *parent)
{
    auto *view = new QTreeView(parent);
    view->setObjectName(name);
    view->setAccessibleName(accessibleName);
    view->setModel(model);
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    return view;
}

QPushButton *makeButton(
    const QString &name, const QString &text, const QString &accessibleName, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAccessibleName(accessibleName);
    button->setAutoDefault(false);
    return button;
}

} // namespace

DBCImport::DBCImport(int busCount, const QString &path, QWidget *parent, int progressIntervalMs)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("DBC Import"));
    resize(841, 485);
    buildLayout(busCount);
    // On cancel the list stays empty; the caller reads isCancelled().
    parse(path, progressIntervalMs);
    if (!m_cancelled)
        fillMessages();
}

void DBCImport::parse(const QString &path, int progressIntervalMs)
{
    // A range of 0 to 0 makes the bar a busy indicator without a percentage.
    QProgressDialog progress(
        QStringLiteral("Importing DBC..."), QStringLiteral("Cancel"), 0, 0, parentWidget());
    progress.setObjectName(QStringLiteral("DBCImportProgress"));
    progress.setWindowTitle(QStringLiteral("DBC Import"));
    progress.setWindowModality(Qt::ApplicationModal);
    // Auto close and reset are off, so the dialog stays up until this function returns and the
    // local object is destroyed.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    // A minimum duration of 0 shows the dialog at once instead of after Qt's default delay.
    progress.setMinimumDuration(0);
    progress.resize(500, 100);
    progress.show();
    DBCParser parser;
    // The parser calls this at progressIntervalMs; processEvents lets Cancel be clicked, and
    // returning false after Cancel is what the parser later reports as isCancelled().
    parser.setProgress(
        [&progress](int messageLines, int signalLines) {
            QApplication::processEvents();
            if (progress.wasCanceled())
                return false;
            progress.setLabelText(QStringLiteral("Importing DBC... [%1 messages -> %2 signals]")
                                      .arg(messageLines)
                                      .arg(signalLines));
            return true;
        },
        progressIntervalMs);
    // Only a failure that was not a cancel is logged; either way m_selection is left as it was.
    if (!parser.parseFile(path)) {
        m_cancelled = parser.isCancelled();
        if (!m_cancelled)
            traceLog(1, QStringLiteral("vx::DBCImport: cannot read %1: %2").arg(path, parser.error()));
        return;
    }
    // The parsed messages move out of the parser into the selection.
    m_selection = DBCSelection(parser.takeMessages());
}

void DBCImport::buildLayout(int busCount)
{
    // Both models sort by SortRole, so a header click orders by the stored raw values.
    m_messageModel = new QStandardItemModel(0, MessageColumnCount, this);
    m_messageModel->setHorizontalHeaderLabels(
        { QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("DLC"), QStringLiteral("FD") });
    m_messageModel->setSortRole(SortRole);
    m_signalModel = new QStandardItemModel(0, SignalColumnCount, this);
    m_signalModel->setHorizontalHeaderLabels({ QStringLiteral("Import?"), QStringLiteral("Name"),
        QStringLiteral("Start"), QStringLiteral("Length"), QStringLiteral("Endian"), QStringLiteral("Signed"),
        QStringLiteral("Factor"), QStringLiteral("Offset"), QStringLiteral("Min"), QStringLiteral("Max") });
    m_signalModel->setSortRole(SortRole);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setChildrenCollapsible(false);

    auto *left = new QWidget(splitter);
    m_messages = makeView(QStringLiteral("_lstMessages"), QStringLiteral("Messages"), m_messageModel, left);
    m_messages->setColumnWidth(IdColumn, 110);
    m_messages->setColumnWidth(NameColumn, 180);
    m_messages->setColumnWidth(DlcColumn, 45);
    // Messages start sorted by ID ascending, and the ID cell sorts by the message key.
    m_messages->header()->setSortIndicator(IdColumn, Qt::AscendingOrder);
    m_messages->setSortingEnabled(true);
    auto *leftButtons = new QHBoxLayout;
    leftButtons->addWidget(makeButton(QStringLiteral("_pbSelectAllMsg"), QStringLiteral("Select All"),
        QStringLiteral("Select all messages"), left));
    leftButtons->addWidget(makeButton(QStringLiteral("_pbSelectNoneMsg"), QStringLiteral("Select None"),
        QStringLiteral("Select no messages"), left));
    leftButtons->addStretch();
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    auto *messagesLabel = new QLabel(QStringLiteral("Messages"), left);
    messagesLabel->setBuddy(m_messages);
    leftLayout->addWidget(messagesLabel);
    leftLayout->addWidget(m_messages);
    leftLayout->addLayout(leftButtons);

    auto *right = new QWidget(splitter);
    m_signals = makeView(QStringLiteral("_lstChannels"), QStringLiteral("Signals"), m_signalModel, right);
    m_signals->setAlternatingRowColors(true);
    m_signals->setColumnWidth(ImportColumn, 65);
    m_signals->setColumnWidth(StartColumn, 45);
    m_signals->setColumnWidth(LengthColumn, 45);
    m_signals->setColumnWidth(EndianColumn, 70);
    m_signals->setColumnWidth(MinColumn, 45);
    m_signals->setColumnWidth(MaxColumn, 45);
    // No sort column at first: the signals stay in file order until the user sorts.
    m_signals->header()->setSortIndicator(-1, Qt::AscendingOrder);
    m_signals->setSortingEnabled(true);
    // The filter catches the A and N keys of the signal list; see eventFilter.
    m_signals->installEventFilter(this);
    auto *rightButtons = new QHBoxLayout;
    rightButtons->addWidget(makeButton(QStringLiteral("_pbSelectAllSig"), QStringLiteral("Select All"),
        QStringLiteral("Select all signals"), right));
    rightButtons->addWidget(makeButton(QStringLiteral("_pbSelectNoneSig"), QStringLiteral("Select None"),
        QStringLiteral("Select no signals"), right));
    rightButtons->addStretch();
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto *signalsLabel = new QLabel(QStringLiteral("Signals"), right);
    signalsLabel->setBuddy(m_signals);
    rightLayout->addWidget(signalsLabel);
    rightLayout->addWidget(m_signals);
    rightLayout->addLayout(rightButtons);
    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setSizes({ 380, 460 });

    m_bus = new QComboBox(this);
    m_bus->setObjectName(QStringLiteral("_cmbBus"));
    m_bus->setAccessibleName(QStringLiteral("CAN Bus"));
    for (int i = 1; i <= busCount; ++i)
        m_bus->addItem(QStringLiteral("CAN Bus %1").arg(i));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_bus);
    bottom->addStretch();
    bottom->addWidget(buttons);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addLayout(bottom);

    connect(m_messageModel, &QStandardItemModel::itemChanged, this, &DBCImport::onMessageModelItemChanged);
    connect(m_signalModel, &QStandardItemModel::itemChanged, this, &DBCImport::onChannelModelItemChanged);
    // The signal list follows the current row, not the selection.
    connect(m_messages->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        &DBCImport::onMessageSelectionChanged);
    // Binds the on__pb..._pressed slots to the buttons by object name, so the buttons must keep
    // their names and must exist before this call.
    QMetaObject::connectSlotsByName(this);
}

void DBCImport::fillMessages()
{
    // m_syncing stays true for the whole fill and is restored on return, so new rows and their
    // check states are not read as user changes.
    const QScopedValueRollback<bool> syncing(m_syncing, true);
    for (const DBCMessage &message : m_selection.messages()) {
        // The ID cell sorts by the message key and also carries it in KeyRole.
        QStandardItem *id = item(message.id.text(), qulonglong(message.key()));
        id->setCheckable(true);
        id->setCheckState(checkState(message.selected));
        id->setData(qulonglong(message.key()), KeyRole);
        // The DLC column shows the payload length in bytes from DLCTable, not the code itself.
        const quint32 bytes = DLCTable::payloadLength(message.dlc);
        m_messageModel->appendRow({ id, item(message.name, message.name), item(QString::number(bytes), bytes),
            item(boolText(message.fd), message.fd) });
    }
    // Appended rows are not sorted by the view, so the list is sorted again by the header's
    // current column and order.
    m_messages->sortByColumn(
        m_messages->header()->sortIndicatorSection(), m_messages->header()->sortIndicatorOrder());
}

void DBCImport::setBus(int index)
{
    // Out-of-range indices, -1 included, leave the current bus unchanged.
    if (index >= 0 && index < m_bus->count())
        m_bus->setCurrentIndex(index);
}

int DBCImport::bus() const
{
    // -1 when busCount was 0 and the combo box is empty.
    return m_bus->currentIndex();
}

QStringList DBCImport::import(DeviceConfiguration &configuration, int bus) const
{
    // What is imported comes from the selection's flags alone, not from the views.
    return importDBCMessages(m_selection.messages(), configuration, bus);
}

QStandardItem *DBCImport::messageItem(quint32 key) const
{
    // A linear search by KeyRole, because sorting makes row order unrelated to keys.
    for (int row = 0; row < m_messageModel->rowCount(); ++row) {
        QStandardItem *id = m_messageModel->item(row, IdColumn);
        if (id->data(KeyRole).toULongLong() == key)
            return id;
    }
    return nullptr;
}

void DBCImport::rebuildSignals()
{
    const QScopedValueRollback<bool> syncing(m_syncing, true);
    // All rows go first; with no current message the list stays empty.
    m_signalModel->removeRows(0, m_signalModel->rowCount());
    const DBCMessage *message = m_selection.currentMessage();
    if (!message)
        return;
    for (int index = 0; index < message->signalList.size(); ++index) {
        const DBCSignal &signal = message->signalList.at(index);
        // The Import cell has no text, and its sort value and KeyRole are both the signal's
        // position in signalList, so sorting by Import restores file order.
        QStandardItem *import = item(QString(), index);
        import->setCheckable(true);
        import->setCheckState(checkState(signal.import));
        import->setData(index, KeyRole);
        m_signalModel->appendRow({ import, item(signal.name, signal.name), numberItem(signal.start),
            numberItem(signal.length),
            item(signal.littleEndian ? QStringLiteral("Little") : QStringLiteral("Big"), signal.littleEndian),
            item(signal.isSigned ? QStringLiteral("Signed") : QStringLiteral("Unsigned"), signal.isSigned),
            numberItem(signal.factor), numberItem(signal.offset), numberItem(signal.minimum),
            numberItem(signal.maximum) });
    }
    // -1 means the user has not sorted the signals yet: they stay in file order.
    const int column = m_signals->header()->sortIndicatorSection();
    if (column >= 0)
        m_signals->sortByColumn(column, m_signals->header()->sortIndicatorOrder());
}

void DBCImport::showMessageChecks()
{
    const QScopedValueRollback<bool> syncing(m_syncing, true);
    for (int row = 0; row < m_messageModel->rowCount(); ++row) {
        QStandardItem *id = m_messageModel->item(row, IdColumn);
        // Each row's key is looked up in the selection; a row whose key is missing keeps its box.
        const auto entry = m_selection.messages().constFind(quint32(id->data(KeyRole).toULongLong()));
        // Only boxes that differ are written, so unchanged rows raise no itemChanged.
        if (entry != m_selection.messages().cend() && id->checkState() != checkState(entry->selected))
            id->setCheckState(checkState(entry->selected));
    }
}

void DBCImport::showSignalChecks()
{
    const QScopedValueRollback<bool> syncing(m_syncing, true);
    const DBCMessage *message = m_selection.currentMessage();
    if (!message)
        return;
    for (int row = 0; row < m_signalModel->rowCount(); ++row) {
        QStandardItem *import = m_signalModel->item(row, ImportColumn);
        // The signal index comes from KeyRole, not the row, because the list may be sorted.
        const int index = import->data(KeyRole).toInt();
        const Qt::CheckState state = checkState(message->signalList.at(index).import);
        if (import->checkState() != state)
            import->setCheckState(state);
    }
}

void DBCImport::on__pbSelectAllMsg_pressed()
{
    // Both lists are redrawn from the selection after the bulk change, whichever flags it touched.
    m_selection.setAllMessages(true);
    showMessageChecks();
    showSignalChecks();
}

void DBCImport::on__pbSelectNoneMsg_pressed()
{
    m_selection.setAllMessages(false);
    showMessageChecks();
    showSignalChecks();
}

void DBCImport::on__pbSelectAllSig_pressed()
{
    m_selection.setAllSignals(true);
    showMessageChecks();
    showSignalChecks();
}

void DBCImport::on__pbSelectNoneSig_pressed()
{
    m_selection.setAllSignals(false);
    showMessageChecks();
    showSignalChecks();
}

void DBCImport::onChannelModelItemChanged(QStandardItem *item)
{
    // Skips echoes written while syncing, and changes to columns other than Import, since
    // itemChanged also fires for text and data.
    if (m_syncing || item->column() != ImportColumn)
        return;
    const int index = item->data(KeyRole).toInt();
    const bool checked = item->checkState() == Qt::Checked;
    m_selection.setSignalChecked(index, checked);
    const DBCMessage *message = m_selection.currentMessage();
    // A newly checked signal's layout description goes to the trace at level 1.
    if (checked && message)
        traceLog(1, QStringLiteral("vx::DBCImport: ") + message->signalList.at(index).layoutDescription());
    // After a signal change the message boxes are redrawn from the selection; the signal boxes are
    // not, as the clicked box already shows its state.
    showMessageChecks();
}

void DBCImport::onMessageModelItemChanged(QStandardItem *item)
{
    if (m_syncing || item->column() != IdColumn)
        return;
    const quint32 key = quint32(item->data(KeyRole).toULongLong());
    m_selection.setMessageChecked(key, item->checkState() == Qt::Checked);
    // Signal boxes are redrawn only when the toggled message is the one whose signals are listed.
    if (m_selection.current() == key)
        showSignalChecks();
}

void DBCImport::onMessageSelectionChanged()
{
    const QModelIndex current = m_messages->currentIndex();
    // With no valid current row the current message and the signal list stay as they are.
    if (!current.isValid())
        return;
    // The key comes from the ID cell of the current row, whichever column was clicked.
    const QStandardItem *id = m_messageModel->item(current.row(), IdColumn);
    m_selection.setCurrent(quint32(id->data(KeyRole).toULongLong()));
    rebuildSignals();
}

bool DBCImport::eventFilter(QObject *watched, QEvent *event)
{
    // A and N pick all or no signals; taken before the view's type-ahead search sees them.
    if (watched == m_signals && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Shift alone is allowed, so capital A and N work; with Ctrl, Alt or Meta the key reaches
        // the view, so Ctrl+A keeps its usual meaning.
        const bool plain = (key->modifiers() & ~Qt::ShiftModifier) == Qt::NoModifier;
        if (plain && (key->key() == Qt::Key_A || key->key() == Qt::Key_N)) {
            if (key->key() == Qt::Key_A)
                on__pbSelectAllSig_pressed();
            else
                on__pbSelectNoneSig_pressed();
            // Returning true consumes the key, so the view's type-ahead never sees it.
            return true;
        }
    }
    // Other keys and other watched objects get the default handling.
    return QDialog::eventFilter(watched, event);
}

} // namespace vx
