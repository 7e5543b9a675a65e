/*
 * Wraps POSIX sockets for IPv6 stream and datagram use: every call retries on EINTR, and a
 * would-block result is kept apart from failure. All addresses are built by one helper, which
 * carries the scope id that link-local peers need. A blocking read wait can be cut short by an
 * eventfd that another thread signals. startup() must run first, so that a peer's close cannot end
 * the process with SIGPIPE.
 */
#include "link/socketapi.h"

#include <QNetworkInterface>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vx::net {

namespace {

sockaddr_in6 toSockAddr(const QHostAddress &address, quint16 port, quint32 scopeId)
{
    sockaddr_in6 sa {};
    sa.sin6_family = AF_INET6;
    sa.sin6_port = htons(port);
    // Qt gives an IPv4 address as an IPv4-mapped IPv6 address, so one AF_INET6 socket serves both
    // families.
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    std::memcpy(&sa.sin6_addr, bytes.c, sizeof sa.sin6_addr);
    sa.sin6_scope_id = scopeId;
    return sa;
}

bool wouldBlock(int error)
{
    // Both codes are tested because the platform may give them different values.
    return error == EAGAIN || error == EWOULDBLOCK;
}

Wait waitFor(Socket socket, short events, int timeoutMs)
{
    pollfd fd {};
    fd.fd = socket;
    fd.events = events;
    int result;
    do {
        result = ::poll(&fd, 1, timeoutMs);
    } while (result < 0 && errno == EINTR);
    // POLLNVAL means the descriptor is not open. POLLERR and POLLHUP fall through as Ready, so the
    // next transfer reports them.
    if (result < 0 || (result > 0 && (fd.revents & POLLNVAL)))
        return Wait::Failed;
    return result == 0 ? Wait::TimedOut : Wait::Ready;
}

} // namespace

bool startup(QString *error)
{
    // A peer that closes while we write must give EPIPE, not kill the process.
    if (std::signal(SIGPIPE, SIG_IGN) == SIG_ERR) {
        if (error)
            *error = QStringLiteral("Could not start network API.");
        return false;
    }
    return true;
}

void cleanup() { }

Socket createSocket(int type)
{
    // SOCK_CLOEXEC keeps the descriptor out of child processes started by exec.
    return ::socket(AF_INET6, type | SOCK_CLOEXEC, 0);
}

void closeSocket(Socket &socket)
{
    if (socket == InvalidSocket)
        return;
    ::close(socket);
    socket = InvalidSocket;
}

bool setNonBlocking(Socket socket)
{
    const int flags = ::fcntl(socket, F_GETFL, 0);
    return flags >= 0 && ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool setOption(Socket socket, int level, int name, int value)
{
    return setOption(socket, level, name, &value, sizeof value);
}

bool setOption(Socket socket, int level, int name, const void *value, unsigned length)
{
    return ::setsockopt(socket, level, name, value, socklen_t(length)) == 0;
}

bool getOption(Socket socket, int level, int name, int *value)
{
    socklen_t length = sizeof *value;
    return ::getsockopt(socket, level, name, value, &length) == 0;
}

bool bindTo(Socket socket, const QHostAddress &address, quint16 port, quint32 scopeId)
{
    const sockaddr_in6 sa = toSockAddr(address, port, scopeId);
    return ::bind(socket, reinterpret_cast<const sockaddr *>(&sa), sizeof sa) == 0;
}

Connect connectTo(Socket socket, const QHostAddress &address, quint16 port, quint32 scopeId)
{
    const sockaddr_in6 sa = toSockAddr(address, port, scopeId);
    if (::connect(socket, reinterpret_cast<const sockaddr *>(&sa), sizeof sa) == 0)
        return Connect::Connected;
    // An interrupted connect goes on in the background, like one in progress.
    return errno == EINPROGRESS || errno == EINTR ? Connect::InProgress : Connect::Failed;
}

int connectResult(Socket socket)
{
    int error = 0;
    // If SO_ERROR cannot be read, the getsockopt error is returned instead, so a non-zero result
    // always means the connect did not succeed.
    if (!getOption(socket, SOL_SOCKET, SO_ERROR, &error))
        return errno;
    return error;
}

Wait waitReadable(Socket socket, int timeoutMs)
{
    return waitFor(socket, POLLIN, timeoutMs);
}

Wait waitReadable(Socket socket, int wakeUp, int timeoutMs)
{
    pollfd fds[2] {};
    fds[0].fd = socket;
    fds[0].events = POLLIN;
    fds[1].fd = wakeUp;
    fds[1].events = POLLIN;
    int result;
    do {
        // Without a wake-up only the socket is polled, and the wait can end only on the socket or
        // the time-out.
        result = ::poll(fds, wakeUp < 0 ? 1 : 2, timeoutMs);
    } while (result < 0 && errno == EINTR);
    if (result < 0 || (fds[0].revents & POLLNVAL))
        return Wait::Failed;
    if (fds[1].revents & POLLIN) {
        eventfd_t count = 0;
        // Reading the eventfd resets its counter; otherwise every later wait would return at once.
        eventfd_read(wakeUp, &count);
    }
    // Any event on the socket, including an error or a hang-up, wins over the wake-up. A wake-up
    // alone reports TimedOut.
    return fds[0].revents ? Wait::Ready : Wait::TimedOut;
}

int createWakeUp()
{
    // The eventfd is non-blocking, so the read that consumes a signal never stalls.
    return ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

void signalWakeUp(int wakeUp)
{
    // Each write adds one to the counter, so several signals before a wait are drained by a single
    // read.
    if (wakeUp >= 0)
        eventfd_write(wakeUp, 1);
}

void closeWakeUp(int &wakeUp)
{
    if (wakeUp >= 0)
        ::close(wakeUp);
    wakeUp = -1;
}

Wait waitWritable(Socket socket, int timeoutMs)
{
    return waitFor(socket, POLLOUT, timeoutMs);
}

Io receive(Socket socket, char *buffer, int size, int *received)
{
    *received = 0;
    ssize_t result;
    do {
        result = ::recv(socket, buffer, size_t(size), 0);
    } while (result < 0 && errno == EINTR);
    if (result > 0) {
        *received = int(result);
        return Io::Done;
    }
    // A zero return is the peer's orderly close, and it is reported as Closed like any hard error.
    return result < 0 && wouldBlock(errno) ? Io::WouldBlock : Io::Closed;
}

bool shutdownSend(Socket socket)
{
    return ::shutdown(socket, SHUT_WR) == 0;
}

Io send(Socket socket, const char *bytes, int size, int *sent)
{
    *sent = 0;
    ssize_t result;
    do {
        // MSG_NOSIGNAL turns a write to a closed peer into EPIPE for this call, even without
        // startup().
        result = ::send(socket, bytes, size_t(size), MSG_NOSIGNAL);
    } while (result < 0 && errno == EINTR);
    if (result > 0) {
        *sent = int(result);
        return Io::Done;
    }
    return result < 0 && wouldBlock(errno) ? Io::WouldBlock : Io::Closed;
}

Io receiveFrom(
    Socket socket, char *buffer, int size, int *received, QHostAddress *source, int *interfaceIndex)
{
    *received = 0;
    sockaddr_in6 from {};
    iovec io { buffer, size_t(size) };
    // The buffer has room for exactly one IPV6_PKTINFO control message, aligned as the CMSG macros
    // require.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in6_pktinfo))];
    msghdr header {};
    header.msg_name = &from;
    header.msg_namelen = sizeof from;
    header.msg_iov = &io;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    ssize_t result;
    do {
        result = ::recvmsg(socket, &header, 0);
    } while (result < 0 && errno == EINTR);
    // Unlike receive, a zero-length datagram is a valid result here and counts as Done.
    if (result < 0)
        return wouldBlock(errno) ? Io::WouldBlock : Io::Closed;
    *received = int(result);
    if (source)
        source->setAddress(reinterpret_cast<const quint8 *>(&from.sin6_addr));
    if (interfaceIndex) {
        *interfaceIndex = 0;
        // Walks every control message, so if several carry packet info the last one wins.
        for (cmsghdr *c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
            if (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_PKTINFO) {
                in6_pktinfo info;
                std::memcpy(&info, CMSG_DATA(c), sizeof info);
                *interfaceIndex = int(info.ipi6_ifindex);
            }
        }
    }
    return Io::Done;
}

Io sendTo(Socket socket, const char *bytes, int size, const QHostAddress &address, quint16 port,
    quint32 scopeId, int *sent)
{
    *sent = 0;
    const sockaddr_in6 sa = toSockAddr(address, port, scopeId);
    ssize_t result;
    do {
        result = ::sendto(
            socket, bytes, size_t(size), MSG_NOSIGNAL, reinterpret_cast<const sockaddr *>(&sa), sizeof sa);
    } while (result < 0 && errno == EINTR);
    if (result >= 0) {
        *sent = int(result);
        return Io::Done;
    }
    return wouldBlock(errno) ? Io::WouldBlock : Io::Closed;
}

bool joinGroup(Socket socket, const QHostAddress &group, int interfaceIndex)
{
    ipv6_mreq request {};
    const Q_IPV6ADDR bytes = group.toIPv6Address();
    std::memcpy(&request.ipv6mr_multiaddr, bytes.c, sizeof request.ipv6mr_multiaddr);
    // A negative index becomes 0, which lets the kernel choose the interface.
    request.ipv6mr_interface = unsigned(std::max(0, interfaceIndex));
    return setOption(socket, IPPROTO_IPV6, IPV6_JOIN_GROUP, &request, sizeof request);
}

int setReceiveBuffer(Socket socket, int bytes)
{
    // SO_RCVBUFFORCE ignores the rmem_max limit but needs CAP_NET_ADMIN. Without that capability
    // the plain option is tried, and the kernel caps it.
    if (!setOption(socket, SOL_SOCKET, SO_RCVBUFFORCE, bytes)
        && !setOption(socket, SOL_SOCKET, SO_RCVBUF, bytes))
        return -1;
    int granted = 0;
    // The size is read back because it can differ from the request. On Linux it is usually twice
    // the request, since it includes room for kernel bookkeeping.
    return getOption(socket, SOL_SOCKET, SO_RCVBUF, &granted) ? granted : -1;
}

int lastError()
{
    return errno;
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

quint32 scopeIdFor(const QHostAddress &address, const QString &interfaceName, int interfaceIndex)
{
    const QString scope = address.scopeId();
    if (!scope.isEmpty()) {
        bool numeric = false;
        const uint index = scope.toUInt(&numeric);
        // A numeric scope such as "fe80::1%3" is used directly as index 3.
        if (numeric)
            return index;
        // A named scope such as "eth0" is looked up by name, and the max keeps a failed lookup at
        // 0.
        return quint32(std::max(0, QNetworkInterface::interfaceIndexFromName(scope)));
    }
    // Only link-local addresses need a scope; any other address gets 0 whatever interface is
    // passed.
    if (!address.isLinkLocal())
        return 0;
    if (interfaceIndex > 0)
        return quint32(interfaceIndex);
    if (!interfaceName.isEmpty())
        return quint32(std::max(0, QNetworkInterface::interfaceIndexFromName(interfaceName)));
    return 0;
}

} // namespace vx::net
