#pragma once

#include "config/deviceconfiguration.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace vx {

class HexEdit;

// The "Forward Message" editor of one receive message: adds and removes the copies of the
// message on other enabled buses, each from a base identifier on the destination bus. It
// is window-modal and shown without a loop of its own; closing it emits closed.
class MessageForwardWidget : public QDialog
{
    Q_OBJECT
public:
    MessageForwardWidget(const DeviceConfigurationPtr &configuration, const RxMessagePtr &message, int bus,
        QWidget *parent = nullptr);

    // The message as it now stands in its bus (a forwarded one, or plain again).
    const RxMessagePtr &message() const { return m_message; }
    // Whether a forward was added or removed.
    bool hasChanges() const { return m_changed; }

signals:
    void closed();

private slots:
    void on__dstBus_currentIndexChanged(int index);
    void on__add_pressed();
    void on__remove_pressed();

private:
    void onTypeChanged(int type);

    DeviceConfigurationPtr m_configuration;
    RxMessagePtr m_message;
    int m_bus;
    bool m_changed = false;
    QComboBox *_dstBus;
    HexEdit *_baseId;
    QLabel *_idReq;
    QCheckBox *_fd;
    QComboBox *_type;
    QPushButton *_add;
    QPushButton *_remove;
    QTreeWidget *_fwd;
};

} // namespace vx
