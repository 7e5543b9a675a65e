#pragma once

#include <QDialog>

class QPlainTextEdit;
class QRect;

namespace vx {

// The trace window: Info and Debug panes fed by the core's trace sink.
class LogTrace : public QDialog
{
    Q_OBJECT
public:
    explicit LogTrace(QWidget *parent);

    static LogTrace *instance();
    // Creates the single window the first time; later calls do nothing.
    static LogTrace *create(QWidget *mainWindow);
    // Puts the window beside the main window's rectangle, kept within the available area
    // of the screen (an empty area: no limit).
    static void place(const QRect &mainWindowRect, const QRect &available);
    // Where place() puts a window of the given geometry.
    static QRect placement(const QRect &trace, const QRect &mainWindowRect, const QRect &available);

    // Lines each pane keeps; the oldest go first.
    static constexpr int MaxLines = 20000;

signals:
    void do_log(const QString &l);
    void do_debug(const QString &l);

public slots:
    void log(const QString &l);
    void debug(const QString &l);
    void on_appClosed();

private:
    QPlainTextEdit *_txtTrace;
    QPlainTextEdit *_txtDebug;
};

} // namespace vx
