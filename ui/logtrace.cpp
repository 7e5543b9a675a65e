/*
 * Keeps one trace window, held in a QPointer. create() builds it once with the main window as
 * parent, and instance() returns it, or null before create() and after it is destroyed. Lines from
 * the core's TraceSink are relayed through this window's own do_log and do_debug signals to log
 * and debug. Those append them, formatted by traceLine, to the Info and Debug panes. place and
 * placement put the window to the right of the main window, kept on screen.
 */
#include "ui/logtrace.h"

#include "app/trace.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vx {

namespace {
// Cleared when its window goes (with the main window it belongs to), so that a later main
// window gets one of its own.
QPointer<LogTrace> theLogTrace;

// Each pane is read-only and named for lookup; past MaxLines (20000) blocks, the oldest lines are
// dropped.
QPlainTextEdit *makePane(const char *objectName)
{
    auto *pane = new QPlainTextEdit;
    pane->setObjectName(QLatin1String(objectName));
    pane->setReadOnly(true);
    // A long session must not grow the panes without end.
    pane->setMaximumBlockCount(LogTrace::MaxLines);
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

    // The trace window closes itself once the application's last window has closed.
    connect(qApp, &QGuiApplication::lastWindowClosed, this, &LogTrace::on_appClosed);
    connect(this, &LogTrace::do_log, this, &LogTrace::log);
    connect(this, &LogTrace::do_debug, this, &LogTrace::debug);
    TraceSink *sink = TraceSink::instance();
    // Sink signals are forwarded to this window's signals, which the two connections above route
    // to the slots.
    connect(sink, &TraceSink::do_log, this, &LogTrace::do_log);
    connect(sink, &TraceSink::do_debug, this, &LogTrace::do_debug);
}

LogTrace *LogTrace::instance()
{
    return theLogTrace;
}

// The main window becomes the parent, so the trace window goes with it and the QPointer clears.
LogTrace *LogTrace::create(QWidget *mainWindow)
{
    if (!theLogTrace)
        theLogTrace = new LogTrace(mainWindow);
    return theLogTrace;
}

void LogTrace::place(const QRect &mainWindowRect, const QRect &available)
{
    // Before create() there is no window and nothing is placed.
    if (theLogTrace)
        theLogTrace->setGeometry(placement(theLogTrace->geometry(), mainWindowRect, available));
}

// Example: the main window is at (100,50) with width 1141 and the trace window is 632 wide, so the
// top-left goes to (1241,50) and the right edge to 1872. On an area 1600 wide, 1872 exceeds 1599,
// so the window moves left to x 968, over the main window. Left and top are clamped last, so a
// window bigger than the area keeps its top-left inside.
QRect LogTrace::placement(const QRect &trace, const QRect &mainWindowRect, const QRect &available)
{
    QRect place = trace;
    place.moveTopLeft(QPoint(mainWindowRect.x() + mainWindowRect.width(), mainWindowRect.y()));
    if (available.isEmpty())
        return place;
    // Within the screen, even where that means over the main window.
    if (place.right() > available.right())
        place.moveRight(available.right());
    if (place.bottom() > available.bottom())
        place.moveBottom(available.bottom());
    if (place.left() < available.left())
        place.moveLeft(available.left());
    if (place.top() < available.top())
        place.moveTop(available.top());
    return place;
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
