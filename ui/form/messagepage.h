#pragma once

#include "config/deviceconfiguration.h"
#include "ui/form/messagewidgetitf.h"

#include <QSplitter>

class QStyledItemDelegate;
class QTreeWidget;
class QTreeWidgetItem;

namespace vx {

class CANIDWidgetItem;
class MsgPreviewWidget;
class NoFocusDelegate;

// What the Receive and Transmit pages share: a horizontal splitter with the message list
// and its preview on the left and the signals on the right; which list is active (edit
// and remove act on a signal only while the signal list is); row colours; the preview
// pane. The pages fill the lists from their own messages.
class MessagePage : public QSplitter, public MessageWidgetItf
{
    Q_OBJECT
public:
    MessagePage(
        const DeviceConfigurationPtr &configuration, int bus, bool transmit, QWidget *parent = nullptr);

    int busIndex() const { return m_busIndex; }
    bool isTransmit() const { return m_transmit; }
    QTreeWidget *messageList() const { return m_messages; }
    QTreeWidget *signalList() const { return m_signals; }
    MsgPreviewWidget *preview() const { return m_preview; }
    bool signalListActive() const { return m_signalListActive; }
    // A signal row is current and the signal list is active.
    bool signalSelected() const;

    void setPreviewVisible(bool visible);
    void showPreview(const QByteArray &bytes, int length);

    // Lists the bus's messages again and keeps the current message current (found by its
    // identifier, which an edit may have changed).
    void reloadMessages();

    bool runMessageEditor(bool existing, CANMessage &definition) override;
    CANMessage messageDefinition() const override;
    bool hasMessage() const override { return currentMessage() != nullptr; }

signals:
    // The current message changed (txRx: the Transmit page).
    void previewMessage(int bus, quint32 id, bool ext, bool txRx);
    // The page changed the configuration on its own (double click, layout view).
    void modified();

protected:
    // Sets the right-hand side (the signal list, alone or with more below it).
    void setSignalSide(QWidget *side);
    // The current message, or null.
    virtual const CANMessage *currentMessage() const = 0;
    // Adds the page's messages to the empty message list.
    virtual void fillMessages() = 0;
    // Makes the message of a row current (none without a row, or for a row that cannot
    // be current) and lists its signals.
    virtual void selectMessage(const QTreeWidgetItem *row) = 0;
    // Colours every message and signal row again.
    virtual void recolour() = 0;

    CANIDWidgetItem *addMessageRow(const CANMessage &message);
    void showMessageRow(QTreeWidgetItem *row, const CANMessage &message);
    CANIDWidgetItem *addSignalRow(const Signal &signal, int index, quint32 frameLength);
    void showSignalRow(QTreeWidgetItem *row, const Signal &signal, quint32 frameLength);
    // The signal row carrying an index, or null.
    QTreeWidgetItem *signalRow(int index) const;
    // Index of the current signal row, or -1.
    int currentSignalIndex() const;
    // Row data 0..n-1 in the order given by the index column after a removal.
    void renumberSignalRows();
    void clearSignals();
    QTreeWidgetItem *messageRow(quint32 raw) const;
    bool busIsFD() const;

    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

    DeviceConfigurationPtr m_configuration;
    BusPtr m_bus;

private:
    void activateMessageList();
    void activateSignalList();
    void onCurrentMessageRowChanged(QTreeWidgetItem *row);

    int m_busIndex;
    bool m_transmit;
    bool m_signalListActive = false;
    QTreeWidget *m_messages;
    QTreeWidget *m_signals;
    MsgPreviewWidget *m_preview;
    QStyledItemDelegate *m_plainDelegate;
    NoFocusDelegate *m_noFocusDelegate;
};

} // namespace vx
