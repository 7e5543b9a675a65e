#pragma once

#include "support/externaltool.h"

#include <QDir>
#include <QString>
#include <QStringList>

// The capture files as the real readers see them: one line per frame,
// "<bus index> <identifier, upper-case hexadecimal> <extended 0|1> <FD 0|1> <length> <data, hexadecimal>
// <seconds>".
namespace vx::test {

// python-can's reader of a candump log ("candump") or a Vector ASC file ("asc").
inline bool readWithPythonCan(
    const QString &python, const QString &format, const QString &path, QStringList &frames, QString &problem)
{
    static const char Script[] = R"(
import sys, can
kind, path = sys.argv[1], sys.argv[2]
reader = can.CanutilsLogReader(path) if kind == "candump" else can.ASCReader(path)
for m in reader:
    channel = int(m.channel[3:]) if isinstance(m.channel, str) else m.channel
    print(channel, "%X" % m.arbitration_id, int(m.is_extended_id), int(m.is_fd), m.dlc, bytes(m.data).hex(),
          "%.6f" % m.timestamp)
)";
    QString output;
    if (!runTool(python, { QStringLiteral("-c"), QLatin1String(Script), format, path }, output)) {
        problem = output;
        return false;
    }
    frames = output.split(u'\n', Qt::SkipEmptyParts);
    return true;
}

// tshark's reading of a pcapng capture.
inline bool readWithTshark(const QString &tshark, const QString &path, QStringList &frames, QString &problem)
{
    QString output;
    if (!runTool(tshark,
            { QStringLiteral("-r"), path, QStringLiteral("-T"), QStringLiteral("fields"),
                QStringLiteral("-E"), QStringLiteral("separator=/s"), QStringLiteral("-e"),
                QStringLiteral("frame.interface_id"), QStringLiteral("-e"), QStringLiteral("can.id"),
                QStringLiteral("-e"), QStringLiteral("can.flags.xtd"), QStringLiteral("-e"),
                QStringLiteral("canfd.flags.brs"), QStringLiteral("-e"), QStringLiteral("can.len"),
                QStringLiteral("-e"), QStringLiteral("data.data"), QStringLiteral("-e"),
                QStringLiteral("frame.time_epoch"),
                // Payloads as they are: not taken apart by the heuristics for CAN
                // protocols that tshark tries first.
                QStringLiteral("--disable-protocol"), QStringLiteral("autosar-nm"),
                QStringLiteral("--disable-protocol"), QStringLiteral("signal_pdu"),
                QStringLiteral("--disable-protocol"), QStringLiteral("ipdum") },
            output)) {
        problem = output;
        return false;
    }
    // interface, identifier (decimal), extended flag, the bit rate switch flag (only a CAN FD
    // frame has one), length, data, epoch seconds
    frames.clear();
    for (const QString &line : output.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split(u' ');
        if (f.size() != 7) {
            problem = QStringLiteral("tshark gave \"%1\"").arg(line);
            return false;
        }
        const bool extended = f.at(2) == u"1" || f.at(2) == u"True";
        const bool fd = !f.at(3).isEmpty();
        frames << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                      .arg(f.at(0), QString::number(f.at(1).toUInt(), 16).toUpper())
                      .arg(int(extended))
                      .arg(int(fd))
                      .arg(f.at(4), f.at(5), f.at(6));
    }
    return true;
}

} // namespace vx::test
