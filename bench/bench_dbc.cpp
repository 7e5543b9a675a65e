// Parses every file of the public DBC corpus in-process (best of a few runs) and compares
// the total with canmatrix (Debian python3-canmatrix) loading the same files in the same run,
// timed inside Python so that the interpreter's start does not count.
#include "config/dbcparser.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

constexpr int Runs = 5;
constexpr int ReferenceRuns = 3;
constexpr double Goal = 0.05;

// Loads each file named on the command line with canmatrix, best of N runs; prints the
// milliseconds and the number of files it refused.
const char *const ReferenceScript = R"(
import sys, time, logging
logging.disable(logging.CRITICAL)
import canmatrix.formats
runs, files = int(sys.argv[1]), sys.argv[2:]
best, refused = None, 0
for _ in range(runs):
    start, refused = time.perf_counter(), 0
    for name in files:
        try:
            canmatrix.formats.loadp(name)
        except Exception:
            refused += 1
    elapsed = time.perf_counter() - start
    best = elapsed if best is None else min(best, elapsed)
print(best * 1000.0, refused)
)";

int failed(const QString &text)
{
    std::fprintf(stderr, "bench_dbc: %s\n", qPrintable(text));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QDir corpus(QStringLiteral(VX_DBC_DATA));
    QStringList files;
    for (const QString &name : corpus.entryList({ QStringLiteral("*.dbc") }, QDir::Files, QDir::Name))
        files << corpus.filePath(name);
    if (files.isEmpty())
        return failed(QStringLiteral("no DBC files in %1").arg(corpus.path()));

    double best = std::numeric_limits<double>::max();
    int entries = 0;
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        entries = 0;
        for (const QString &file : std::as_const(files)) {
            vx::DBCParser parser;
            if (!parser.parseFile(file))
                return failed(QStringLiteral("cannot read %1").arg(file));
            entries += int(parser.messages().size());
        }
        best = std::min(best, double(clock.nsecsElapsed()) / 1e6);
    }

    // Debian's python3-canmatrix belongs to the system's interpreter.
    QString python = QStringLiteral("/usr/bin/python3");
    if (!QFile::exists(python))
        python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    QProcess reference;
    reference.start(python,
        QStringList {
            QStringLiteral("-c"), QString::fromLatin1(ReferenceScript), QString::number(ReferenceRuns) }
            + files);
    if (!reference.waitForFinished(600000) || reference.exitCode() != 0)
        return failed(QStringLiteral("canmatrix did not run (package python3-canmatrix): %1")
                          .arg(QString::fromLocal8Bit(reference.readAllStandardError()).trimmed()));
    // canmatrix itself prints which formats it lacks: the times are on the last line.
    const QStringList lines = QString::fromLatin1(reference.readAllStandardOutput()).trimmed().split(u'\n');
    const QStringList result = lines.constLast().split(u' ');
    const double canmatrix = result.value(0).toDouble();
    if (canmatrix <= 0)
        return failed(QStringLiteral("no time from canmatrix"));

    std::printf(
        "dbc parse (%d files, %d messages; in this process): %.1f ms; reference canmatrix on the same "
        "files (timed inside its Python process) %.1f ms (%s files refused); ratio %.3f (goal at most %g)\n",
        int(files.size()), entries, best, canmatrix, qPrintable(result.value(1)), best / canmatrix, Goal);
    return 0;
}
