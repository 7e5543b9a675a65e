/*
 * Sends trace text through the signals of one process-wide sink, created on first use and never
 * deleted. The printf-style overload formats the text and then delegates.
 */
#include "app/trace.h"

#include <cstdarg>

namespace vx {

TraceSink *TraceSink::instance()
{
    static TraceSink *sink = new TraceSink;
    return sink;
}

QString traceLine(const QString &text)
{
    // trimmed also strips leading whitespace, but only for text that ends in a newline.
    return text.endsWith(QLatin1Char('\n')) ? text.trimmed() : text;
}

} // namespace vx

void traceLog(int flag, const QString &text)
{
    vx::TraceSink *sink = vx::TraceSink::instance();
    if (flag)
        emit sink->do_debug(text);
    else
        emit sink->do_log(text);
}

void traceLog(int flag, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const QString text = QString::vasprintf(format, args);
    va_end(args);
    traceLog(flag, text);
}
