#pragma once

#include <QList>
#include <QSignalSpy>
#include <QStringList>
#include <QVariant>

namespace vx::test {

// The lines a spy on a TraceSink signal (do_log, do_debug) caught, in order.
inline QStringList debugLines(const QSignalSpy &spy)
{
    QStringList lines;
    for (const QList<QVariant> &arguments : spy)
        lines << arguments.first().toString();
    return lines;
}

} // namespace vx::test
