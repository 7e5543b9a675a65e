#include "ui/mainwindow.h"

#include "app/version.h"
#include "ui/help.h"
#include "ui/logtrace.h"

#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>

namespace vx {

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QLatin1String(ProductTitle));
    resize(900, 600);
    LogTrace::create(this);
    auto *placeholder = new QLabel(tr("No configuration open."), this);
    placeholder->setAlignment(Qt::AlignCenter);
    setCentralWidget(placeholder);

    QMenu *view = menuBar()->addMenu(tr("&View"));
    QAction *logging = view->addAction(tr("&Logging"), this, [] { LogTrace::instance()->show(); });
    logging->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    QMenu *help = menuBar()->addMenu(tr("&Help"));
    help->addAction(tr("&Help"), this, &openHelp)->setShortcut(QKeySequence::HelpContents);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    LogTrace::place(geometry());
}

} // namespace vx
