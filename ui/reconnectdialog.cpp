/*
 * Builds the frameless, application-modal Reconnecting dialog. A boxed frame holds a centred label
 * with the device serial and a centred Cancel button that rejects the dialog.
 */
#include "ui/reconnectdialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vx {

ReconnectDialog::ReconnectDialog(quint32 serial, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_serial(serial)
{
    setObjectName(QStringLiteral("ReconnectDialog"));
    setWindowTitle(QStringLiteral("Reconnecting..."));
    // Application-modal: input to every other window of the program is blocked while the reconnect
    // is awaited.
    setWindowModality(Qt::ApplicationModal);
    resize(443, 83);
    // Frameless: its own edge tells it apart from the window under it.
    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frmReconnect"));
    frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    auto *info = new QLabel(QStringLiteral("Reconnecting to device %1").arg(serial), frame);
    info->setObjectName(QStringLiteral("lblInfo"));
    info->setAlignment(Qt::AlignCenter);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), frame);
    cancel->setObjectName(QStringLiteral("pbCancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    // Stretches on both sides keep the Cancel button centred under the label.
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto *inner = new QVBoxLayout(frame);
    inner->addWidget(info);
    inner->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    // Zero margins let the frame's box line sit on the dialog's own edge.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
}

} // namespace vx
