#pragma once

#include "link/socketapi.h"
#include "support/netns.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <cstring>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

// Sends capture datagrams as the gateway does, from a socket in the peer namespace of
// tests/net/netns-run bound to a given source address, to the capture group on the
// peer's interface.
namespace vx::test {

class CaptureSender
{
public:
    CaptureSender() = default;
    ~CaptureSender() { net::closeSocket(m_socket); }
    CaptureSender(const CaptureSender &) = delete;
    CaptureSender &operator=(const CaptureSender &) = delete;

    bool open(const QString &source, QString *error)
    {
        m_socket = NetNs::peerSocket(AF_INET6, SOCK_DGRAM, 0, error);
        if (m_socket < 0)
            return false;
        // The interface index belongs to the peer namespace: ask through the peer's socket.
        ifreq request {};
        const QByteArray name = NetNs::peerInterface().toLocal8Bit();
        std::strncpy(request.ifr_name, name.constData(), IFNAMSIZ - 1);
        if (::ioctl(m_socket, SIOCGIFINDEX, &request) != 0) {
            *error = QStringLiteral("no interface index for ") + NetNs::peerInterface();
            return false;
        }
        m_interfaceIndex = quint32(request.ifr_ifindex);
        if (!net::bindTo(m_socket, QHostAddress(source), 0, 0)) {
            *error = QStringLiteral("cannot bind the sender to ") + source + QStringLiteral(": ")
                + net::errorText(net::lastError());
            return false;
        }
        return true;
    }

    bool send(const QByteArray &datagram) const { return send(datagram.constData(), int(datagram.size())); }

    bool send(const char *bytes, int size) const
    {
        int sent = 0;
        return net::sendTo(m_socket, bytes, size, m_group, 31214, m_interfaceIndex, &sent) == net::Io::Done
            && sent == size;
    }

private:
    net::Socket m_socket = net::InvalidSocket;
    quint32 m_interfaceIndex = 0;
    const QHostAddress m_group { QStringLiteral("ff02::1") };
};

} // namespace vx::test
