#pragma once

#include <QDialog>

namespace vx {

// "Reconnecting...": shown while the main window waits for a restarting gateway to announce
// itself again. Cancel (or Escape) rejects it; the main window closes it itself once the
// link is up again.
class ReconnectDialog : public QDialog
{
    Q_OBJECT
public:
    ReconnectDialog(quint32 serial, QWidget *parent = nullptr);

    quint32 serial() const { return m_serial; }

private:
    quint32 m_serial;
};

} // namespace vx
