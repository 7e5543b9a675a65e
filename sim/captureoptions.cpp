/*
 * Defines the simulator's command-line options for its capture traffic and diagnostic log, checks
 * their values, and passes them on. options() supplies the definitions to add to a parser. read()
 * copies the parsed values into the fields and reports the first unusable one. apply() then loads
 * the traffic into a CaptureStreamer and fills the LogStore.
 */
#include "sim/captureoptions.h"

#include "sim/capturestreamer.h"
#include "sim/logstore.h"

#include <QCommandLineParser>

namespace vx::sim {

namespace {
// The same strings name the options in options() and look them up in read(), so the two always
// agree.
const QString TrafficOption = QStringLiteral("traffic");
const QString RateOption = QStringLiteral("traffic-rate");
const QString LogSizeOption = QStringLiteral("log-size");
const QString LogFaultsOption = QStringLiteral("log-faults");
} // namespace

QList<QCommandLineOption> CaptureOptions::options()
{
    return {
        QCommandLineOption(TrafficOption,
            QStringLiteral("Capture traffic: \"synthetic\" (default) or a candump -L log to replay."),
            QStringLiteral("SOURCE")),
        QCommandLineOption(RateOption,
            QStringLiteral(
                "Capture frames per second (default: the traffic's own pace, about 560 for synthetic)."),
            QStringLiteral("FPS")),
        QCommandLineOption(LogSizeOption,
            QStringLiteral("Bytes of generated diagnostic log text (default %1).").arg(DefaultLogSize),
            QStringLiteral("BYTES")),
        QCommandLineOption(LogFaultsOption,
            QStringLiteral("Store one log packet twice and one damaged, and send one unload packet twice.")),
    };
}

bool CaptureOptions::read(const QCommandLineParser &parser, QString &error)
{
    // When the option is absent or "synthetic", trafficFile stays empty, and apply() then keeps
    // the generated mix.
    if (parser.isSet(TrafficOption) && parser.value(TrafficOption) != QLatin1String("synthetic"))
        trafficFile = parser.value(TrafficOption);
    if (parser.isSet(RateOption)) {
        bool ok = false;
        trafficRate = parser.value(RateOption).toDouble(&ok);
        // The rate must be positive and no more than 1e8.
        if (!ok || trafficRate <= 0 || trafficRate > 1e8) {
            error = QStringLiteral("bad value \"%1\" for --traffic-rate").arg(parser.value(RateOption));
            return false;
        }
    }
    if (parser.isSet(LogSizeOption)) {
        bool ok = false;
        // Base 0 accepts "0x" hex and leading-zero octal as well as decimal: "0x4000" reads as
        // 16384.
        logSize = parser.value(LogSizeOption).toUInt(&ok, 0);
        if (!ok) {
            error = QStringLiteral("bad value \"%1\" for --log-size").arg(parser.value(LogSizeOption));
            return false;
        }
    }
    // A plain flag, so it is always set from the parser and never read as a value.
    logFaults = parser.isSet(LogFaultsOption);
    return true;
}

bool CaptureOptions::apply(
    const QHostAddress &address, CaptureStreamer &streamer, LogStore &log, QString &error) const
{
    // A fresh CaptureTraffic holds the synthetic mix. A failed load returns before the streamer or
    // the log is touched.
    CaptureTraffic traffic;
    if (!trafficFile.isEmpty() && !traffic.loadCandump(trafficFile, error))
        return false;
    streamer.setTraffic(traffic);
    streamer.setRate(trafficRate);
    streamer.setSource(address);
    log.generate(logSize, logFaults);
    return true;
}

} // namespace vx::sim
