/*
 * Builds what the device list and the TCP client need from one discovered gateway record. label()
 * picks one of three texts from needsFirmware and the serial number. connectAddress() gives a
 * link-local address without a scope the receiving interface's name as its scope. endpoint() packs
 * that address with the port and, when valid, the interface name and index.
 */
#include "link/device.h"

#include <QCoreApplication>

namespace vx {

Device::Device()
    : versionText(QCoreApplication::translate("vx::Device", "0.0"))
{
}

QString Device::label() const
{
    if (needsFirmware && serialNumber == NoSerial)
        return QStringLiteral("[No Serial] [Needs Firmware]");
    if (needsFirmware)
        return QStringLiteral("Serial: %1 [Needs Firmware]").arg(serialNumber);
    return QStringLiteral("Serial: %1 [%2 Build %3]").arg(serialNumber).arg(versionText).arg(build);
}

QHostAddress Device::connectAddress() const
{
    QHostAddress address = deviceAddress;
    // An address that already carries a scope keeps it unchanged.
    if (address.isLinkLocal() && address.scopeId().isEmpty() && networkInterface.isValid())
        address.setScopeId(networkInterface.name());
    return address;
}

DeviceEndpoint Device::endpoint() const
{
    DeviceEndpoint endpoint;
    endpoint.address = connectAddress();
    endpoint.port = tcpPort;
    if (networkInterface.isValid()) {
        endpoint.interfaceName = networkInterface.name();
        endpoint.interfaceIndex = networkInterface.index();
    }
    return endpoint;
}

} // namespace vx
