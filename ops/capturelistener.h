#pragma once

#include "link/deviceendpoint.h"

#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>
#include <QString>

namespace vx {

// Where the capture receiver listens: a local address and the index of its interface
// (0: none known; the receiver then listens on "::"), and the interfaces on which it joins
// the group (0 lets the kernel pick one).
struct CaptureListener {
    QHostAddress address;
    int interfaceIndex = 0;
    QList<int> groupInterfaces { 0 };
};

// A local interface as the choice sees it.
struct LocalInterface {
    int index = 0;
    QList<QNetworkAddressEntry> entries;
    // Up and able to take multicast.
    bool multicast = false;
};

// The interfaces of this machine.
QList<LocalInterface> localInterfaces();

// Chooses where to listen for the capture datagrams of device:
// - a chosen (or given) address, on its own interface;
// - a gateway on this machine (its address is one of ours): on "::", the group joined on
//   every interface that takes multicast, since its datagrams come back in wherever it
//   sent them, not on the interface that holds its address;
// - else the interface the device was found on, then the one whose network holds the
//   device's address, then the first with an IPv6 address that is not a loopback one.
CaptureListener chooseCaptureListener(
    const QString &chosen, const DeviceEndpoint &device, const QList<LocalInterface> &interfaces);

} // namespace vx
