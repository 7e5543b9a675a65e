/*
 * Picks the local address and interfaces on which the capture receiver listens and joins the
 * multicast group. localInterfaces() takes the machine's interfaces with their address entries and
 * multicast ability. chooseCaptureListener() then tries, in order, an address the user gave, a
 * device whose address is local, and interfaces matched by the device's interface index, by
 * subnet, or by having any non-loopback IPv6 address. The helpers in the anonymous namespace test
 * interfaces and build the listener for one interface.
 */
#include "ops/capturelistener.h"

#include "link/ipv6address.h"
#include "link/socketapi.h"

#include <QNetworkInterface>

#include <algorithm>

namespace vx {

namespace {

bool holds(const LocalInterface &interface, const QHostAddress &address)
{
    for (const QNetworkAddressEntry &entry : interface.entries) {
        if (sameAddress(entry.ip(), address))
            return true;
    }
    return false;
}

bool hasIPv6(const LocalInterface &interface)
{
    for (const QNetworkAddressEntry &entry : interface.entries) {
        if (isIPv6(entry.ip()) && !entry.ip().isLoopback())
            return true;
    }
    return false;
}

CaptureListener listenerOn(const LocalInterface &interface, const QHostAddress &device)
{
    CaptureListener listener;
    listener.interfaceIndex = interface.index;
    listener.groupInterfaces = { interface.index };
    for (const QNetworkAddressEntry &entry : interface.entries) {
        if (!isIPv6(entry.ip()) || entry.ip().isLoopback())
            continue;
        // The first non-loopback IPv6 address is taken as a fallback, then replaced by any later
        // one whose subnet holds the device; if several do, the last of them wins.
        if (listener.address.isNull() || device.isInSubnet(entry.ip(), entry.prefixLength()))
            listener.address = entry.ip();
    }
    return listener;
}

} // namespace

QList<LocalInterface> localInterfaces()
{
    QList<LocalInterface> list;
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        const bool multicast = interface.flags().testFlag(QNetworkInterface::IsUp)
            && interface.flags().testFlag(QNetworkInterface::CanMulticast);
        list.append({ interface.index(), interface.addressEntries(), multicast });
    }
    return list;
}

CaptureListener chooseCaptureListener(
    const QString &chosen, const DeviceEndpoint &device, const QList<LocalInterface> &interfaces)
{
    if (!chosen.isEmpty()) {
        CaptureListener listener;
        listener.address = QHostAddress(chosen);
        // The address's own scope id gives its interface; when that is 0, the first interface
        // holding the address is used.
        listener.interfaceIndex = int(net::scopeIdFor(listener.address));
        for (const LocalInterface &interface : interfaces) {
            if (listener.interfaceIndex == 0 && holds(interface, listener.address))
                listener.interfaceIndex = interface.index;
        }
        listener.groupInterfaces = { listener.interfaceIndex };
        return listener;
    }
    const bool local = std::any_of(interfaces.cbegin(), interfaces.cend(),
        [&](const LocalInterface &interface) { return holds(interface, device.address); });
    if (local) {
        // The address stays null and interfaceIndex 0, so the receiver listens on "::".
        CaptureListener listener;
        listener.groupInterfaces.clear();
        for (const LocalInterface &interface : interfaces) {
            if (interface.multicast)
                listener.groupInterfaces.append(interface.index);
        }
        if (listener.groupInterfaces.isEmpty())
            listener.groupInterfaces = { 0 };
        return listener;
    }
    auto usable = [&](const LocalInterface &interface) { return hasIPv6(interface); };
    int index = device.interfaceIndex;
    // The index comes from the endpoint, then from its interface name, then from the scope id of
    // its address; 0 or less means none was found.
    if (index <= 0 && !device.interfaceName.isEmpty())
        index = QNetworkInterface::interfaceIndexFromName(device.interfaceName);
    if (index <= 0)
        index = int(net::scopeIdFor(device.address));
    for (const LocalInterface &interface : interfaces) {
        if (index > 0 && interface.index == index && usable(interface))
            return listenerOn(interface, device.address);
    }
    for (const LocalInterface &interface : interfaces) {
        if (!usable(interface))
            continue;
        for (const QNetworkAddressEntry &entry : interface.entries) {
            if (isIPv6(entry.ip()) && !entry.ip().isLoopback()
                && device.address.isInSubnet(entry.ip(), entry.prefixLength()))
                return listenerOn(interface, device.address);
        }
    }
    for (const LocalInterface &interface : interfaces) {
        if (usable(interface))
            return listenerOn(interface, device.address);
    }
    // No interface has a usable IPv6 address: the default listener, with a null address and the
    // group joined on interface 0.
    return {};
}

} // namespace vx
