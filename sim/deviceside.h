#pragma once

#include "sim/capturestreamer.h"
#include "sim/configstore.h"
#include "sim/firmwarestore.h"
#include "sim/gatewayidentity.h"
#include "sim/logstore.h"
#include "sim/systemservice.h"

#include <QBasicTimer>
#include <QObject>

#include <functional>
#include <memory>

namespace vx::sim {

class GatewayState;
class SimServer;
struct SimOptions;

// The gateway's device side beyond the capabilities and keep-alive: system requests,
// stored configuration, firmware update, capture stream and diagnostic log, added to
// the gateway state; and the restart that 0x2225 and 0x2226 ask for: the connection is
// dropped, the gateway goes quiet for QuietMs (no listener, no announcement), then
// listens and announces again, with the version of a firmware package validated before
// the restart.
class DeviceSide : public QObject
{
    Q_OBJECT
public:
    static constexpr int QuietMs = 2000;

    // Starts announcing the identity; the announcer lives until the next restart.
    using Announce = std::function<std::unique_ptr<QObject>(const GatewayIdentity &identity)>;
    using Output = std::function<void(const QString &line)>;

    explicit DeviceSide(GatewayState &state, QObject *parent = nullptr);
    ~DeviceSide() override;

    // Takes the options that concern the device side (stored configuration, faults);
    // false with the error text when the configuration file cannot be read.
    bool configure(const SimOptions &options, QString &error);
    // From now on restarts go through the server; announces at once.
    void attach(SimServer &server, Announce announce, Output output);

    SystemService &system() { return m_system; }
    ConfigStore &configStore() { return m_config; }
    FirmwareStore &firmware() { return m_firmware; }
    CaptureStreamer &capture() { return m_capture; }
    LogStore &log() { return m_log; }

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void restart();
    void comeBack();

    GatewayState &m_state;
    SystemService m_system;
    ConfigStore m_config;
    FirmwareStore m_firmware;
    CaptureStreamer m_capture;
    LogStore m_log;
    SimServer *m_server = nullptr;
    Announce m_announce;
    Output m_output;
    std::unique_ptr<QObject> m_announcer;
    QBasicTimer m_quiet;
};

} // namespace vx::sim
