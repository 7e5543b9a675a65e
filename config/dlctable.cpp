/*
 * Maps the sixteen DLC codes to payload bytes through one fixed table, builds the editor texts
 * once on first use and derives 32-bit word counts from the lengths; codes above 15 give an empty
 * text, length 0 and 0 words.
 */
#include "config/dlctable.h"

namespace vx {

namespace {
constexpr quint32 lengths[DLCTable::CodeCount] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 20, 24, 32, 48, 64 };
} // namespace

const QStringList &DLCTable::texts()
{
    static const QStringList list = [] {
        QStringList out;
        for (quint32 code = 0; code < CodeCount; ++code) {
            out << (code <= ClassicMaxCode ? QString::number(code)
                                           : QStringLiteral("%1 (%2)").arg(code).arg(lengths[code]));
        }
        return out;
    }();
    return list;
}

QString DLCTable::text(quint32 code)
{
    return code < CodeCount ? texts().at(code) : QString();
}

quint32 DLCTable::payloadLength(quint32 code)
{
    return code < CodeCount ? lengths[code] : 0;
}

quint32 DLCTable::dwordCount(quint32 code)
{
    // Classic codes are counted in whole 8-byte pairs of words, while FD codes divide exactly:
    // code 13 gives 32 / 4 = 8.
    if (code <= 4)
        return 1;
    if (code <= ClassicMaxCode)
        return 2;
    return payloadLength(code) / 4;
}

} // namespace vx
