#pragma once

#include "link/deviceendpoint.h"

#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>
#include <QString>

namespace vx {

// Where the capture receiver listens: a local address and the index of its interface
// (0: none known; the receiver then listens on "::" and lets the kernel pick where it
// joins the group).
struct CaptureListener {
    QHostAddress address;
    int interfaceIndex = 0;
};

// A local interface as the choice sees it.
struct LocalInterface {
    int index = 0;
    QList<QNetworkAddressEntry> entries;
};

// The interfaces of this machine.
QList<LocalInterface> localInterfaces();

// Chooses where to listen for the capture datagrams of device:
// - a chosen (or given) address, on its own interface;
// - else the interface the device was found on, then the one whose network holds the
//   device's address, then the first with an IPv6 address that is not a loopback one;
//   never an interface that holds the device's address itself (a gateway on this machine
//   sends its datagrams out of that interface, they do not come back in on it).
CaptureListener chooseCaptureListener(
    const QString &chosen, const DeviceEndpoint &device, const QList<LocalInterface> &interfaces);

} // namespace vx
