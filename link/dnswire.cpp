/*
 * Writes DNS wire pieces: numbers high byte first, and names as length-prefixed labels.
 */
#include "link/dnswire.h"

#include <QStringList>

namespace vx::dns {

void appendU16(QByteArray &out, quint16 value)
{
    out += char(value >> 8);
    out += char(value & 0xFF);
}

void appendU32(QByteArray &out, quint32 value)
{
    appendU16(out, quint16(value >> 16));
    appendU16(out, quint16(value & 0xFFFF));
}

QByteArray encodeName(const QString &dotted)
{
    QByteArray out;
    // "a.bc" gives 01 'a' 02 'b' 'c' 00. A leading, trailing or doubled dot adds no label.
    for (const QString &label : dotted.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        const QByteArray bytes = label.toUtf8();
        out += char(bytes.size());
        out += bytes;
    }
    out += '\0';
    return out;
}

} // namespace vx::dns
