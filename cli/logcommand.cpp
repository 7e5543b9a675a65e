// vxgw log and vxgw decode-log: unload the diagnostic log, convert a log image.
#include "app/paths.h"
#include "app/trace.h"
#include "cli/clicommon.h"
#include "cli/commands.h"
#include "cli/onlinesupport.h"
#include "link/system.h"
#include "ops/logfiles.h"
#include "ops/logging.h"
#include "ops/logimage.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTimer>

namespace vx::cli {

namespace {

// The log erase has no time-out of its own; a command line must not wait for ever.
constexpr int EraseTimeoutMs = 5000;

// Used by runLog only; when it is absent, the folder comes from logImageFolder().
const QCommandLineOption logFolderOption(QStringList { QStringLiteral("o"), QStringLiteral("output") },
    QStringLiteral("The folder for the image and text files (default: the log image folder)."),
    QStringLiteral("DIR"));

struct LogStatus {
    // Starts as timed out, so a loop ended by a lost connection before any logStatus signal leaves
    // a status the caller never takes for a real answer.
    bool timedOut = true;
    bool has = false;
    bool overflow = false;
    quint32 size = 0;
};

// Blocks in a local event loop until the System activity reports the log status or the session is
// lost. It has no timer of its own: the logStatus signal carries a timeout flag, and either that
// signal or a lost session ends the wait.
LogStatus requestLogStatus(DeviceSession &session, act::System &system)
{
    LogStatus status;
    QEventLoop loop;
    QObject::connect(
        &system, &act::System::logStatus, &loop, [&](bool timeout, bool has, bool overflow, uint32_t size) {
            status = { timeout, has, overflow, size };
            loop.quit();
        });
    QObject::connect(&session, &DeviceSession::lost, &loop, &QEventLoop::quit);
    system.requestLogStatus();
    loop.exec();
    return status;
}

// Unloads the log into the buffer. False with the error text.
bool unload(DeviceSession &session, quint32 size, QByteArray &image, QString &error)
{
    auto logging = makeActivity<act::Logging>(size, &session.client());
    // Each progress signal restarts the activity's timer, so an unload that keeps making progress
    // is not cut off by it.
    QObject::connect(logging.data(), &IActivity::progress, logging.data(), [&] { logging->restartTimer(); });
    const DeviceSession::Outcome outcome = session.run(
        logging, [&] { logging->start(); }, error);
    logging->stopTimer();
    switch (outcome) {
    case DeviceSession::Outcome::Completed:
        traceLog(1, "  Rate: %f kB/s", logging->transferRate());
        traceLog(1, "Log unload finished");
        image = logging->buffer();
        return true;
    case DeviceSession::Outcome::Error:
        error = QStringLiteral("Error while unloading logging: %1").arg(error);
        return false;
    case DeviceSession::Outcome::TimedOut:
        error = QStringLiteral("Timed out retrieving logging.");
        return false;
    case DeviceSession::Outcome::ConnectionLost:
        return false;
    }
    return false;
}

// Waits for the logErase answer, a lost session or EraseTimeoutMs. Only an explicit success answer
// returns true, so a time-out and a lost link both count as not erased.
bool eraseLog(DeviceSession &session, act::System &system)
{
    QEventLoop loop;
    bool erased = false;
    QObject::connect(&system, &act::System::logErase, &loop, [&](bool success) {
        erased = success;
        loop.quit();
    });
    QObject::connect(&session, &DeviceSession::lost, &loop, &QEventLoop::quit);
    // The single shot is parented to the loop, so it is dropped with the loop and cannot fire into
    // a later call.
    QTimer::singleShot(EraseTimeoutMs, &loop, &QEventLoop::quit);
    system.eraseLog();
    loop.exec();
    return erased;
}

} // namespace

// Runs in a fixed order: check the folder, open the session, read the status, unload, write the
// image and text files, optionally erase, and only then print the JSON summary. JSON therefore
// appears only when every step succeeded.
int runLog(const CommandEntry &entry, const QStringList &arguments)
{
    QCommandLineParser parser;
    DeviceSession::addOptions(parser);
    const QCommandLineOption eraseOption(
        QStringLiteral("erase"), QStringLiteral("Erase the log on the gateway after a successful unload."));
    parser.addOptions({ logFolderOption, eraseOption, jsonOption() });
    int exitCode = Success;
    if (!parseCommandLine(parser, entry, arguments, 0, exitCode)
        || !DeviceSession::checkOptions(parser, exitCode))
        return exitCode;
    // Checked before anything is unloaded; no folder is made that was not asked for.
    const QString folder = parser.isSet(logFolderOption) ? parser.value(logFolderOption) : logImageFolder();
    // folderProblem gives an empty text when the folder can be used; the two messages differ only
    // in the -o hint, which is shown when the default folder failed.
    const QString problem = folderProblem(folder);
    if (!problem.isEmpty()) {
        return fail(parser.isSet(logFolderOption)
                ? QStringLiteral("Cannot write to the folder '%1': %2").arg(folder, problem)
                : QStringLiteral("Cannot write to the log image folder '%1': %2 (give a folder with -o DIR)")
                      .arg(folder, problem));
    }

    QString error;
    DeviceSession session;
    if (!session.open(parser, error))
        return fail(error);
    // The System activity is registered with the client before the status request and is removed
    // again only at the end of a successful run.
    const QSharedPointer<AnsweredSystem> system = startSystem(session);
    const LogStatus status = requestLogStatus(session, *system);
    // Checked before timedOut, because a lost session also leaves timedOut at its initial true.
    if (session.isLost())
        return fail(DeviceSession::connectionLostText());
    if (status.timedOut)
        return fail(QStringLiteral("Timed out attempting to retrieve logging status."));
    // For example, a size of 1572864 bytes is shown as "Size: 1572864 bytes [1.5 MB]".
    const QString statusText
        = QStringLiteral("Log Status: %1\n  Has: %2\n  Overflow: %3\n  Size: %4 bytes [%5 MB]\n")
              .arg(QStringLiteral("OK"))
              .arg(status.has ? 1 : 0)
              .arg(status.overflow ? 1 : 0)
              .arg(status.size)
              .arg(QString::number(double(status.size) / 1024 / 1024, 'g', 6));
    traceLog(0, statusText);

    QByteArray image;
    if (!unload(session, status.size, image, error))
        return fail(error);
    LogFiles files(folder);
    // Both files are written from the same unloaded image. The text write is skipped if the image
    // write fails, and either failure reports the LogFiles error text.
    if (!files.writeImage(image) || !files.writeText(image))
        return fail(files.errorString());
    // Looked up by name because jsonOption() builds a new option object on each call. In JSON mode
    // the paths go into the summary instead of being printed line by line.
    const bool asJson = parser.isSet(QStringLiteral("json"));
    if (!asJson) {
        printLine(files.imagePath());
        printLine(files.textPath());
    }
    bool erased = false;
    if (parser.isSet(eraseOption)) {
        // The erase runs only after both files are saved, so a failed save never loses the log on
        // the gateway.
        if (!eraseLog(session, *system))
            return fail(QStringLiteral("Failed to erase diagnostic logging."));
        erased = true;
        if (!asJson)
            printLine(QStringLiteral("Diagnostic logging has been reset."));
    }
    system->stopTimer();
    session.client().removeActivity(system);
    if (asJson) {
        printJson(QJsonDocument(QJsonObject {
            { QStringLiteral("image"), files.imagePath() },
            { QStringLiteral("text"), files.textPath() },
            { QStringLiteral("bytes"), qint64(image.size()) },
            { QStringLiteral("packets"), files.packetCount() },
            { QStringLiteral("erased"), erased },
        }));
    }
    return Success;
}

// Converts a log image file to text without a gateway. LogImage extracts the image's packets, and
// the text is written through QSaveFile, so the target is replaced only when every byte was
// written.
int runDecodeLog(const CommandEntry &entry, const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption textOption(QStringList { QStringLiteral("o"), QStringLiteral("output") },
        QStringLiteral("The text file to write."), QStringLiteral("TEXT"));
    parser.addOption(textOption);
    int exitCode = Success;
    if (!parseCommandLine(parser, entry, arguments, 1, exitCode, "IMAGE")
        || !requireOptions(parser, { QStringLiteral("output") }, exitCode))
        return exitCode;
    const QString imagePath = parser.positionalArguments().constFirst();
    const QString problem = readProblem(imagePath);
    if (!problem.isEmpty())
        return fail(QStringLiteral("Failed to read log image '%1': %2").arg(imagePath, problem));
    QFile image(imagePath);
    if (!image.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Failed to read log image '%1': %2").arg(imagePath, image.errorString()));
    // An image with no recognisable packet is an error rather than an empty text file.
    const QMap<quint32, QByteArray> packets = LogImage::packets(image.readAll());
    traceLog(1, "Log contains %d packets", int(packets.size()));
    if (packets.isEmpty())
        return fail(QStringLiteral("no log packet found in %1").arg(imagePath));
    const QString path = parser.value(textOption);
    const QString outputProblem = writeProblem(path);
    if (!outputProblem.isEmpty())
        return fail(QStringLiteral("Cannot write '%1': %2").arg(path, outputProblem));
    QSaveFile text(path);
    if (!text.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("Cannot write '%1': %2").arg(path, text.errorString()));
    const QByteArray bytes = LogImage::text(packets);
    // Flushed first: Qt 6.4's commit() misses a failed flush and keeps a truncated file.
    if (text.write(bytes) != bytes.size() || !text.flush() || !text.commit())
        return fail(QStringLiteral("Failed to write to file: %1").arg(path));
    printLine(QStringLiteral("%1 packets written to %2").arg(packets.size()).arg(path));
    return Success;
}

} // namespace vx::cli
