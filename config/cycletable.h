#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace vx {

// Transmit rates of messages: index 0 "1Hz" .. 10 "1kHz"; 11 "FWD" marks a frame
// forwarded from another bus rather than sent periodically.
class CycleTable
{
public:
    static constexpr quint32 Forward = 11;
    static constexpr quint32 Count = 12;

    // Empty for an index outside the table.
    static QString text(quint32 index);
    static const QStringList &texts();
};

} // namespace vx
