#include "app/paths.h"
#include "app/prompt.h"
#include "link/networkmessage.h"
#include "link/socketapi.h"
#include "ui/mainwindow.h"
#include "ui/messageboxprompter.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    vx::registerNetworkTypes();
    vx::MessageBoxPrompter prompter;
    vx::setPrompter(&prompter);

    if (!vx::net::startup()) {
        vx::inform(QStringLiteral("Fail"), QStringLiteral("Could not start network API."));
        return -1;
    }

    QString error;
    if (!vx::createApplicationFolders(error))
        vx::inform(QStringLiteral("Error"), error);

    auto *window = new vx::MainWindow;
    prompter.setParent(window);
    window->show();
    const int status = app.exec();
    vx::net::cleanup();
    delete window;
    return status;
}
