/*
 * Small helpers over QHostAddress. One tests the protocol, one compares two addresses by their
 * 16-byte IPv6 forms, and one copies those 16 bytes into a QByteArray.
 */
#include "link/ipv6address.h"

#include <cstring>

namespace vx {

bool isIPv6(const QHostAddress &address)
{
    return address.protocol() == QAbstractSocket::IPv6Protocol;
}

bool sameAddress(const QHostAddress &a, const QHostAddress &b)
{
    const Q_IPV6ADDR x = a.toIPv6Address();
    const Q_IPV6ADDR y = b.toIPv6Address();
    // Only the 16 address bytes are compared, so the scope id plays no part.
    return std::memcmp(x.c, y.c, sizeof x.c) == 0;
}

QByteArray ipv6Bytes(const QHostAddress &address)
{
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    return QByteArray(reinterpret_cast<const char *>(bytes.c), sizeof bytes.c);
}

} // namespace vx
