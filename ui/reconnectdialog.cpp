#include "ui/reconnectdialog.h"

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
    setWindowModality(Qt::ApplicationModal);
    resize(443, 83);
    auto *info = new QLabel(QStringLiteral("Reconnecting to device %1").arg(serial), this);
    info->setObjectName(QStringLiteral("lblInfo"));
    info->setAlignment(Qt::AlignCenter);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("pbCancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(info);
    layout->addLayout(buttons);
}

} // namespace vx
