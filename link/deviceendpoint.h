#pragma once

#include <QHostAddress>
#include <QString>

namespace vx {

// Where the connection goes: the part of a discovered gateway's record that the
// TCP client needs. A link-local address needs its interface on Linux, taken from
// the address itself ("fe80::1%eth0"), else from the interface index or name.
struct DeviceEndpoint {
    QHostAddress address;
    quint16 port = 0;
    QString interfaceName;
    int interfaceIndex = 0;
};

} // namespace vx
