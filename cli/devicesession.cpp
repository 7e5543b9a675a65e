/*
 * Holds the TCPClient connection of an online command. open resolves --device and then blocks on a
 * local event loop until the client signals connected or connectionFailed. run registers an
 * activity, calls the caller's start callback and blocks on another local loop for the first of
 * completed, timedOut, error or lost, then unregisters the activity. The constructor relays the
 * client's connectionLost as m_lost and the lost() signal, which run checks before starting and
 * listens to while waiting. The destructor stops the client.
 */
#include "cli/devicesession.h"

#include "cli/clicommon.h"
#include "cli/deviceresolver.h"
#include "link/iactivity.h"

#include <QCommandLineParser>
#include <QEventLoop>

namespace vx::cli {

namespace {
// These option names are shared by addOptions, checkOptions, localAddress and open, so they must
// stay in step.
const char DeviceOption[] = "device";
const char LocalAddressOption[] = "local-address";

// The connection's failure text with what failed and the system's reason.
QString failureText(
    const QString &text, const DeviceEndpoint &device, const QString &localAddress, const QString &reason)
{
    // One trailing dot is dropped so that detail can be added before the closing punctuation.
    // "Could not connect to device." with [fd10::2]:31415 and the reason "Connection refused"
    // gives "Could not connect to device [fd10::2]:31415: Connection refused". An empty reason
    // puts the dot back.
    QString what = text.endsWith(QLatin1Char('.')) ? text.chopped(1) : text;
    // Only these two exact texts get the endpoint or the local address added; any other failure
    // text passes through unchanged.
    if (text == u"Could not connect to device.")
        what += QStringLiteral(" [%1]:%2").arg(device.address.toString()).arg(device.port);
    else if (text == u"Could not bind to interface." && !localAddress.isEmpty())
        what += u' ' + localAddress;
    return reason.isEmpty() ? QString(what + u'.') : QString(what + QStringLiteral(": ") + reason);
}
} // namespace

QString DeviceSession::connectionLostText()
{
    return QStringLiteral("Connection to device lost.");
}

DeviceSession::DeviceSession()
{
    connect(&m_client, &TCPClient::connectionLost, this, [this] {
        m_lost = true;
        emit lost();
    });
}

DeviceSession::~DeviceSession()
{
    close();
}

void DeviceSession::addOptions(QCommandLineParser &parser)
{
    parser.addOption(QCommandLineOption(QLatin1String(DeviceOption),
        QStringLiteral(
            "The gateway: [ADDRESS]:PORT (a link-local address with %IFACE), a serial number or a name."),
        QStringLiteral("D")));
    parser.addOption(QCommandLineOption(QLatin1String(LocalAddressOption),
        QStringLiteral("The local IPv6 address to connect from."), QStringLiteral("ADDR")));
}

bool DeviceSession::checkOptions(const QCommandLineParser &parser, int &exitCode)
{
    if (!requireOptions(parser, { QLatin1String(DeviceOption) }, exitCode))
        return false;
    QString problem;
    if (!checkDeviceText(parser.value(QLatin1String(DeviceOption)), problem)) {
        exitCode = usageError(problem);
        return false;
    }
    const QString local = localAddress(parser);
    // Anything that does not parse as IPv6 is refused, both IPv4 addresses and unparsable text.
    if (!local.isEmpty() && QHostAddress(local).protocol() != QAbstractSocket::IPv6Protocol) {
        exitCode = usageError(QStringLiteral("--local-address \"%1\" is not an IPv6 address").arg(local));
        return false;
    }
    return true;
}

QString DeviceSession::localAddress(const QCommandLineParser &parser)
{
    return parser.value(QLatin1String(LocalAddressOption));
}

bool DeviceSession::open(const QCommandLineParser &parser, QString &error)
{
    const QString device = parser.value(QLatin1String(DeviceOption));
    Device record;
    // A serial number or a name triggers discovery here, which can block for up to the default
    // resolve timeout.
    if (!resolveDevice(device, record, error))
        return false;
    return open(record, parser.value(QLatin1String(LocalAddressOption)), error);
}

bool DeviceSession::open(const Device &device, const QString &localAddress, QString &error)
{
    m_device = device;
    // The flag is reset so that a session opened again is not still reported as lost.
    m_lost = false;
    QEventLoop loop;
    bool connected = false;
    // The loop is the context object of both connections, so Qt drops them when open returns.
    // Later signals therefore never reach lambdas that refer to these locals.
    connect(&m_client, &TCPClient::connected, &loop, [&] {
        connected = true;
        loop.quit();
    });
    connect(&m_client, &TCPClient::connectionFailed, &loop, [&](const QString &text) {
        error = failureText(text, device.endpoint(), localAddress, m_client.failureReason());
        loop.quit();
    });
    // On a refused call the loop is never entered, because no connected or failed signal would
    // follow.
    if (!m_client.connectToDevice(device.endpoint(), localAddress)) {
        error = QStringLiteral("already connected");
        return false;
    }
    // There is no timer here; the wait ends only through the client's connected or
    // connectionFailed signal.
    loop.exec();
    return connected;
}

void DeviceSession::close()
{
    m_client.stop();
}

DeviceSession::Outcome DeviceSession::run(
    const QSharedPointer<IActivity> &activity, const std::function<void()> &start, QString &error)
{
    // Without this check, run would wait on a link that is already gone and no signal would ever
    // end the loop.
    if (m_lost || !m_client.isConnected()) {
        error = connectionLostText();
        return Outcome::ConnectionLost;
    }
    QEventLoop loop;
    Outcome outcome = Outcome::ConnectionLost;
    bool finished = false;
    // Signals already queued behind the first outcome (a link that closes right after the
    // answer) are still delivered before the loop returns; only the first one counts.
    auto finish = [&](Outcome how) {
        if (finished)
            return;
        finished = true;
        outcome = how;
        loop.quit();
    };
    // The connections need a raw QObject pointer; the caller's shared pointer keeps the activity
    // alive while run waits.
    IActivity *a = activity.data();
    connect(a, &IActivity::completed, &loop, [&] { finish(Outcome::Completed); });
    connect(a, &IActivity::timedOut, &loop, [&] { finish(Outcome::TimedOut); });
    connect(a, &IActivity::error, &loop, [&](const QString &text) {
        if (!finished)
            error = text;
        finish(Outcome::Error);
    });
    // lost() comes from the constructor's relay of connectionLost, so a link that drops in the
    // middle of the wait also ends it.
    connect(this, &DeviceSession::lost, &loop, [&] {
        if (!finished)
            error = connectionLostText();
        finish(Outcome::ConnectionLost);
    });
    // The activity is registered before start sends its first request, so the answer can reach it.
    m_client.addActivity(activity);
    start();
    loop.exec();
    // The activity is unregistered whatever the outcome, so it gets no further traffic once run
    // returns.
    m_client.removeActivity(activity);
    return outcome;
}

} // namespace vx::cli
