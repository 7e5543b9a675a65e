#include "ui/logtrace.h"

#include "app/trace.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vx {

namespace {
LogTrace *theLogTrace = nullptr;

QPlainTextEdit *makePane(const char *objectName)
{
    auto *pane = new QPlainTextEdit;
    pane->setObjectName(QLatin1String(objectName));
    pane->setReadOnly(true);
    return pane;
}
} // namespace

LogTrace::LogTrace(QWidget *parent)
    : QDialog(parent)
    , _txtTrace(makePane("_txtTrace"))
    , _txtDebug(makePane("_txtDebug"))
{
    setObjectName(QStringLiteral("LogTrace"));
    setWindowTitle(QStringLiteral("Logging"));
    resize(632, 349);
    auto *tabs = new QTabWidget;
    tabs->addTab(_txtTrace, QStringLiteral("Info"));
    tabs->addTab(_txtDebug, QStringLiteral("Debug"));
    tabs->setCurrentIndex(0);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs);

    connect(qApp, &QGuiApplication::lastWindowClosed, this, &LogTrace::on_appClosed);
    connect(this, &LogTrace::do_log, this, &LogTrace::log);
    connect(this, &LogTrace::do_debug, this, &LogTrace::debug);
    TraceSink *sink = TraceSink::instance();
    connect(sink, &TraceSink::do_log, this, &LogTrace::do_log);
    connect(sink, &TraceSink::do_debug, this, &LogTrace::do_debug);
}

LogTrace *LogTrace::instance()
{
    return theLogTrace;
}

LogTrace *LogTrace::create(QWidget *mainWindow)
{
    if (!theLogTrace)
        theLogTrace = new LogTrace(mainWindow);
    return theLogTrace;
}

void LogTrace::place(const QRect &mainWindowRect)
{
    if (!theLogTrace)
        return;
    QRect r = theLogTrace->geometry();
    r.moveLeft(r.left() + mainWindowRect.width());
    theLogTrace->setGeometry(r);
}

void LogTrace::log(const QString &l)
{
    _txtTrace->appendPlainText(traceLine(l));
}

void LogTrace::debug(const QString &l)
{
    _txtDebug->appendPlainText(traceLine(l));
}

void LogTrace::on_appClosed()
{
    close();
}

} // namespace vx
