#pragma once

#include <QDialog>

class QComboBox;

namespace vx {

// The "CAN Bus" dialog that picks one bus; the chosen bus is the combo box's current index.
class BusSelectionDialog : public QDialog
{
    Q_OBJECT
public:
    explicit BusSelectionDialog(int busCount, QWidget *parent = nullptr);
    int bus() const;

private:
    QComboBox *m_bus;
};

} // namespace vx
