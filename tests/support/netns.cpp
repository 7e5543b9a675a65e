/*
 * Reads the namespace details that netns-run passes in environment variables and offers two ways
 * to work across namespaces. One opens a single socket inside the peer namespace; the other runs
 * this whole program again under netns-run. Each accessor reads its variable afresh on every call,
 * so an unset variable gives an empty string.
 */
#include "support/netns.h"

#include <QCoreApplication>
#include <QProcess>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vx::test {

namespace {
QString env(const char *name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

// Must be called straight after the failing system call, since errno is read here.
QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}
} // namespace

bool NetNs::active()
{
    return !qgetenv("VX_NETNS_PEER").isEmpty();
}

QString NetNs::peerName()
{
    return env("VX_NETNS_PEER");
}

QString NetNs::hostAddress()
{
    return env("VX_HOST_ADDR");
}

QString NetNs::peerAddress()
{
    return env("VX_PEER_ADDR");
}

QString NetNs::hostInterface()
{
    return env("VX_HOST_IFACE");
}

QString NetNs::peerInterface()
{
    return env("VX_PEER_IFACE");
}

// Returns -1 unless every step through socket() succeeds. Both namespace descriptors are closed on
// every path, and errorText, when given, always receives the error text, which is empty on
// success.
int NetNs::peerSocket(int domain, int type, int protocol, QString *errorText)
{
    QString error;
    int result = -1;
    // A socket belongs to the namespace it was created in, so switching this thread over for
    // the one call is enough; the thread is switched back at once.
    const int own = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const QByteArray peerPath = QByteArrayLiteral("/run/netns/") + peerName().toLocal8Bit();
    // The peer namespace is opened only if the thread's own namespace opened, so one message
    // covers either failure.
    const int peer = own < 0 ? -1 : ::open(peerPath.constData(), O_RDONLY | O_CLOEXEC);
    if (own < 0 || peer < 0) {
        error = systemError("open namespace");
    } else if (::setns(peer, CLONE_NEWNET) != 0) {
        error = systemError("setns");
    } else {
        result = ::socket(domain, type | SOCK_CLOEXEC, protocol);
        if (result < 0)
            error = systemError("socket");
        // The switch back runs even when socket() failed, because staying put would create every
        // later socket of this thread in the peer namespace; a failed return therefore aborts.
        if (::setns(own, CLONE_NEWNET) != 0)
            qFatal("cannot return to the test's own network namespace");
    }
    if (peer >= 0)
        ::close(peer);
    if (own >= 0)
        ::close(own);
    if (errorText)
        *errorText = error;
    return result;
}

// Runs netnsRun with this program's own path as its argument and forwards its output. A failure to
// start or finish gives 1; otherwise the child's exit code is returned unchanged.
int NetNs::rerunInside(const QString &netnsRun, const char *programName)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(netnsRun, { QCoreApplication::applicationFilePath() });
    if (!process.waitForStarted() || !process.waitForFinished(-1))
        return 1;
    // Only a message is added here; 77 is still returned, so the exit status keeps reporting a
    // skip.
    if (process.exitCode() == 77)
        std::fprintf(stderr, "%s: skipped: no private network namespace here (needs root)\n", programName);
    return process.exitCode();
}

} // namespace vx::test
