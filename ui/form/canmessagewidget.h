#pragma once

#include "config/canmessage.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QFormLayout;

namespace vx {

class HexEdit;

// The "CAN Message" editor: identifier, type, DLC, cycle time (transmit messages) and the
// CAN FD flag (buses in ISO CANFD mode), for a new message or an existing one. OK refuses
// an identifier out of range for its type and keeps the dialog open.
class CANMessageWidget : public QDialog
{
    Q_OBJECT
public:
    CANMessageWidget(bool fdAllowed, bool transmit, const CANMessage *existing, QWidget *parent = nullptr);

    // The edited definition: identifier and type, DLC code = list index + 1, FD = allowed
    // and checked, cycle = list index.
    CANMessage message() const;

    void accept() override;

private:
    void onTypeChanged(int type);

    bool m_fdAllowed;
    QFormLayout *m_form;
    HexEdit *leID;
    QComboBox *cmbType;
    QComboBox *cmbDLC;
    QComboBox *cmbCycleTime;
    QCheckBox *chkFD;
};

} // namespace vx
