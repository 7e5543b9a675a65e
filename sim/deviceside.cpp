/*
 * Builds the gateway's device-side features, registers each with the shared gateway state, applies
 * the device options, and handles restarts. attach() must come before any restart, because restart
 * and comeBack use the server, announcer factory and output it stores. On restartRequested,
 * restart() silences the server, destroys the announcer and starts the quiet timer. When the timer
 * fires, comeBack() applies a validated firmware version to the identity, resumes the server and
 * announces again.
 */
#include "sim/deviceside.h"

#include "sim/gatewaystate.h"
#include "sim/simoptions.h"
#include "sim/simserver.h"

#include <QFile>
#include <QTimerEvent>

namespace vx::sim {

DeviceSide::DeviceSide(GatewayState &state, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_system(state)
    , m_config(state)
    , m_capture(state)
{
    m_state.addFeature(&m_system);
    m_state.addFeature(&m_config);
    m_state.addFeature(&m_firmware);
    m_state.addFeature(&m_capture);
    m_state.addFeature(&m_log);
    // The lambdas capture this; the log store is a member, so it lives as long as the system
    // service that calls them.
    m_system.setLogSource([this] { return m_log.status(); }, [this] { return m_log.erase(); });
}

DeviceSide::~DeviceSide() = default;

bool DeviceSide::configure(const SimOptions &options, QString &error)
{
    for (quint32 code : options.ignored)
        m_state.setIgnored(code);
    m_config.setShortAck(options.shortAck);
    m_firmware.setShortAck(options.shortAck);
    m_config.setStoreDir(options.storeDir);
    if (options.retrieveTotal >= 0)
        m_config.setReportedTotal(quint32(options.retrieveTotal));
    // Capture options are applied before the configuration file is read, and a capture error stops
    // configuration there.
    if (!options.capture.apply(options.address, m_capture, m_log, error))
        return false;
    if (options.configFile.isEmpty())
        return true;
    QFile file(options.configFile);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read the configuration \"%1\": %2")
                    .arg(options.configFile, file.errorString());
        return false;
    }
    // The file's bytes go through store(), so they are padded, counted as the software
    // configuration and written to the store folder.
    m_config.store(file.readAll());
    return true;
}

void DeviceSide::attach(SimServer &server, Announce announce, Output output)
{
    m_server = &server;
    m_announce = std::move(announce);
    m_output = std::move(output);
    connect(&server, &SimServer::restartRequested, this, &DeviceSide::restart);
    // Held until restart() resets it, which destroys the announcer.
    m_announcer = m_announce(m_state.identity());
}

void DeviceSide::restart()
{
    // A restart asked for while already quiet is ignored.
    if (m_quiet.isActive())
        return;
    m_output(QStringLiteral("vxgw-sim restarting"));
    m_server->goQuiet();
    m_announcer.reset();
    m_quiet.start(QuietMs, this);
}

void DeviceSide::timerEvent(QTimerEvent *event)
{
    // Timer events other than the quiet timer are ignored here.
    if (event->timerId() != m_quiet.timerId())
        return;
    m_quiet.stop();
    comeBack();
}

void DeviceSide::comeBack()
{
    GatewayIdentity identity = m_state.identity();
    DeviceVersion installed;
    // installPending yields a validated version only once; the gateway then comes back with that
    // version and out of bootloader mode.
    if (m_firmware.installPending(installed)) {
        identity.version = installed;
        identity.bootloader = false;
        m_state.setIdentity(identity);
    }
    QString error;
    // If resuming fails, the error is printed and the gateway stays quiet with no announcer.
    if (!m_server->resume(error)) {
        m_output(QStringLiteral("vxgw-sim: ") + error);
        return;
    }
    m_announcer = m_announce(identity);
    m_output(QStringLiteral("vxgw-sim back on [%1]:%2 version %3")
                 .arg(m_server->address().toString())
                 .arg(m_server->port())
                 .arg(identity.version.toString()));
}

} // namespace vx::sim
