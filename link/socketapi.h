#pragma once

#include <QHostAddress>
#include <QString>

// The one place that calls the operating system's socket API (POSIX here). The TCP
// client and the capture receiver build on it; everything else uses these calls.
//
// Errors: "would block" (EAGAIN / EWOULDBLOCK) is reported apart; EINTR is retried
// inside every call; EPIPE, ECONNRESET and every other failure of a transfer mean
// the link is lost. Sends never raise SIGPIPE.
namespace vx::net {

bool startup(QString *error = nullptr);
void cleanup();

using Socket = int;
inline constexpr Socket InvalidSocket = -1;

// Outcome of a send or receive.
enum class Io {
    Done, // at least one byte moved
    WouldBlock, // nothing to do now; try again in a later pass
    Closed, // the peer closed or the link failed
};

enum class Connect { Connected, InProgress, Failed };
enum class Wait { Ready, TimedOut, Failed };

// An IPv6 socket of the given type (SOCK_STREAM, SOCK_DGRAM), close-on-exec.
Socket createSocket(int type);
void closeSocket(Socket &socket);

bool setNonBlocking(Socket socket);
bool setOption(Socket socket, int level, int name, int value);
bool setOption(Socket socket, int level, int name, const void *value, unsigned length);
bool getOption(Socket socket, int level, int name, int *value);

// scopeId: the interface index a link-local address needs; 0 for other addresses.
bool bindTo(Socket socket, const QHostAddress &address, quint16 port, quint32 scopeId);
// Starts a connect on a non-blocking socket; InProgress completes through
// waitWritable() and connectResult().
Connect connectTo(Socket socket, const QHostAddress &address, quint16 port, quint32 scopeId);
// The outcome of a finished non-blocking connect: 0 on success, else the error code.
int connectResult(Socket socket);

// poll() for readability / writability for at most timeoutMs. A peer that hung up
// or an error on the socket counts as ready: the next receive reports it.
Wait waitReadable(Socket socket, int timeoutMs);
// As waitReadable, but also ends early when wakeUp is signalled (then TimedOut, with
// the signal consumed).
Wait waitReadable(Socket socket, int wakeUp, int timeoutMs);
Wait waitWritable(Socket socket, int timeoutMs);

Io receive(Socket socket, char *buffer, int size, int *received);
// Ends the sending direction of a stream socket (the peer reads the end of the stream)
// while receiving goes on.
bool shutdownSend(Socket socket);
Io send(Socket socket, const char *bytes, int size, int *sent);
// One datagram, with its source address and the interface it arrived on (when
// IPV6_RECVPKTINFO is set on the socket; 0 otherwise).
Io receiveFrom(
    Socket socket, char *buffer, int size, int *received, QHostAddress *source, int *interfaceIndex);

// One datagram to a (multicast) address; scopeId as for bindTo.
Io sendTo(Socket socket, const char *bytes, int size, const QHostAddress &address, quint16 port,
    quint32 scopeId, int *sent);
// Joins a multicast group on the interface with that index (0: the kernel's choice).
bool joinGroup(Socket socket, const QHostAddress &group, int interfaceIndex);
// Asks for a receive buffer of the given size, above net.core.rmem_max where the
// process may (CAP_NET_ADMIN); returns the size the kernel granted, or -1.
int setReceiveBuffer(Socket socket, int bytes);

// A wake-up for a thread waiting in waitReadable: another thread signals it. -1 when
// none can be made (the waiter then only times out).
int createWakeUp();
void signalWakeUp(int wakeUp);
void closeWakeUp(int &wakeUp);

// errno of the last failed call of this thread, and its text.
int lastError();
QString errorText(int error);

// The scope id that a link-local address needs on Linux: the address's own
// ("fe80::1%eth0"), else the index of the named interface, else 0.
quint32 scopeIdFor(
    const QHostAddress &address, const QString &interfaceName = QString(), int interfaceIndex = 0);

} // namespace vx::net
