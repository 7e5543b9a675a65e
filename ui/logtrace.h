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
    // Moves the window right by the width of the main window's rectangle.
    static void place(const QRect &mainWindowRect);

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
