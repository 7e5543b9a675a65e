/*
 * Builds and runs the dialog that forwards one receive message to other buses. The constructor
 * lays out the source details, a destination group and a tree of existing forwards, then wires the
 * slots by object name. Choosing a destination bus decides whether the FD box may change and how
 * many identifiers the forward needs. Add and Remove ask the device configuration to change the
 * forwards, take the message it returns as m_message and record the change in m_changed. Closing
 * emits closed and deletes the dialog.
 */
#include "ui/form/messageforwardwidget.h"

#include "app/prompt.h"
#include "config/dlctable.h"
#include "ui/form/forwardrows.h"
#include "ui/form/hexedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vx {

MessageForwardWidget::MessageForwardWidget(
    const DeviceConfigurationPtr &configuration, const RxMessagePtr &message, int bus, QWidget *parent)
    : QDialog(parent)
    , m_configuration(configuration)
    , m_message(message)
    , m_bus(bus)
    , _dstBus(new QComboBox(this))
    , _baseId(new HexEdit(this))
    , _idReq(new QLabel(this))
    , _fd(new QCheckBox(this))
    , _type(new QComboBox(this))
    , _add(new QPushButton(QStringLiteral("Add"), this))
    , _remove(new QPushButton(QStringLiteral("Remove"), this))
    , _fwd(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("MessageForwardWidget"));
    setWindowTitle(QStringLiteral("Forward Message"));
    resize(480, 520);
    // These names must be set before connectSlotsByName at the end, which wires the on__dstBus_,
    // on__add_ and on__remove_ slots by them.
    _dstBus->setObjectName(QStringLiteral("_dstBus"));
    _baseId->setObjectName(QStringLiteral("_baseId"));
    _idReq->setObjectName(QStringLiteral("_idReq"));
    _fd->setObjectName(QStringLiteral("_fd"));
    _type->setObjectName(QStringLiteral("_type"));
    _add->setObjectName(QStringLiteral("_add"));
    _remove->setObjectName(QStringLiteral("_remove"));
    _fwd->setObjectName(QStringLiteral("_fwd"));
    _fwd->setAccessibleName(QStringLiteral("Forwards"));
    _dstBus->setAccessibleName(QStringLiteral("Bus"));
    _type->setAccessibleName(QStringLiteral("Type"));
    _fwd->setHeaderLabels(
        { QStringLiteral("Destination"), QStringLiteral("ID"), QStringLiteral("DLC"), QStringLiteral("FD") });
    _baseId->setDigits(CANID::digits(CANID::Standard));
    _baseId->setValue(0);
    _type->addItems(CANID::typeTexts());
    // Return in the base identifier adds the forward.
    _add->setDefault(true);

    auto *source = new QFormLayout;
    source->addRow(QStringLiteral("ID:"), new QLabel(message->id().text(), this));
    source->addRow(QStringLiteral("Length:"), new QLabel(DLCTable::text(message->dlc()), this));
    auto *group = new QGroupBox(QStringLiteral("Destination"), this);
    auto *destination = new QFormLayout;
    destination->addRow(QStringLiteral("Bus:"), _dstBus);
    destination->addRow(QStringLiteral("Base ID:"), _baseId);
    destination->addRow(QStringLiteral("IDs Required:"), _idReq);
    destination->addRow(QStringLiteral("FD:"), _fd);
    destination->addRow(QStringLiteral("Type:"), _type);
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    actions->addWidget(_add);
    actions->addWidget(_remove);
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->addLayout(destination);
    groupLayout->addLayout(actions);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(source);
    layout->addWidget(group);
    layout->addWidget(_fwd);
    layout->addWidget(buttons);

    // Only enabled buses other than the source are offered. The label counts from 1, while the
    // item data keeps the bus index for the configuration lookups.
    for (const BusPtr &other : configuration->buses()) {
        if (other->index() != bus && other->settings().isEnabled())
            _dstBus->addItem(QStringLiteral("CAN Bus %1").arg(other->index() + 1), other->index());
    }
    // Forwards that already exist are listed per destination bus of the forwarded message.
    if (message->isForward()) {
        const RxForwardMessagePtr forwarded = message.staticCast<RxForwardMessage>();
        for (quint32 d : forwarded->destinationBuses())
            addForwardRows(_fwd, d, forwarded->destination(d), forwarded->dlc());
    }
    // The combo box took its first item before any slot was connected, so the FD box and the IDs
    // Required label are set up here by hand. With no destination they start disabled and empty.
    on__dstBus_currentIndexChanged(_dstBus->currentIndex());
    connect(_type, &QComboBox::currentIndexChanged, this, &MessageForwardWidget::onTypeChanged);
    // Owners learn of the close through closed; because deletion is deferred, they can still read
    // message() and hasChanges() in that handler.
    connect(this, &QDialog::finished, this, [this] {
        emit closed();
        deleteLater();
    });
    QMetaObject::connectSlotsByName(this);
}

void MessageForwardWidget::onTypeChanged(int type)
{
    // An extended base identifier needs all its digits.
    _baseId->setDigits(CANID::digits(type));
}

void MessageForwardWidget::on__dstBus_currentIndexChanged(int index)
{
    _add->setEnabled(index >= 0);
    if (index < 0) {
        _fd->setEnabled(false);
        _idReq->setText(QString());
        return;
    }
    const BusPtr destination = m_configuration->bus(_dstBus->itemData(index).toInt());
    const bool destinationIsFD = destination && destination->settings().isFD();
    _fd->setEnabled(destinationIsFD);
    // Each change of destination starts unchecked, so a choice made for an FD bus does not carry
    // over to another bus.
    _fd->setChecked(false);
    if (m_message->dlc() > DLCTable::ClassicMaxCode && destinationIsFD) {
        // A long frame reaches an FD bus only as one FD frame.
        _fd->setChecked(true);
        _fd->setEnabled(false);
    }
    _idReq->setText(QString::number(m_message->forwardRequirement(destinationIsFD).messageCount));
}

void MessageForwardWidget::on__add_pressed()
{
    if (_dstBus->currentIndex() < 0)
        return;
    const int destination = _dstBus->currentData().toInt();
    // The configuration returns the message as it now stands, or null with its error title and
    // text set for the warning below.
    const RxForwardMessagePtr forwarded = m_configuration->addForward(
        m_bus, m_message, destination, _baseId->value(), _type->currentIndex(), _fd->isChecked());
    if (!forwarded) {
        ask(Prompt { m_configuration->errorTitle(), m_configuration->error(), Ok, PromptIcon::Warning, Ok });
        return;
    }
    // Later adds and removes pass this pointer, the message as the configuration now holds it.
    m_message = forwarded;
    m_changed = true;
    addForwardRows(
        _fwd, quint32(destination), forwarded->destination(quint32(destination)), forwarded->dlc());
}

void MessageForwardWidget::on__remove_pressed()
{
    QTreeWidgetItem *item = _fwd->currentItem();
    // forwardRowBus gives the row's destination bus; a negative result leaves both the tree and
    // the configuration as they are.
    const int destination = forwardRowBus(item);
    if (destination < 0)
        return;
    // A child row stands for its destination's top row, and deleting that row removes the whole
    // group with its children.
    QTreeWidgetItem *top = item->parent() ? item->parent() : item;
    // The configuration is changed only for a destination the message still forwards to; any other
    // row is just taken off the tree.
    if (m_message->isForward()
        && m_message.staticCast<RxForwardMessage>()->hasDestination(quint32(destination))) {
        if (const RxMessagePtr now = m_configuration->removeForward(m_bus, m_message, destination))
            m_message = now;
        m_changed = true;
    }
    delete top;
}

} // namespace vx
