// Configuration send of a 256 KiB image and firmware update of a 1 MiB package through
// the activities and the connection thread, against the gateway simulator in a private
// network namespace. Each is held against the same exchange with the same simulator in the
// same run, message for message, driven in this process from a blocking socket with no
// thread, queue, activity or signal (the protocol has one packet in flight, so what the two
// differ by is our own cost per packet). Both sides are timed from the first request to the
// acknowledgement that completes the operation.
//
// Runs itself under tests/net/netns-run when it is not inside a namespace already.
#include "app/crc32.h"
#include "link/commandcodes.h"
#include "link/firmwarepackage.h"
#include "link/messagereader.h"
#include "link/msg_command.h"
#include "link/msg_data.h"
#include "link/socketapi.h"
#include "link/tcpclient.h"
#include "ops/configblock.h"
#include "ops/firmware.h"
#include "ops/sendconfig.h"
#include "support/netns.h"
#include "support/simprocess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QThread>
#include <QtEndian>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>

using namespace vx;

namespace {

constexpr qsizetype ImageSize = 256 * 1024;
constexpr qsizetype PackageSize = 1024 * 1024;
constexpr int Runs = 5;
constexpr double Goal = 0.8;

// A device image the gateway accepts: header (tag, no signals, 8 buses, body size, body
// CRC) and an opaque body.
QByteArray image()
{
    QByteArray body(ImageSize - 20, '\0');
    for (qsizetype i = 0; i < body.size(); ++i)
        body[i] = char(i * 31 + 7);
    QByteArray header(20, '\0');
    qToLittleEndian<quint32>(0x47572143u, header.data());
    qToLittleEndian<quint32>(8, header.data() + 8);
    qToLittleEndian<quint32>(quint32(body.size()), header.data() + 12);
    qToLittleEndian<quint32>(crc32(body), header.data() + 16);
    return header + body;
}

QByteArray package()
{
    QByteArray body(PackageSize - FirmwarePackage::HeaderSize, '\0');
    for (qsizetype i = 0; i < body.size(); ++i)
        body[i] = char(i * 13 + 5);
    return FirmwarePackage::build(DeviceVersion::fromFirmware(CarriedFirmwareVersion), body);
}

// Seconds an activity takes from start to completed, or a negative value when it fails.
double timeActivity(TCPClient &client, const QSharedPointer<IActivity> &activity,
    const std::function<void()> &start, const std::function<void()> &restartTimer)
{
    QEventLoop loop;
    bool ok = false;
    QObject::connect(activity.data(), &IActivity::completed, &loop, [&] {
        ok = true;
        loop.quit();
    });
    QObject::connect(activity.data(), &IActivity::error, &loop, &QEventLoop::quit);
    QObject::connect(activity.data(), &IActivity::timedOut, &loop, &QEventLoop::quit);
    QObject::connect(activity.data(), &IActivity::progress, &loop, restartTimer);
    QObject::connect(&client, &TCPClient::connectionLost, &loop, &QEventLoop::quit);
    client.addActivity(activity);
    QElapsedTimer timer;
    timer.start();
    start();
    loop.exec();
    const double seconds = timer.nsecsElapsed() / 1e9;
    client.removeActivity(activity);
    return ok ? seconds : -1;
}

// The reference side: the same exchange as an activity, message for message, on a
// blocking socket with no thread, queue, activity or signal.
class PlainLink
{
public:
    ~PlainLink() { net::closeSocket(m_socket); }

    // Connects and waits until the simulator serves this connection: it refuses a new
    // one while it has not yet seen the end of the last.
    bool open(const test::SimProcess &sim)
    {
        for (int attempt = 0; attempt < 40; ++attempt) {
            net::closeSocket(m_socket);
            m_reader.reset();
            m_socket = net::createSocket(SOCK_STREAM);
            if (m_socket != net::InvalidSocket
                && net::connectTo(m_socket, QHostAddress(sim.address()), sim.port(), 0)
                    == net::Connect::Connected
                && net::setOption(m_socket, IPPROTO_TCP, TCP_NODELAY, 1)
                && command(route::Firmware, cmd::FirmwareEnd))
                return true;
            QThread::msleep(25);
        }
        return false;
    }

    // Sends the message and reads until its acknowledgement (true) or a rejection;
    // other replies (progress reports) are read and passed over.
    bool request(INetworkMessage &message)
    {
        message.finalize();
        for (int done = 0; done < message.length();) {
            int sent = 0;
            if (net::send(m_socket, message.data() + done, message.length() - done, &sent) != net::Io::Done)
                return false;
            done += sent;
        }
        char buffer[MessageReader::ChunkSize];
        for (;;) {
            int received = 0;
            if (net::receive(m_socket, buffer, m_reader.wanted(), &received) != net::Io::Done)
                return false;
            const std::unique_ptr<INetworkMessage> reply = m_reader.consume(buffer, received);
            const auto *command = qobject_cast<const msg::Command *>(reply.get());
            if (command && command->code() == cmd::Acknowledge)
                return true;
            if (command && command->code() == cmd::Reject)
                return false;
        }
    }

    bool command(quint32 routingId, quint32 code, std::initializer_list<quint32> words = {}, quint8 byte0 = 0)
    {
        msg::Command command;
        command.setRoutingId(routingId);
        command.setCode(code);
        int index = 0;
        for (quint32 word : words)
            command.setWord(index++, word);
        command.setByte(0, byte0);
        return request(command);
    }

    // The bytes in packets of at most 1416 bytes, each acknowledged.
    bool packets(quint32 routingId, msg::Data::Block kind, const QByteArray &bytes)
    {
        for (qsizetype done = 0; done < bytes.size(); done += msg::Data::MaxPayload) {
            msg::Data packet(kind);
            packet.setRoutingId(routingId);
            packet.setPayload(bytes.constData() + done,
                int(std::min<qsizetype>(msg::Data::MaxPayload, bytes.size() - done)));
            if (!request(packet))
                return false;
        }
        return true;
    }

private:
    net::Socket m_socket = net::InvalidSocket;
    MessageReader m_reader;
};

// Seconds from the first request to the acknowledgement that completes the activity,
// negative on failure.
double plainSend(PlainLink &link, const QByteArray &deviceImage)
{
    const ConfigBlock block(deviceImage);
    QElapsedTimer timer;
    timer.start();
    const bool ok = link.command(route::SendConfig, cmd::ConfigOpen)
        && link.command(
            route::SendConfig, cmd::ConfigAnnounce, { 0, 0, 0, block.size, block.paddedSize, block.crc })
        && link.command(route::SendConfig, cmd::ConfigBlockBegin, {}, 2)
        && link.packets(route::SendConfig, msg::Data::Block::Configuration, block.data)
        && link.command(route::SendConfig, cmd::ConfigBlocksSent);
    return ok ? timer.nsecsElapsed() / 1e9 : -1;
}

double plainFirmware(PlainLink &link, const QByteArray &package)
{
    QElapsedTimer timer;
    timer.start();
    const bool ok = link.command(route::Firmware, cmd::FirmwareBegin, { quint32(package.size()) })
        && link.packets(route::Firmware, msg::Data::Block::Firmware, package)
        && link.command(route::Firmware, cmd::FirmwareValidate);
    const double seconds = timer.nsecsElapsed() / 1e9;
    return ok && link.command(route::Firmware, cmd::FirmwareEnd) ? seconds : -1;
}

bool connectClient(TCPClient &client, const test::SimProcess &sim)
{
    QEventLoop loop;
    bool connected = false;
    QObject::connect(&client, &TCPClient::connected, &loop, [&] {
        connected = true;
        loop.quit();
    });
    QObject::connect(&client, &TCPClient::connectionFailed, &loop, &QEventLoop::quit);
    DeviceEndpoint endpoint;
    endpoint.address = QHostAddress(sim.address());
    endpoint.port = sim.port();
    if (!client.connectToDevice(endpoint, QString()))
        return false;
    loop.exec();
    return connected;
}

double megabytesPerSecond(qsizetype bytes, double seconds)
{
    return double(bytes) / seconds / 1e6;
}

void report(const char *name, double rate, double reference)
{
    std::printf("%s (in this process): %.2f MB/s; reference the same exchange on a blocking socket (in this "
                "process) %.2f MB/s; ratio %.2f (goal at least %.1f)\n",
        name, rate, reference, rate / reference, Goal);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    registerNetworkTypes();
    if (!test::NetNs::active())
        return test::NetNs::rerunInside(QStringLiteral(VX_NETNS_RUN), "bench_transfer");
    qputenv("VX_SIM", VX_SIM_PATH);
    net::startup();

    test::SimProcess sim;
    if (!sim.start()) {
        std::fprintf(stderr, "bench_transfer: %s\n", qPrintable(sim.errorString()));
        return 1;
    }
    const QByteArray deviceImage = image();
    const QByteArray firmware = package();
    double bestSend = -1;
    double bestFirmware = -1;
    double bestSendReference = -1;
    double bestFirmwareReference = -1;
    // Measures and references take turns, so that both meet the same load on the machine.
    for (int run = 0; run < Runs; ++run) {
        // The simulator refuses a connection while it has not yet seen the end of the last.
        QThread::msleep(run > 0 ? 50 : 0);
        TCPClient client;
        if (!connectClient(client, sim)) {
            std::fprintf(stderr, "bench_transfer: cannot connect to the simulator\n");
            return 1;
        }
        auto send = makeActivity<act::SendConfig>(QByteArray(), deviceImage, &client);
        const double sendSeconds = timeActivity(
            client, send, [&] { send->start(); }, [&] { send->restartTimer(); });
        send->stop();
        auto update = makeActivity<act::Firmware>(firmware, &client);
        const double firmwareSeconds = timeActivity(
            client, update, [&] { update->start(); }, [&] { update->restartTimer(); });
        update->stop();
        // The simulator serves one connection at a time.
        client.stop();
        PlainLink link;
        const bool opened = link.open(sim);
        const double sendReferenceSeconds = opened ? plainSend(link, deviceImage) : -1;
        const double firmwareReferenceSeconds = opened ? plainFirmware(link, firmware) : -1;
        if (sendSeconds < 0 || firmwareSeconds < 0 || sendReferenceSeconds < 0
            || firmwareReferenceSeconds < 0) {
            std::fprintf(stderr, "bench_transfer: a transfer failed\n");
            return 1;
        }
        bestSend = std::max(bestSend, megabytesPerSecond(deviceImage.size(), sendSeconds));
        bestFirmware = std::max(bestFirmware, megabytesPerSecond(firmware.size(), firmwareSeconds));
        bestSendReference
            = std::max(bestSendReference, megabytesPerSecond(deviceImage.size(), sendReferenceSeconds));
        bestFirmwareReference
            = std::max(bestFirmwareReference, megabytesPerSecond(firmware.size(), firmwareReferenceSeconds));
    }
    report("configuration send of a 256 KiB image", bestSend, bestSendReference);
    report("firmware update of a 1 MiB package", bestFirmware, bestFirmwareReference);
    return 0;
}
