#pragma once

#include "config/canmessage.h"
#include "ops/canframerecord.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace vx {

class CANMessageListView;

// The "CAN Capture" window: the capture view with a filter, and the Receive and Forward
// buttons that turn the selected frame into a receive message (with a forward). The buttons
// work only on a frame that can become a message: a DLC code of 1 to 15.
class CANCaptureDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CANCaptureDialog(QWidget *parent = nullptr);

    CANMessageListView *view() const { return m_view; }
    void beginUpdate();
    void endUpdate();

    // The selected frame; false when no row is selected.
    bool selectedFrame(CANFrameRecord &record) const;
    // The message definition of a frame: identifier and its kind, DLC code, CAN FD when the
    // frame is one.
    static CANMessage messageFor(const CANFrameRecord &record);
    // A receive message needs a DLC code of 1 to 15 (a message without data cannot be saved).
    static bool canBecomeMessage(const CANFrameRecord &record);

signals:
    // The frame and its bus (0-based); sent only for a frame that can become a message.
    void receiveRequested(vx::CANFrameRecord record, int bus);
    void forwardRequested(vx::CANFrameRecord record, int bus);

private:
    void updateButtons();
    void request(bool forward);

    CANMessageListView *m_view;
    QLineEdit *m_filter;
    QPushButton *m_receive;
    QPushButton *m_forward;
};

} // namespace vx

Q_DECLARE_METATYPE(vx::CANFrameRecord)
