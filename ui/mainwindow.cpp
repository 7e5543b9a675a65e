#include "ui/mainwindow.h"

#include "app/logtrace.h"
#include "app/version.h"

#include <QLabel>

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
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    LogTrace::place(geometry());
}

} // namespace vx
