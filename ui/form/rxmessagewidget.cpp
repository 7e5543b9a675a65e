/*
 * Shows the bus's receive messages as rows keyed by the raw identifier stored under Qt::UserRole
 * in column 0, and keeps the message of the chosen row in m_current. Selecting a row looks that
 * identifier up again in the bus's list, then fills the signal rows and, for a forwarded message,
 * the forwards tree below them. Message changes go through the device configuration, and the rows
 * change only when it accepts; signal edits change the signal objects directly and mark the bus
 * modified.
 */
#include "ui/form/rxmessagewidget.h"

#include "app/prompt.h"
#include "ui/form/canidwidgetitem.h"
#include "ui/form/forwardrows.h"
#include "ui/form/signalwidget.h"
#include "ui/modal.h"
#include "ui/reportwidget.h"

#include <QTreeWidget>

namespace vx {

RxMessageWidget::RxMessageWidget(const DeviceConfigurationPtr &configuration, int bus, QWidget *parent)
    : MessagePage(configuration, bus, false, parent)
    , m_forwards(new QTreeWidget)
{
    setObjectName(QStringLiteral("RxMessageWidget"));
    messageList()->setHeaderLabels(
        { QStringLiteral("ID"), QStringLiteral("Length"), QStringLiteral("Type") });
    m_forwards->setObjectName(QStringLiteral("lstForwards"));
    m_forwards->setAccessibleName(QStringLiteral("Forwards"));
    m_forwards->setHeaderLabels(
        { QStringLiteral("Destination"), QStringLiteral("ID"), QStringLiteral("DLC"), QStringLiteral("FD") });
    m_forwards->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_forwards->hide();
    auto *right = new QSplitter(Qt::Vertical, this);
    right->addWidget(signalList());
    right->addWidget(m_forwards);
    setSignalSide(right);
    fillMessages();
}

void RxMessageWidget::fillMessages()
{
    for (const RxMessagePtr &message : m_bus->receiveMessages())
        addMessageRow(*message);
}

void RxMessageWidget::selectMessage(const QTreeWidgetItem *row)
{
    // Cleared first so that a row with no matching message, or no row at all, leaves no current
    // message.
    m_current.reset();
    if (row) {
        const quint32 raw = row->data(0, Qt::UserRole).toUInt();
        for (const RxMessagePtr &message : m_bus->receiveMessages()) {
            if (message->id().raw() == raw) {
                m_current = message;
                break;
            }
        }
    }
    // Runs before the early return so a previous message's forwards are cleared and hidden when
    // nothing is current.
    showForwards();
    if (!m_current)
        return;
    emit previewMessage(busIndex(), m_current->id().id(), m_current->id().isExtended(), false);
    const RxMessage::SignalList &list = m_current->signalList();
    for (int i = 0; i < list.size(); ++i)
        addSignalRow(*list.at(i), i, m_current->payloadLength());
}

void RxMessageWidget::showForwards()
{
    m_forwards->clear();
    // The static cast below relies on every message that reports isForward() being an
    // RxForwardMessage.
    if (!m_current || !m_current->isForward()) {
        m_forwards->hide();
        return;
    }
    const RxForwardMessagePtr forwarded = m_current.staticCast<RxForwardMessage>();
    // One group of rows per destination bus, built from what destination(d) gives for that bus and
    // the message's DLC.
    for (quint32 d : forwarded->destinationBuses())
        addForwardRows(m_forwards, d, forwarded->destination(d), forwarded->dlc());
    m_forwards->show();
}

void RxMessageWidget::recolour()
{
    for (int i = 0; i < messageList()->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = messageList()->topLevelItem(i);
        const quint32 raw = row->data(0, Qt::UserRole).toUInt();
        for (const RxMessagePtr &message : m_bus->receiveMessages()) {
            if (message->id().raw() == raw)
                showMessageRow(row, *message);
        }
    }
    refreshMessage();
}

void RxMessageWidget::refreshMessage()
{
    if (!m_current)
        return;
    if (QTreeWidgetItem *row = messageRow(m_current->id().raw()))
        showMessageRow(row, *m_current);
    const RxMessage::SignalList &list = m_current->signalList();
    for (int i = 0; i < list.size(); ++i) {
        if (QTreeWidgetItem *row = signalRow(i))
            showSignalRow(row, *list.at(i), m_current->payloadLength());
    }
}

bool RxMessageWidget::addMessage(const CANMessage &definition)
{
    // A duplicate identifier is refused with the configuration's own error title and text.
    if (m_configuration->messageExistsOnBus(busIndex(), definition.id())) {
        inform(m_configuration->errorTitle(), m_configuration->error());
        return false;
    }
    const RxMessagePtr message = m_configuration->addReceiveMessage(busIndex(), definition);
    if (!message)
        return false;
    messageList()->setCurrentItem(addMessageRow(*message));
    return true;
}

bool RxMessageWidget::editMessage()
{
    // runMessageEditor with existing true fills this from the current message and the editor; it
    // is applied only after OK.
    CANMessage definition(CANID(), 0);
    if (!runMessageEditor(true, definition))
        return false;
    return applyMessage(definition);
}

bool RxMessageWidget::applyMessage(const CANMessage &definition)
{
    if (!m_current)
        return false;
    QStringList forwardErrors;
    // The configuration may hand back a different object for the edited message, so it replaces
    // m_current; problems with forwards come back in forwardErrors and do not make the edit fail.
    const RxMessagePtr edited
        = m_configuration->editReceiveMessage(busIndex(), m_current, definition, forwardErrors);
    if (!edited) {
        inform(m_configuration->errorTitle(), m_configuration->error());
        return false;
    }
    // The row shows the new identifier, the signals their new full names.
    m_current = edited;
    reloadMessages();
    if (!forwardErrors.isEmpty())
        (new ReportWidget(forwardErrors, window()))->show();
    return true;
}

bool RxMessageWidget::removeMessage()
{
    if (!m_current)
        return false;
    // Kept so the identifier is still at hand to find the row after m_current is reset.
    const RxMessagePtr removed = m_current;
    if (!m_configuration->removeReceiveMessage(busIndex(), removed))
        return false;
    m_current.reset();
    clearSignals();
    delete messageRow(removed->id().raw());
    return true;
}

QSharedPointer<RXSignal> RxMessageWidget::currentSignal() const
{
    const int index = currentSignalIndex();
    if (!m_current || index < 0 || index >= m_current->signalList().size())
        return {};
    return m_current->signalList().at(index);
}

bool RxMessageWidget::addSignal()
{
    if (!m_current)
        return false;
    // No source: the editor runs for a receive signal, with name, mask and every length that fits
    // the message.
    SignalWidget editor(*m_current, {}, nullptr, m_configuration->rxSignals(), this);
    if (execModal(&editor) != QDialog::Accepted)
        return false;
    const auto signal = QSharedPointer<RXSignal>::create();
    // The signal is registered in the configuration's receive signal table, appended and marked
    // assigned before attach receives the bus, the message identifier text and the edited name.
    signal->setLayout(editor.signalLayout());
    m_configuration->addRxSignal(signal);
    m_current->appendSignal(signal);
    signal->setAssigned(true);
    m_bus->setModified();
    signal->attach(busIndex(), m_current->id().text(), editor.name());
    // The new signal is last: with three signals before it, its index is 3.
    const int index = int(m_current->signalList().size()) - 1;
    signalList()->setCurrentItem(addSignalRow(*signal, index, m_current->payloadLength()));
    return true;
}

bool RxMessageWidget::editSignal()
{
    const QSharedPointer<RXSignal> signal = currentSignal();
    if (!signal)
        return false;
    SignalWidget editor(*m_current, {}, signal.data(), m_configuration->rxSignals(), this);
    if (execModal(&editor) != QDialog::Accepted)
        return false;
    signal->setLayout(editor.signalLayout());
    // Unlike a transmit signal, a receive signal takes its name from the editor.
    signal->setName(editor.name());
    m_bus->setModified();
    if (QTreeWidgetItem *row = signalRow(currentSignalIndex()))
        showSignalRow(row, *signal, m_current->payloadLength());
    return true;
}

bool RxMessageWidget::removeSignal()
{
    const QSharedPointer<RXSignal> signal = currentSignal();
    if (!signal)
        return false;
    // Read before removal because it addresses the row to delete; renumberSignalRows then closes
    // the gap in the row numbers.
    const int index = currentSignalIndex();
    m_configuration->removeRxSignal(signal, m_current);
    m_bus->setModified();
    delete signalRow(index);
    renumberSignalRows();
    return true;
}

} // namespace vx
