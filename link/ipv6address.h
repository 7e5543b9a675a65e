#pragma once

#include <QByteArray>
#include <QHostAddress>

// The address tests that the connection, the capture receiver and the simulator share.
namespace vx {

bool isIPv6(const QHostAddress &address);
// The same 16 address bytes, whatever the scopes.
bool sameAddress(const QHostAddress &a, const QHostAddress &b);
// The 16 address bytes in network order (as an AAAA record carries them).
QByteArray ipv6Bytes(const QHostAddress &address);

} // namespace vx
