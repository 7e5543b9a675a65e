// Cold start of vxcangw to its first painted main window, against a minimal Qt Widgets
// program (one QMainWindow with a menu bar) started the same way in the same run: both
// offscreen, with a fresh home folder, each quitting after its first paint. Best of a few
// runs each, taken in turns so that both meet the same load.
//
// Runs itself under tests/net/netns-run when it is not inside a namespace already: the
// program's discovery service queries the network as soon as it starts.
#include "support/netns.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int Runs = 15;
constexpr double Goal = 1.5;

// Milliseconds from start to exit, or a negative value when the program failed.
double timeStart(const QString &program, const QString &home)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("VXCANGW_QUIT_AFTER_PAINT"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    process.start(program, {});
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        std::fprintf(
            stderr, "bench_startup: %s failed: %s\n", qPrintable(program), process.readAll().constData());
        return -1;
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (!vx::test::NetNs::active())
        return vx::test::NetNs::rerunInside(QStringLiteral(VX_NETNS_RUN), "bench_startup");
    double best = -1;
    double bestReference = -1;
    for (int run = 0; run < Runs; ++run) {
        // A fresh home each time: the program makes its folders as on a first start.
        QTemporaryDir home;
        QTemporaryDir referenceHome;
        const double program = timeStart(QStringLiteral(VX_GUI_PATH), home.path());
        const double reference = timeStart(QStringLiteral(VX_REFERENCE_PATH), referenceHome.path());
        if (program < 0 || reference < 0)
            return 1;
        best = best < 0 ? program : std::min(best, program);
        bestReference = bestReference < 0 ? reference : std::min(bestReference, reference);
    }
    std::printf(
        "startup to the first painted window (as a process): %.1f ms; reference minimal QMainWindow with a "
        "menu bar (as a process) %.1f ms; ratio %.2f (goal at most %.1f)\n",
        best, bestReference, best / bestReference, Goal);
    return 0;
}
