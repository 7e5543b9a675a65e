/*
 * Starts the simulated gateway process. It parses the options, builds the GatewayState with its
 * configured rejections and lets DeviceSide set up the device-side parts. It then opens the
 * network server and has DeviceSide announce the gateway over mDNS after each restart. The ready
 * line goes out only after listening succeeds; after that the Qt event loop runs everything.
 */
#include "link/networkmessage.h"
#include "sim/deviceside.h"
#include "sim/gatewaystate.h"
#include "sim/mdnsresponder.h"
#include "sim/simoptions.h"
#include "sim/simserver.h"

#include <QCoreApplication>

#include <cstdio>

using namespace vx::sim;

namespace {
// Flushes after each line, so a process reading the pipe sees the line at once and not when a
// buffer fills.
void writeLine(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vxgw-sim"));
    vx::registerNetworkTypes();

    SimOptions options;
    QString error;
    QString help;
    // A false return with no error text means help was asked for, which is a success (exit 0). A
    // real parse error exits with 2, the same as a configuration error; a listen failure exits
    // with 1.
    if (!SimOptions::parse(app.arguments(), options, error, help)) {
        if (error.isEmpty()) {
            writeLine(stdout, help);
            return 0;
        }
        writeLine(stderr, QStringLiteral("vxgw-sim: ") + error);
        return 2;
    }

    GatewayState state(options.identity);
    for (auto it = options.rejections.cbegin(); it != options.rejections.cend(); ++it)
        state.setRejection(it.key(), vx::DeviceError(it.value()));
    DeviceSide device(state);
    if (!device.configure(options, error)) {
        writeLine(stderr, QStringLiteral("vxgw-sim: ") + error);
        return 2;
    }

    // The logger stays empty unless the verbose option is given. The server and each responder get
    // this same logger.
    Session::Logger log;
    if (options.verbose)
        log = [](const QString &line) { writeLine(stdout, line); };
    SimServer server(state, options.faults, log);
    server.setDropInputOnReset(options.dropInputOnReset);
    if (!server.listen(options.address, options.port, error)) {
        writeLine(stderr, QStringLiteral("vxgw-sim: ") + error);
        return 1;
    }

    // Announced again with the identity it has after each restart.
    device.attach(
        server,
        [&](const vx::sim::GatewayIdentity &id) {
            // A new responder is built from the identity passed in, so a changed name, serial or
            // version is announced under the new values.
            auto responder = std::make_unique<MdnsResponder>(
                id.name, id.serial, id.version.toString(), server.port(), server.address(), id.bootloader);
            responder->setLogger(log);
            QString why;
            // Without discovery the gateway can still be reached by its address (as on ::1).
            if (!responder->start(why))
                writeLine(stderr, QStringLiteral("vxgw-sim: not announced: ") + why);
            // The responder is handed back even when start failed. Only the stop in its destructor
            // sends the goodbye, and it does nothing without a socket.
            return std::unique_ptr<QObject>(std::move(responder));
        },
        [](const QString &line) { writeLine(stdout, line); });

    // Test fixtures wait for this line; keep its form.
    writeLine(stdout,
        QStringLiteral("vxgw-sim listening on [%1]:%2 serial %3")
            .arg(server.address().toString())
            .arg(server.port())
            .arg(options.identity.serial));
    return app.exec();
}
