/*
 * Maps a rate index to its label in one fixed list of twelve texts, built once on first use and
 * returned by reference to every caller.
 */
#include "config/cycletable.h"

namespace vx {

const QStringList &CycleTable::texts()
{
    static const QStringList list { QStringLiteral("1Hz"), QStringLiteral("2Hz"), QStringLiteral("5Hz"),
        QStringLiteral("10Hz"), QStringLiteral("20Hz"), QStringLiteral("25Hz"), QStringLiteral("50Hz"),
        QStringLiteral("100Hz"), QStringLiteral("200Hz"), QStringLiteral("500Hz"), QStringLiteral("1kHz"),
        QStringLiteral("FWD") };
    return list;
}

QString CycleTable::text(quint32 index)
{
    // An index of Count or more gives an empty string and never reaches at().
    return index < Count ? texts().at(index) : QString();
}

} // namespace vx
