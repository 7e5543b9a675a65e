/*
 * Shows the bus's transmit messages followed by frames forwarded in from other buses, all as rows
 * keyed by the raw identifier under Qt::UserRole. Only a transmit message can become m_current, so
 * a forwarded-in row leaves nothing current. Each transmit signal is placed from a receive signal
 * chosen in SelectSignalWidget and laid out in SignalWidget's receive signal mode. Its id is kept
 * equal to its position in the message's list, which signalRow and refreshSignal rely on, and
 * changes emit update or modified for the rest of the form.
 */
#include "ui/form/txmessagewidget.h"

#include "app/prompt.h"
#include "ui/form/canidwidgetitem.h"
#include "ui/form/selectsignalwidget.h"
#include "ui/form/signalwidget.h"
#include "ui/modal.h"

#include <QTreeWidget>

namespace vx {

TxMessageWidget::TxMessageWidget(const DeviceConfigurationPtr &configuration, int bus, QWidget *parent)
    : MessagePage(configuration, bus, true, parent)
{
    setObjectName(QStringLiteral("TxMessageWidget"));
    messageList()->setHeaderLabels(
        { QStringLiteral("ID"), QStringLiteral("Length"), QStringLiteral("Type"), QStringLiteral("Cycle") });
    // A transmit signal's mask is that of its source.
    signalList()->setColumnHidden(3, true);
    setSignalSide(signalList());
    fillMessages();
}

void TxMessageWidget::fillMessages()
{
    for (const TxMessagePtr &message : m_bus->transmitMessages())
        addMessageRow(*message);
    for (const CANMessage &frame : m_bus->forwardedIn())
        addMessageRow(frame);
}

void TxMessageWidget::selectMessage(const QTreeWidgetItem *row)
{
    // Cleared first, so a forwarded-in row, or no row, leaves no current message and emits
    // nothing.
    m_current.reset();
    if (row) {
        const quint32 raw = row->data(0, Qt::UserRole).toUInt();
        for (const TxMessagePtr &message : m_bus->transmitMessages()) {
            if (message->id().raw() == raw) {
                m_current = message;
                break;
            }
        }
    }
    if (!m_current)
        return;
    emit previewMessage(busIndex(), m_current->id().id(), m_current->id().isExtended(), true);
    emit messageSelectionChanged(m_current);
    listSignals();
}

void TxMessageWidget::listSignals()
{
    // Rebuilds every signal row from the message's list; with no current message the list stays
    // empty.
    clearSignals();
    if (!m_current)
        return;
    const TxMessage::SignalList &list = m_current->signalList();
    for (int i = 0; i < list.size(); ++i)
        addSignalRow(*list.at(i), i, m_current->payloadLength());
}

void TxMessageWidget::showEvent(QShowEvent *event)
{
    // Removing a receive signal on the Receive page takes the transmit signals it feeds
    // with it.
    if (m_current) {
        // Read before the rebuild so the same row can be reselected; if that row no longer exists,
        // nothing is selected.
        const int index = currentSignalIndex();
        listSignals();
        if (QTreeWidgetItem *row = signalRow(index)) {
            // Blocked so reselecting emits no selection signals, as if the user had not clicked.
            const QSignalBlocker blocker(signalList());
            signalList()->setCurrentItem(row);
        }
        emit update();
    }
    MessagePage::showEvent(event);
}

void TxMessageWidget::recolour()
{
    for (int i = 0; i < messageList()->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = messageList()->topLevelItem(i);
        const quint32 raw = row->data(0, Qt::UserRole).toUInt();
        for (const TxMessagePtr &message : m_bus->transmitMessages()) {
            if (message->id().raw() == raw)
                showMessageRow(row, *message);
        }
        // Forwarded-in frames share the message list, so their rows are repainted too.
        for (const CANMessage &frame : m_bus->forwardedIn()) {
            if (frame.id().raw() == raw)
                showMessageRow(row, frame);
        }
    }
    refreshMessage();
}

void TxMessageWidget::refreshMessage()
{
    if (!m_current)
        return;
    if (QTreeWidgetItem *row = messageRow(m_current->id().raw()))
        showMessageRow(row, *m_current);
    const TxMessage::SignalList &list = m_current->signalList();
    for (int i = 0; i < list.size(); ++i) {
        if (QTreeWidgetItem *row = signalRow(i))
            showSignalRow(row, *list.at(i), m_current->payloadLength());
    }
}

bool TxMessageWidget::addMessage(const CANMessage &definition)
{
    if (m_configuration->transmitMessageExistsOnBus(busIndex(), definition.id())) {
        inform(m_configuration->errorTitle(), m_configuration->error());
        return false;
    }
    const TxMessagePtr message = m_configuration->addTransmitMessage(busIndex(), definition);
    if (!message)
        return false;
    messageList()->setCurrentItem(addMessageRow(*message));
    return true;
}

bool TxMessageWidget::editMessage()
{
    // runMessageEditor with existing true fills this from the current message and the editor; it
    // is applied only after OK.
    CANMessage definition(CANID(), 0);
    if (!runMessageEditor(true, definition))
        return false;
    return applyMessage(definition);
}

bool TxMessageWidget::applyMessage(const CANMessage &definition)
{
    if (!m_current)
        return false;
    // Unlike the Receive page, the same m_current is kept after the edit; the rows are reloaded,
    // and update lets the rest of the form follow.
    if (!m_configuration->editTransmitMessage(busIndex(), m_current, definition)) {
        inform(m_configuration->errorTitle(), m_configuration->error());
        return false;
    }
    reloadMessages();
    emit update();
    return true;
}

bool TxMessageWidget::removeMessage()
{
    if (!m_current)
        return false;
    const TxMessagePtr removed = m_current;
    // Emitted before the configuration removes the message, so listeners receive it while it is
    // still on the bus.
    emit messageRemoved(removed);
    if (!m_configuration->removeTransmitMessage(busIndex(), removed))
        return false;
    m_current.reset();
    clearSignals();
    delete messageRow(removed->id().raw());
    return true;
}

QSharedPointer<TXSignal> TxMessageWidget::currentSignal() const
{
    const int index = currentSignalIndex();
    if (!m_current || index < 0 || index >= m_current->signalList().size())
        return {};
    return m_current->signalList().at(index);
}

bool TxMessageWidget::addSignal()
{
    if (!m_current)
        return false;
    SelectSignalWidget chooser(m_configuration->rxSignals(), this);
    if (execModal(&chooser) != QDialog::Accepted)
        return false;
    const QSharedPointer<RXSignal> chosen = chooser.selectedSignal();
    if (!chosen)
        return false;
    // A signal needs as many bytes as its length: a 2-byte message cannot carry a 4-byte source.
    if (m_current->payloadLength() < chosen->length()) {
        inform(QStringLiteral("Error"),
            QStringLiteral("The selected signal cannot be sent by this message as the DLC is too short."));
        return false;
    }
    // The chosen source puts the editor in receive signal mode: the source's length, no mask or
    // name, and shifts up to 7.
    SignalWidget editor(*m_current, chosen, nullptr, m_configuration->rxSignals(), this);
    if (execModal(&editor) != QDialog::Accepted)
        return false;
    const auto signal = QSharedPointer<TXSignal>::create();
    signal->setLayout(editor.signalLayout());
    signal->setSource(editor.source());
    // The id is the index the signal will have after appending: with three signals already
    // present, 3.
    signal->setId(int(m_current->signalList().size()));
    m_current->appendSignal(signal);
    m_bus->setModified();
    signalList()->setCurrentItem(addSignalRow(*signal, signal->id(), m_current->payloadLength()));
    emit update();
    return true;
}

bool TxMessageWidget::editSignal()
{
    const QSharedPointer<TXSignal> signal = currentSignal();
    if (!signal)
        return false;
    // The signal's current source opens the editor in receive signal mode; Select... there may
    // replace it, hence setSource below.
    SignalWidget editor(*m_current, signal->source(), signal.data(), m_configuration->rxSignals(), this);
    if (execModal(&editor) != QDialog::Accepted)
        return false;
    signal->setLayout(editor.signalLayout());
    signal->setSource(editor.source());
    m_bus->setModified();
    if (QTreeWidgetItem *row = signalRow(currentSignalIndex()))
        showSignalRow(row, *signal, m_current->payloadLength());
    emit update();
    return true;
}

bool TxMessageWidget::removeSignal()
{
    const QSharedPointer<TXSignal> signal = currentSignal();
    if (!signal)
        return false;
    const int index = currentSignalIndex();
    // Ids are renumbered to positions so signalRow and refreshSignal keep addressing the right
    // signal: removing id 1 of 0, 1, 2 leaves ids 0 and 1.
    m_current->removeSignal(signal);
    TxMessage::SignalList &list = m_current->signalList();
    for (int i = 0; i < list.size(); ++i)
        list.at(i)->setId(i);
    m_bus->setModified();
    delete signalRow(index);
    renumberSignalRows();
    emit update();
    return true;
}

void TxMessageWidget::refreshSignal(int id)
{
    // id is a position in the signal list; out-of-range ids, and calls with no current message,
    // are ignored.
    if (!m_current || id < 0 || id >= m_current->signalList().size())
        return;
    m_bus->setModified();
    if (QTreeWidgetItem *row = signalRow(id))
        showSignalRow(row, *m_current->signalList().at(id), m_current->payloadLength());
    emit modified();
}

} // namespace vx
