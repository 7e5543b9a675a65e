/*
 * Turns a --device text into a Device record for the online commands. checkDeviceText only checks
 * the form of the text. resolveDevice runs the same check, then either parses a bracketed address
 * directly or runs discover with a predicate that looks up a serial number or a name. discover
 * spins a local event loop that ends on its timer or as soon as the predicate matches. It then
 * asks the predicate once more, so the result does not depend on which of the two ended the loop.
 */
#include "cli/deviceresolver.h"

#include "link/discoveryservice.h"
#include "link/ipv6address.h"

#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>
#include <functional>

namespace vx::cli {

namespace {

bool parseAddressAndPort(const QString &text, Device &device, QString &error)
{
    // For "[fd10::2]:31415" this captures "fd10::2" and "31415". Five digits also allow values up
    // to 99999, so the port still needs the range check below.
    static const QRegularExpression form(QStringLiteral("^\\[([^\\]]+)\\]:([0-9]{1,5})$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) {
        error = QStringLiteral("bad device address \"%1\" (expected [ADDRESS]:PORT)").arg(text);
        return false;
    }
    // A scope written inside the brackets, as in "fe80::1%eth0", reaches QHostAddress and becomes
    // its scope id.
    const QHostAddress address(match.captured(1));
    if (!isIPv6(address)) {
        error = QStringLiteral("\"%1\" is not an IPv6 address").arg(match.captured(1));
        return false;
    }
    const uint port = match.captured(2).toUInt();
    if (port == 0 || port > 0xFFFF) {
        error = QStringLiteral("bad port %1").arg(match.captured(2));
        return false;
    }
    QNetworkInterface networkInterface;
    if (!address.scopeId().isEmpty()) {
        const QString scope = address.scopeId();
        bool numeric = false;
        const int index = scope.toInt(&numeric);
        // A numeric scope such as "%3" is taken as an interface index; any other scope is taken as
        // an interface name.
        networkInterface = numeric ? QNetworkInterface::interfaceFromIndex(index)
                                   : QNetworkInterface::interfaceFromName(scope);
        if (!networkInterface.isValid()) {
            error = QStringLiteral("no interface \"%1\"").arg(scope);
            return false;
        }
    } else if (address.isLinkLocal()) {
        error = QStringLiteral("the link-local address %1 needs its interface ([%1%IFACE]:PORT)")
                    .arg(address.toString());
        return false;
    }
    device.deviceAddress = address;
    // The scope is moved out of the address into networkInterface. A global address without a
    // scope keeps a default-constructed, invalid interface.
    device.deviceAddress.setScopeId(QString());
    device.networkInterface = networkInterface;
    device.tcpPort = quint16(port);
    return true;
}

// Runs discovery until found() gives true or the time is up.
bool discover(const std::function<bool(const DiscoveryService &)> &found, int timeoutMs)
{
    DiscoveryService service;
    QEventLoop loop;
    // The timer's receiver is the loop, so the timeout always ends the wait even when no device
    // ever answers.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    QObject::connect(&service, &DiscoveryService::deviceDiscovered, &loop, [&] {
        if (found(service))
            loop.quit();
    });
    loop.exec();
    // The predicate is asked again after the loop ends, so a match found at the moment the timer
    // fired still counts.
    return found(service);
}

// An address rather than a serial number or a name: it has colons, or reads as an address
// (all digits are a serial number, though an IPv4 address can be written that way).
bool looksLikeAddress(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (digits.match(text).hasMatch())
        return false;
    return text.contains(QLatin1Char(':')) || !QHostAddress(text).isNull();
}

} // namespace

bool checkDeviceText(const QString &text, QString &error)
{
    if (text.isEmpty()) {
        error = QStringLiteral("empty --device");
        return false;
    }
    if (text.startsWith(QLatin1Char('['))) {
        Device device;
        // The parse fills a throwaway Device; only its verdict and error text are used.
        return parseAddressAndPort(text, device, error);
    }
    if (looksLikeAddress(text)) {
        error = QStringLiteral("--device \"%1\" looks like an address: write [ADDRESS]:PORT").arg(text);
        return false;
    }
    return true;
}

bool resolveDevice(const QString &text, Device &device, QString &error, int timeoutMs)
{
    // The record is cleared first, so a failed resolve leaves an empty Device rather than stale
    // fields.
    device = Device();
    if (!checkDeviceText(text, error))
        return false;
    if (text.startsWith(QLatin1Char('[')))
        return parseAddressAndPort(text, device, error);

    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    // Used only in the error texts; with the default 5000 ms it prints "5".
    const double seconds = timeoutMs / 1000.0;
    if (digits.match(text).hasMatch()) {
        bool ok = false;
        // An all-digit text can still overflow: "4294967296" fails toUInt and is reported as out
        // of range.
        const quint32 serial = text.toUInt(&ok);
        if (!ok) {
            error = QStringLiteral("serial number %1 is out of range").arg(text);
            return false;
        }
        // The predicate writes into device through findBySerial and may run once for each
        // announcement and once more after the loop.
        if (discover([&](const DiscoveryService &s) { return s.findBySerial(serial, &device); }, timeoutMs))
            return true;
        error = QStringLiteral("no gateway with serial number %1 answered within %2 s")
                    .arg(serial)
                    .arg(seconds);
        return false;
    }
    if (discover([&](const DiscoveryService &s) { return s.findByName(text, &device); }, timeoutMs))
        return true;
    error = QStringLiteral("no gateway named \"%1\" answered within %2 s").arg(text).arg(seconds);
    return false;
}

} // namespace vx::cli
