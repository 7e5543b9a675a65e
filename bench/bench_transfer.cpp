// Configuration send of a 256 KiB image and firmware update of a 1 MiB package through
// the activities and the connection thread, against the gateway simulator in a private
// network namespace; the reference, in the same run and over the same link, is a plain
// request / acknowledgement ping-pong of 1436-byte messages on a blocking socket.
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
#include "ops/firmware.h"
#include "ops/sendconfig.h"
#include "support/netns.h"
#include "support/simprocess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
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
constexpr double Goal = 0.5;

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

bool sendAll(net::Socket socket, INetworkMessage &message)
{
    message.finalize();
    int done = 0;
    while (done < message.length()) {
        int sent = 0;
        if (net::send(socket, message.data() + done, message.length() - done, &sent) != net::Io::Done)
            return false;
        done += sent;
    }
    return true;
}

// Reads until one message has arrived.
bool receiveOne(net::Socket socket, MessageReader &reader)
{
    char buffer[MessageReader::ChunkSize];
    for (;;) {
        int received = 0;
        if (net::receive(socket, buffer, reader.wanted(), &received) != net::Io::Done)
            return false;
        if (reader.consume(buffer, received))
            return true;
    }
}

// The reference: packets of 1416 bytes (1436 on the wire) each answered by a 56-byte
// acknowledgement, on a blocking socket with no thread, queue or activity; seconds for
// bytes, negative on failure.
double pingPong(const test::SimProcess &sim, qsizetype bytes)
{
    net::Socket socket = net::createSocket(SOCK_STREAM);
    const QHostAddress address(sim.address());
    if (socket == net::InvalidSocket
        || net::connectTo(socket, address, sim.port(), 0) != net::Connect::Connected
        || !net::setOption(socket, IPPROTO_TCP, TCP_NODELAY, 1)) {
        net::closeSocket(socket);
        return -1;
    }
    MessageReader reader;
    msg::Command begin;
    begin.setRoutingId(route::Firmware);
    begin.setCode(cmd::FirmwareBegin);
    begin.setWord(0, quint32(bytes));
    bool ok = sendAll(socket, begin) && receiveOne(socket, reader);
    const QByteArray payload(msg::Data::MaxPayload, '\x42');
    QElapsedTimer timer;
    timer.start();
    for (qsizetype done = 0; ok && done < bytes; done += payload.size()) {
        msg::Data packet(msg::Data::Block::Firmware);
        packet.setRoutingId(route::Firmware);
        packet.setPayload(payload.constData(), int(std::min<qsizetype>(payload.size(), bytes - done)));
        ok = sendAll(socket, packet) && receiveOne(socket, reader);
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    msg::Command end;
    end.setRoutingId(route::Firmware);
    end.setCode(cmd::FirmwareEnd);
    ok = ok && sendAll(socket, end) && receiveOne(socket, reader);
    net::closeSocket(socket);
    return ok ? seconds : -1;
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
    std::printf(
        "%s: %.2f MB/s; reference ping-pong of 1436-byte messages %.2f MB/s; ratio %.2f (goal %.1f)\n", name,
        rate, reference, rate / reference, Goal);
    std::fflush(stdout);
}

int runInNamespace()
{
    const QString script = QStringLiteral(VX_NETNS_RUN);
    const QString self = QCoreApplication::applicationFilePath();
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(script, { self });
    if (!process.waitForStarted() || !process.waitForFinished(-1))
        return 1;
    if (process.exitCode() == 77)
        std::fprintf(stderr, "bench_transfer: skipped: no private network namespace here (needs root)\n");
    return process.exitCode();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    registerNetworkTypes();
    if (!test::NetNs::active())
        return runInNamespace();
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
    double bestReference = -1;
    // Measures and reference take turns, so that both meet the same load on the machine.
    for (int run = 0; run < Runs; ++run) {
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
        const double referenceSeconds = pingPong(sim, PackageSize);
        if (sendSeconds < 0 || firmwareSeconds < 0 || referenceSeconds < 0) {
            std::fprintf(stderr, "bench_transfer: a transfer failed\n");
            return 1;
        }
        bestSend = std::max(bestSend, megabytesPerSecond(deviceImage.size(), sendSeconds));
        bestFirmware = std::max(bestFirmware, megabytesPerSecond(firmware.size(), firmwareSeconds));
        bestReference = std::max(bestReference, megabytesPerSecond(PackageSize, referenceSeconds));
    }
    report("configuration send of a 256 KiB image", bestSend, bestReference);
    report("firmware update of a 1 MiB package", bestFirmware, bestReference);
    return 0;
}
