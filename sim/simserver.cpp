#include "sim/simserver.h"

#include "sim/faultplan.h"
#include "sim/gatewaystate.h"

#include <QTcpSocket>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vx::sim {

SimServer::SimServer(GatewayState &state, const FaultPlan &faults, Session::Logger log, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_faults(faults)
    , m_log(std::move(log))
{
    connect(&m_server, &QTcpServer::newConnection, this, &SimServer::onNewConnection);
    m_pollTimer.setInterval(PollIntervalMs);
    connect(&m_pollTimer, &QTimer::timeout, this, &SimServer::onPoll);
}

SimServer::~SimServer()
{
    if (m_watch >= 0)
        ::close(m_watch);
}

bool SimServer::listen(const QHostAddress &address, quint16 port, QString &error)
{
    if (m_server.listen(address, port)) {
        m_address = m_server.serverAddress();
        m_port = m_server.serverPort();
        return true;
    }
    error = QStringLiteral("cannot listen on [%1]:%2: %3")
                .arg(address.toString())
                .arg(port)
                .arg(m_server.errorString());
    return false;
}

void SimServer::goQuiet()
{
    log(QStringLiteral("restarting: going quiet"));
    m_server.close();
    if (m_socket)
        m_socket->disconnectFromHost();
}

bool SimServer::resume(QString &error)
{
    log(QStringLiteral("restarted"));
    return listen(m_address, m_port, error);
}

void SimServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        const QString peer
            = QStringLiteral("[%1]:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort());
        // A program that reconnects closes its old connection just before: let that close,
        // already on its way, end the old connection first.
        if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState)
            m_socket->waitForReadyRead(0);
        if (m_socket) {
            // The gateway serves one program at a time.
            log(QStringLiteral("refused a second connection from ") + peer);
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A connection still draining its last messages is done with first.
        if (m_session) {
            m_session->processPending();
            endConnection();
        }
        log(QStringLiteral("connection from ") + peer);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_socket = socket;
        m_session = std::make_unique<Session>(m_state, m_faults, m_log);
        m_session->setPaced(m_dropInputOnReset);
        if (m_dropInputOnReset)
            m_watch = ::dup(int(socket->socketDescriptor()));
        connect(socket, &QTcpSocket::readyRead, this, &SimServer::onReadyRead);
        connect(socket, &QTcpSocket::disconnected, this, &SimServer::onDisconnected);
        m_pollTimer.start();
        closeIfRequested();
    }
}

void SimServer::onReadyRead()
{
    if (!m_socket || !m_session)
        return;
    const QByteArray bytes = m_socket->readAll();
    const QByteArray reply = m_session->receive(bytes.constData(), bytes.size());
    if (!reply.isEmpty())
        write(reply);
    closeIfRequested();
    if (m_state.takeRestartRequest())
        emit restartRequested();
}

void SimServer::onPoll()
{
    if (!m_session)
        return;
    if (!m_socket) {
        drainStep();
        return;
    }
    const QByteArray bytes = m_session->poll();
    if (!bytes.isEmpty())
        write(bytes);
    // A paced session answers requests here, a restart among them.
    closeIfRequested();
    if (m_state.takeRestartRequest())
        emit restartRequested();
}

void SimServer::onDisconnected()
{
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    if (socket != m_socket)
        return;
    m_socket = nullptr;
    socket->deleteLater();
    // The program closed its sending side: a small stack goes on with what it received,
    // answering on the half-open link, until a reset stops it.
    if (m_watch >= 0 && m_session->pendingCount() > 0 && !connectionReset()) {
        log(QStringLiteral("end of the program's stream, %1 messages still to process")
                .arg(m_session->pendingCount()));
        return;
    }
    endConnection();
}

bool SimServer::connectionReset() const
{
    tcp_info info {};
    socklen_t size = sizeof info;
    // A reset leaves the connection closed at once; a close from the program leaves it
    // waiting for ours.
    return ::getsockopt(m_watch, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && info.tcpi_state == TCP_CLOSE;
}

void SimServer::drainStep()
{
    if (connectionReset() || m_session->pendingCount() == 0) {
        endConnection();
        return;
    }
    const QByteArray bytes = m_session->processNext();
    if (!bytes.isEmpty())
        ::send(m_watch, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (m_session->closeRequested())
        endConnection();
    if (m_state.takeRestartRequest())
        emit restartRequested();
}

void SimServer::endConnection()
{
    if (m_watch >= 0) {
        if (connectionReset()) {
            log(QStringLiteral("connection reset: %1 unprocessed messages dropped")
                    .arg(m_session->dropPending()));
        }
        ::close(m_watch);
        m_watch = -1;
    }
    log(QStringLiteral("connection closed"));
    m_pollTimer.stop();
    m_state.connectionClosed();
    m_session.reset();
}

void SimServer::closeIfRequested()
{
    // A graceful close: the replies written so far still reach the program.
    if (m_socket && m_session && m_session->closeRequested())
        m_socket->disconnectFromHost();
}

void SimServer::write(const QByteArray &bytes)
{
    if (!m_faults.trickle()) {
        m_socket->write(bytes);
        return;
    }
    for (const char byte : bytes) {
        m_socket->write(&byte, 1);
        m_socket->flush();
    }
}

void SimServer::log(const QString &line) const
{
    if (m_log)
        m_log(line);
}

} // namespace vx::sim
