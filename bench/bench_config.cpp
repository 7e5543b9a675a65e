// Loads, generates, saves and digests a large configuration (8 buses, each with 512
// receive messages of 8 signals and 256 transmit messages of 4 signals) and compares
// each with a bare XML parse of the same file by xmllint, measured in the same run.
#include "config/configfile.h"
#include "config/deviceconfiguration.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace vx;

namespace {

constexpr int Buses = 8;
constexpr int ReceivePerBus = 512;
constexpr int SignalsPerReceive = 8;
constexpr int TransmitPerBus = 256;
constexpr int SignalsPerTransmit = 4;
constexpr int Runs = 5;

DeviceConfigurationPtr largeConfiguration()
{
    auto config = DeviceConfigurationPtr::create(Buses);
    config->setName(QStringLiteral("Benchmark"));
    for (int b = 0; b < Buses; ++b) {
        config->bus(b)->settings().setMode(b % 2 ? BusSettings::ISOCANFD : BusSettings::CAN20B);
        QList<QSharedPointer<RXSignal>> busSignals;
        for (int m = 0; m < ReceivePerBus; ++m) {
            const RxMessagePtr message
                = config->addReceiveMessage(b, CANMessage(CANID(0x100u + quint32(m), CANID::Standard), 8, 3));
            for (int s = 0; s < SignalsPerReceive; ++s) {
                auto signal = QSharedPointer<RXSignal>::create();
                signal->setOffset(quint32(s));
                signal->setLength(1);
                signal->setMask(0xFF);
                config->addRxSignal(signal);
                signal->attach(
                    b, message->id().text(), QStringLiteral("bus%1.msg%2.sig%3").arg(b).arg(m).arg(s));
                signal->setAssigned(true);
                message->appendSignal(signal);
                busSignals.append(signal);
            }
        }
        for (int m = 0; m < TransmitPerBus; ++m) {
            const TxMessagePtr message = config->addTransmitMessage(
                b, CANMessage(CANID(0x18000000u + quint32(m), CANID::Extended), 8, 7));
            for (int s = 0; s < SignalsPerTransmit; ++s) {
                auto signal = QSharedPointer<TXSignal>::create();
                signal->setOffset(quint32(2 * s));
                signal->setLength(1);
                signal->setMask(0x7F);
                signal->setSource(busSignals.at((m * SignalsPerTransmit + s) % busSignals.size()));
                signal->setId(s);
                message->appendSignal(signal);
            }
        }
    }
    config->clearModified();
    return config;
}

// Median of a few runs, in milliseconds; false when a run fails.
bool measure(const std::function<bool()> &run, double &milliseconds)
{
    QList<double> times;
    for (int i = 0; i < Runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!run())
            return false;
        times.append(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    milliseconds = times.at(Runs / 2);
    return true;
}

void report(const char *name, double value, double reference, double goal)
{
    std::printf("%s: %.1f ms; reference xmllint --noout %.1f ms; ratio %.2f (goal %g)\n", name, value,
        reference, value / reference, goal);
    std::fflush(stdout);
}

// The XML document of a saved file without its integrity block, which is no XML.
bool xmlPart(const QString &path, const QString &xmlPath, QString &error)
{
    QFile in(path);
    QFile out(xmlPath);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("cannot copy the XML document");
        return false;
    }
    const QByteArray content = in.readAll();
    return out.write(content.chopped(96)) == content.size() - 96;
}

int failed(const QString &text)
{
    std::fprintf(stderr, "bench_config: %s\n", qPrintable(text));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty())
        return failed(QStringLiteral("xmllint not found (package libxml2-utils)"));
    QTemporaryDir dir;
    if (!dir.isValid())
        return failed(QStringLiteral("no temporary folder"));
    const QString path = dir.filePath(QStringLiteral("large.vxwcfg"));
    const QString xmlPath = dir.filePath(QStringLiteral("large.xml"));
    const DeviceConfigurationPtr config = largeConfiguration();

    QString error;
    double generate = 0, save = 0, load = 0, digest = 0, reference = 0;
    const bool ok = measure(
                        [&] {
                            ConfigFile file(path);
                            error = file.error();
                            return file.generate(config);
                        },
                        generate)
        && measure(
            [&] {
                ConfigFile file(path);
                const bool saved = file.save(config);
                error = file.error();
                return saved;
            },
            save)
        && measure(
            [&] {
                ConfigFile file(path);
                const bool loaded = bool(file.read());
                error = file.error();
                return loaded;
            },
            load)
        && measure(
            [&] {
                ConfigFile file(path);
                return file.digest().size() == 32;
            },
            digest)
        && xmlPart(path, xmlPath, error)
        && measure(
            [&] {
                return QProcess::execute(xmllint, { QStringLiteral("--noout"), xmlPath }) == 0;
            },
            reference);
    if (!ok)
        return failed(error.isEmpty() ? QStringLiteral("a run failed") : error);

    report("config load", load, reference, 3);
    report("config generate", generate, reference, 3);
    report("config save", save, reference, 3);
    report("config digest", digest, reference, 1);
    return 0;
}
