#include "app/paths.h"
#include "app/prompt.h"
#include "link/networkmessage.h"
#include "link/socketapi.h"
#include "ui/commandline.h"
#include "ui/mainwindow.h"
#include "ui/messageboxprompter.h"
#include "ui/style.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <cstdio>

namespace {

// Without a display Qt aborts with a long message; say it in one line instead.
bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// VXCANGW_QUIT_AFTER_PAINT=1: quits once the main window has been painted the first time,
// so that the start-up benchmark can time a cold start to a painted window.
class QuitAfterPaint : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return false;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    if (!hasDisplay()) {
        std::fprintf(stderr,
            "vxcangw: no display (DISPLAY and WAYLAND_DISPLAY are unset): start it from a desktop session, "
            "or "
            "give it a virtual one with xvfb-run -a %s\n",
            argv[0]);
        return 1;
    }
    QApplication app(argc, argv);
    // After Qt has taken its own options from the command line.
    const vx::CommandLine commandLine = vx::parseCommandLine(QCoreApplication::arguments().mid(1));
    if (!commandLine.error.isEmpty()) {
        std::fprintf(
            stderr, "vxcangw: %s\n%s\n", qPrintable(commandLine.error), qPrintable(vx::commandLineUsage()));
        return 2;
    }
    // The desktop entry's name: Wayland shells and task bars match the window to its menu entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("vxcangw"));
    vx::registerNetworkTypes();
    vx::MessageBoxPrompter prompter;
    vx::setPrompter(&prompter);

    if (!vx::net::startup()) {
        vx::inform(QStringLiteral("Fail"), QStringLiteral("Could not start network API."));
        return -1;
    }
    QApplication::setStyle(new vx::Style);

    QString error;
    if (!vx::createApplicationFolders(error))
        vx::inform(QStringLiteral("Error"), error);

    auto *window = new vx::MainWindow;
    prompter.setParent(window);
    QuitAfterPaint quitAfterPaint;
    if (qEnvironmentVariableIntValue("VXCANGW_QUIT_AFTER_PAINT") == 1)
        window->installEventFilter(&quitAfterPaint);
    if (!commandLine.configPath.isEmpty())
        window->openWhenShown(commandLine.configPath);
    window->show();
    const int status = app.exec();
    vx::net::cleanup();
    delete window;
    return status;
}
