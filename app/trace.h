#pragma once

#include <QObject>
#include <QString>

namespace vx {

// The process-wide trace sink. Any thread may write; receivers (the trace window,
// vxgw -v, tests) connect to its signals. Writing before anyone listens is harmless.
class TraceSink : public QObject
{
    Q_OBJECT
public:
    static TraceSink *instance();

signals:
    void do_log(const QString &line);
    void do_debug(const QString &line);

private:
    TraceSink() = default;
};

// The trailing-newline rule of the trace panes: a line ending in "\n" is trimmed.
QString traceLine(const QString &text);

} // namespace vx

// flag 0 writes to Info, any other value to Debug.
void traceLog(int flag, const char *format, ...) Q_ATTRIBUTE_FORMAT_PRINTF(2, 3);
void traceLog(int flag, const QString &text);
