#pragma once

#include "link/device.h"
#include "link/devicecapabilities.h"

#include <QByteArray>
#include <QObject>
#include <QSharedPointer>

namespace vx {

class DeviceConfiguration;

// The connected gateway: its discovery record, the Capabilities message it answered with
// (and what that says), and the configuration currently open for it. Created by the owner of
// the connection when the capabilities query completes; lives until the connection ends.
class Gateway : public QObject
{
    Q_OBJECT
public:
    explicit Gateway(const Device &device, QObject *parent = nullptr);
    ~Gateway() override;

    const Device &device() const { return m_device; }

    // Stores the 68-byte Capabilities message; false, changing nothing, for any other size.
    bool setCapabilities(const QByteArray &message);
    bool hasCapabilities() const { return m_hasCapabilities; }
    QByteArray capabilitiesMessage() const { return m_message; }
    const DeviceCapabilities &capabilities() const { return m_capabilities; }
    const DeviceVersion &version() const { return m_capabilities.version; }
    // As the device reports it (0 to 255).
    int busCount() const { return m_capabilities.busCount; }
    // The buses that have records in the system statistics (at most 8): use this, never
    // busCount(), to index them.
    int recordedBusCount() const { return m_capabilities.recordedBusCount(); }

    // The configuration open for this gateway; empty until the owner creates or loads one
    // (a new one has busCount() buses).
    QSharedPointer<DeviceConfiguration> configuration() const { return m_configuration; }
    void setConfiguration(const QSharedPointer<DeviceConfiguration> &configuration);

private:
    Device m_device;
    bool m_hasCapabilities = false;
    QByteArray m_message;
    DeviceCapabilities m_capabilities;
    QSharedPointer<DeviceConfiguration> m_configuration;
};

} // namespace vx
