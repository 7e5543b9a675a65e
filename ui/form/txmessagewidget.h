#pragma once

#include "ui/form/messagepage.h"

namespace vx {

// The Transmit page: the bus's transmit messages followed by the frames other buses
// forward onto it (only transmit messages can become current), and the transmit signals
// of the current message. The layout view listens to update, messageRemoved and
// messageSelectionChanged and reports moved signals through refreshSignal.
class TxMessageWidget : public MessagePage
{
    Q_OBJECT
public:
    TxMessageWidget(const DeviceConfigurationPtr &configuration, int bus, QWidget *parent = nullptr);

    const TxMessagePtr &current() const { return m_current; }

    bool addMessage(const CANMessage &definition) override;
    bool editMessage() override;
    bool applyMessage(const CANMessage &definition) override;
    bool removeMessage() override;
    bool addSignal() override;
    bool editSignal() override;
    bool removeSignal() override;
    void refreshMessage() override;

signals:
    // The current message or its signals changed.
    void update();
    void messageRemoved(const TxMessagePtr &msg);
    void messageSelectionChanged(const TxMessagePtr &msg);

public slots:
    // The layout view moved the signal with this index.
    void refreshSignal(int id);

protected:
    const CANMessage *currentMessage() const override { return m_current.data(); }
    void fillMessages() override;
    void selectMessage(const QTreeWidgetItem *row) override;
    void recolour() override;
    void showEvent(QShowEvent *event) override;

private:
    void listSignals();
    QSharedPointer<TXSignal> currentSignal() const;

    TxMessagePtr m_current;
};

} // namespace vx
