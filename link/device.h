#pragma once

#include "link/deviceendpoint.h"

#include <QHostAddress>
#include <QMetaType>
#include <QNetworkInterface>
#include <QString>
#include <QtGlobal>

namespace vx {

// The record of one gateway seen by discovery, copied freely. A gateway is keyed by
// its name (the SRV target host without ".local").
struct Device {
    // The serial number announced by a gateway that has none.
    static constexpr quint32 NoSerial = 0xFFFFFFFFu;
    // A record stays alive for this many seconds after its last answer.
    static constexpr qint64 LifetimeSeconds = 5;

    Device();

    quint32 serialNumber = 0xFFFF;
    quint16 build = 0;
    // The interface of the socket that received the answer: the scope of a link-local
    // device address.
    QNetworkInterface networkInterface;
    QHostAddress deviceAddress;
    // The local IPv6 address of the socket that received the answer.
    QHostAddress localAddress;
    quint16 tcpPort = 0;
    QString name;
    QString versionText;
    // Seconds on a monotonic clock, so that a change of the wall clock never drops or
    // keeps a gateway.
    qint64 lastSeen = 0;
    // Answered under the boot-loader service with a serial number.
    bool needsFirmware = false;
    // Carried for the connection's owner; discovery never sets them.
    bool reservedFlag = false;
    qint32 reservedValue = -1;

    bool isAliveAt(qint64 nowSeconds) const { return nowSeconds < lastSeen + LifetimeSeconds; }

    // The device list's text for this gateway.
    QString label() const;

    // The address to connect to: the device address, with the interface as its scope
    // when it is link-local (Linux cannot reach fe80:: without one).
    QHostAddress connectAddress() const;
    // What the TCP client connects to.
    DeviceEndpoint endpoint() const;
};

} // namespace vx

Q_DECLARE_METATYPE(vx::Device)
