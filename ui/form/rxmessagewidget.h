#pragma once

#include "ui/form/messagepage.h"

namespace vx {

// The Receive page: the bus's receive messages, the signals of the current one and,
// for a forwarded message, the list of its forwards.
class RxMessageWidget : public MessagePage
{
    Q_OBJECT
public:
    RxMessageWidget(const DeviceConfigurationPtr &configuration, int bus, QWidget *parent = nullptr);

    const RxMessagePtr &current() const { return m_current; }
    QTreeWidget *forwardList() const { return m_forwards; }

    bool addMessage(const CANMessage &definition) override;
    bool editMessage() override;
    bool applyMessage(const CANMessage &definition) override;
    bool removeMessage() override;
    bool addSignal() override;
    bool editSignal() override;
    bool removeSignal() override;
    void refreshMessage() override;

protected:
    const CANMessage *currentMessage() const override { return m_current.data(); }
    void fillMessages() override;
    void selectMessage(const QTreeWidgetItem *row) override;
    void recolour() override;

private:
    void showForwards();
    QSharedPointer<RXSignal> currentSignal() const;

    RxMessagePtr m_current;
    QTreeWidget *m_forwards;
};

} // namespace vx
