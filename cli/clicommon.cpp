/*
 * Implements the shared command-line plumbing behind every vxgw command. Output goes through
 * writeTo as UTF-8, one flushed line per call: results go to standard output, and errors, trace
 * and progress go to standard error. Two file-local flags hold process-wide state: verboseSet
 * makes the trace hookup happen once, and quietSet silences printProgress. parseCommandLine adds
 * -v, -q and -h to the caller's parser, turns parse failures into usage errors returning exit code
 * 2, and sets both flags, so progress printed after it obeys -q. The file checks open, stat or
 * access a path and report the system's errno text.
 */
#include "cli/clicommon.h"

#include "app/trace.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QObject>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vx::cli {

namespace {

// Guards enableTrace: if -v is given both before and after the command name, the signals are still
// connected only once, so no trace line prints twice.
bool verboseSet = false;
// Read only by printProgress and isQuiet; nothing in this file clears it once set.
bool quietSet = false;

QString systemText(int error)
{
    // strerror returns text in the locale's encoding, hence fromLocal8Bit rather than fromUtf8.
    return QString::fromLocal8Bit(std::strerror(error));
}

void writeTo(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fputc('\n', stream);
    // Flushing each line at once keeps output visible immediately even when the stream is piped
    // and would otherwise be buffered.
    std::fflush(stream);
}

void enableTrace()
{
    // exchange sets the flag and returns its previous value, so only the first call goes on to
    // connect.
    if (std::exchange(verboseSet, true))
        return;
    TraceSink *sink = TraceSink::instance();
    // Direct connections: trace lines from worker threads must not wait for an event loop.
    QObject::connect(
        sink, &TraceSink::do_log, sink, [](const QString &l) { writeTo(stderr, traceLine(l)); },
        Qt::DirectConnection);
    QObject::connect(
        sink, &TraceSink::do_debug, sink, [](const QString &l) { writeTo(stderr, traceLine(l)); },
        Qt::DirectConnection);
}
} // namespace

bool parseCommandLine(
    QCommandLineParser &parser, const CommandEntry &entry, const QStringList &arguments, int &exitCode)
{
    const QCommandLineOption verbose(QStringList { QStringLiteral("v"), QStringLiteral("verbose") },
        QStringLiteral("Print the trace (Info and Debug lines) to standard error."));
    const QCommandLineOption quiet(QStringList { QStringLiteral("q"), QStringLiteral("quiet") },
        QStringLiteral("Print no progress, only results and errors."));
    const QCommandLineOption help(
        QStringList { QStringLiteral("h"), QStringLiteral("help") }, QStringLiteral("Show this help."));
    parser.addOption(verbose);
    parser.addOption(quiet);
    parser.addOption(help);
    // Makes "-verbose" read as "--verbose" instead of as a cluster of single-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    QStringList all = arguments;
    // parse treats the first element as the program name and skips it, so prepending "vxgw NAME"
    // keeps every caller argument and makes Qt's texts name the command.
    all.prepend(QStringLiteral("vxgw ") + QLatin1String(entry.name));
    if (!parser.parse(all)) {
        exitCode = usageError(parser.errorText());
        return false;
    }
    if (parser.isSet(help)) {
        // Help prints its own usage line from the entry, then only the Options block of Qt's text.
        // It returns false with Success, so the caller exits 0 without running the command.
        printLine(
            QStringLiteral("Usage: vxgw %1 %2\n\n%3\n")
                .arg(QLatin1String(entry.name), QLatin1String(entry.synopsis), QLatin1String(entry.summary)));
        QString options = parser.helpText();
        printLine(options.mid(options.indexOf(QLatin1String("Options:"))).trimmed());
        exitCode = Success;
        return false;
    }
    if (parser.isSet(verbose))
        enableTrace();
    if (parser.isSet(quiet))
        quietSet = true;
    return true;
}

bool parseCommandLine(QCommandLineParser &parser, const CommandEntry &entry, const QStringList &arguments,
    int positionals, int &exitCode, const char *missing)
{
    if (!parseCommandLine(parser, entry, arguments, exitCode))
        return false;
    const QStringList given = parser.positionalArguments();
    if (given.size() < positionals) {
        exitCode = usageError(QStringLiteral("missing ") + QLatin1String(missing));
        return false;
    }
    if (given.size() > positionals) {
        // Index positionals is the first surplus argument: with 1 expected and "a b" given, the
        // error names "b".
        exitCode = usageError(QStringLiteral("unexpected argument \"%1\"").arg(given.at(positionals)));
        return false;
    }
    return true;
}

// Names are long option names without dashes, as added to the parser; the check stops at the first
// one missing.
bool requireOptions(const QCommandLineParser &parser, const QStringList &names, int &exitCode)
{
    for (const QString &name : names) {
        if (!parser.isSet(name)) {
            exitCode = usageError(QStringLiteral("missing --") + name);
            return false;
        }
    }
    return true;
}

void setVerbose()
{
    enableTrace();
}

void setQuiet()
{
    quietSet = true;
}

bool isQuiet()
{
    return quietSet;
}

int fail(const QString &text)
{
    printError(text);
    return Failure;
}

int usageError(const QString &text)
{
    printError(QStringLiteral("vxgw: ") + text + QStringLiteral(" (see --help)"));
    return UsageError;
}

void printLine(const QString &text)
{
    writeTo(stdout, text);
}

void printError(const QString &text)
{
    writeTo(stderr, text);
}

void printProgress(const QString &text)
{
    if (!quietSet)
        writeTo(stderr, text);
}

void printJson(const QJsonDocument &document)
{
    // toJson ends with a newline; trimming it avoids an empty line after writeTo adds its own.
    printLine(QString::fromUtf8(document.toJson(QJsonDocument::Indented)).trimmed());
}

bool parseUnsigned(const QString &text, quint32 &value)
{
    bool ok = false;
    // The prefix is matched in any case, so "0x1F" and "0X1f" both give 31, and "31" gives the
    // same value in decimal.
    const qulonglong v = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
        ? text.mid(2).toULongLong(&ok, 16)
        : text.toULongLong(&ok, 10);
    // Values over 32 bits are refused rather than truncated, e.g. "4294967296".
    if (!ok || v > 0xFFFFFFFFull)
        return false;
    value = quint32(v);
    return true;
}

QString readProblem(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // Opening for reading tests exactly the permission a reader needs; O_CLOEXEC keeps the
    // descriptor out of any child process.
    const int descriptor = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return systemText(errno);
    struct stat status {
    };
    // A directory opens fine read-only, so fstat turns that case into "Is a directory"; if fstat
    // itself fails, the file counts as readable.
    const bool directory = ::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode);
    ::close(descriptor);
    return directory ? systemText(EISDIR) : QString();
}

QString writeProblem(const QString &path)
{
    const QFileInfo file(path);
    if (file.isDir())
        return systemText(EISDIR);
    if (file.exists() && !file.isWritable())
        return systemText(EACCES);
    // absolutePath is the containing folder, so a new file in a missing or locked folder reports
    // that folder's error.
    return folderProblem(file.absolutePath());
}

QString folderProblem(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat status {
    };
    if (::stat(name.constData(), &status) != 0)
        return systemText(errno);
    if (!S_ISDIR(status.st_mode))
        return systemText(ENOTDIR);
    // Creating an entry in a folder needs both write and search permission on it.
    if (::access(name.constData(), W_OK | X_OK) != 0)
        return systemText(errno);
    return QString();
}

QString loadFailureText(const QString &path, const QString &readerError)
{
    const QString problem = readProblem(path);
    // The system's reason takes precedence: when the file cannot even be opened, the reader's
    // message is replaced.
    return QStringLiteral("Failed to load configuration '%1': %2")
        .arg(path, problem.isEmpty() ? readerError : problem);
}

} // namespace vx::cli
