#pragma once

#include "link/device.h"

#include <QDialog>
#include <QList>
#include <QString>

class QListWidget;

namespace vx {

// The "Devices" dialog in which the user picks a discovered gateway. Its owner fills it
// with the records that are alive and refills it whenever discovery finds or drops one.
class DeviceList : public QDialog
{
    Q_OBJECT
public:
    explicit DeviceList(QWidget *parent = nullptr);

    // One item per record, labelled as the device list shows gateways, carrying the
    // record's name as its user data. The selection survives a refill.
    void fill(const QList<Device> &devices);

    // The name chosen with OK; empty until then.
    QString selectedName() const { return m_selectedName; }

public slots:
    void accept() override;

private:
    QListWidget *m_list;
    QString m_selectedName;
};

} // namespace vx
