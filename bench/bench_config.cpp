// Loads, saves and digests a large configuration (8 buses, each with 512 receive
// messages of 8 signals and 256 transmit messages of 4 signals), each against a reference
// that does the same work on the same bytes and is started the same way, measured in the
// same run with the runs of both taking turns:
//   - load, as a process (this program with --load), against xmllint --noout, as a process,
//     on the same document (the file without its integrity block, which is no XML);
//   - save (generate, integrity block, write and replace), in this process, against a
//     plain loop writing the same bytes to a file in this process;
//   - digest, as a process (this program with --digest), against sha256sum, as a process,
//     of the same bytes (the file without its integrity block).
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

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using namespace vx;

namespace {

constexpr int Buses = 8;
constexpr int ReceivePerBus = 512;
constexpr int SignalsPerReceive = 8;
constexpr int TransmitPerBus = 256;
constexpr int SignalsPerTransmit = 4;
constexpr int Runs = 7;
constexpr double LoadGoal = 1.5;
constexpr double SaveGoal = 20;
constexpr double DigestGoal = 1;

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

using Run = std::function<bool()>;

// Runs ours and the reference in turns, so that both meet the same load on the machine;
// the medians in milliseconds, false when a run fails.
bool measure(const Run &ours, const Run &reference, double &oursMs, double &referenceMs)
{
    QList<double> oursTimes;
    QList<double> referenceTimes;
    for (int i = 0; i < Runs; ++i) {
        for (auto [run, times] :
            { std::pair { &ours, &oursTimes }, std::pair { &reference, &referenceTimes } }) {
            QElapsedTimer timer;
            timer.start();
            if (!(*run)())
                return false;
            times->append(double(timer.nsecsElapsed()) / 1e6);
        }
    }
    std::sort(oursTimes.begin(), oursTimes.end());
    std::sort(referenceTimes.begin(), referenceTimes.end());
    oursMs = oursTimes.at(Runs / 2);
    referenceMs = referenceTimes.at(Runs / 2);
    return true;
}

void report(const char *name, double value, const char *reference, double referenceValue, double goal)
{
    std::printf("%s: %.1f ms; reference %s %.1f ms; ratio %.2f (goal at most %g)\n", name, value, reference,
        referenceValue, value / referenceValue, goal);
    std::fflush(stdout);
}

// Runs a program to its end with its output discarded; true when it succeeded.
bool runProcess(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

// The same bytes written by a plain loop of write calls and synced to the disk, as the
// save does before it puts the file in place.
bool writePlain(const QString &path, const QByteArray &bytes)
{
    const int fd
        = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        done += written;
    }
    const bool synced = done == bytes.size() && ::fdatasync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

int failed(const QString &text)
{
    std::fprintf(stderr, "bench_config: %s\n", qPrintable(text));
    return 1;
}

// The measured side started as a process: --load FILE or --digest FILE.
int runChild(const QString &mode, const QString &path)
{
    ConfigFile file(path);
    if (mode == QLatin1String("--load")) {
        if (!file.read())
            return failed(file.error());
        return 0;
    }
    const QByteArray digest = file.digest();
    if (digest.isEmpty())
        return failed(QStringLiteral("no digest of %1").arg(path));
    std::printf("%s  %s\n", digest.toHex().constData(), qPrintable(path));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3)
        return runChild(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty())
        return failed(QStringLiteral("xmllint not found (package libxml2-utils)"));
    const QString sha256sum = QStandardPaths::findExecutable(QStringLiteral("sha256sum"));
    if (sha256sum.isEmpty())
        return failed(QStringLiteral("sha256sum not found (package coreutils)"));
    QTemporaryDir dir;
    if (!dir.isValid())
        return failed(QStringLiteral("no temporary folder"));
    const QString path = dir.filePath(QStringLiteral("large.vxwcfg"));
    const QString xmlPath = dir.filePath(QStringLiteral("large.xml"));
    const QString plainPath = dir.filePath(QStringLiteral("plain.vxwcfg"));
    const DeviceConfigurationPtr config = largeConfiguration();

    // The bytes of the saved file, for the plain writer and the references.
    ConfigFile saved(path);
    if (!saved.save(config))
        return failed(saved.error());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failed(QStringLiteral("cannot read the saved file"));
    const QByteArray bytes = file.readAll();
    QFile xml(xmlPath);
    if (!xml.open(QIODevice::WriteOnly) || xml.write(bytes.chopped(96)) != bytes.size() - 96 || !xml.flush())
        return failed(QStringLiteral("cannot write the XML document"));

    QString error;
    double load = 0, loadReference = 0, save = 0, saveReference = 0, digest = 0, digestReference = 0;
    const bool ok = measure(
                        [&] {
                            return runProcess(self, { QStringLiteral("--load"), path });
                        },
                        [&] {
                            return runProcess(xmllint, { QStringLiteral("--noout"), xmlPath });
                        },
                        load, loadReference)
        && measure(
            [&] {
                ConfigFile file(path);
                const bool done = file.save(config);
                error = file.error();
                return done;
            },
            [&] { return writePlain(plainPath, bytes); }, save, saveReference)
        && measure(
            [&] {
                return runProcess(self, { QStringLiteral("--digest"), path });
            },
            [&] { return runProcess(sha256sum, { xmlPath }); }, digest, digestReference);
    if (!ok)
        return failed(error.isEmpty() ? QStringLiteral("a run failed") : error);

    const QByteArray megabytes = QByteArray::number(double(bytes.size()) / 1e6, 'f', 1);
    report("config load (as a process)", load, "xmllint --noout (as a process)", loadReference, LoadGoal);
    report(qPrintable(QStringLiteral("config save of %1 MB (in this process)").arg(megabytes)), save,
        "plain write loop and fdatasync of the same bytes (in this process)", saveReference, SaveGoal);
    report("config digest (as a process)", digest, "sha256sum of the same bytes (as a process)",
        digestReference, DigestGoal);
    return 0;
}
