/*
 * Recovers log packets from an unloaded image and joins their text. packets() scans for headers
 * and checks each payload's CRC. text() trims the line-feed padding from each payload and
 * concatenates them in ascending sequence order.
 */
#include "ops/logimage.h"

#include "app/crc32.h"

#include <QtEndian>

namespace vx {

QMap<quint32, QByteArray> LogImage::packets(const QByteArray &image)
{
    QMap<quint32, QByteArray> found;
    const auto *bytes = reinterpret_cast<const uchar *>(image.constData());
    const qsizetype size = image.size();
    qsizetype position = 0;
    while (size - position >= HeaderSize) {
        const uchar *header = bytes + position;
        const quint32 length = qFromLittleEndian<quint32>(header + 4);
        const bool usable = qFromLittleEndian<quint32>(header) == Magic && length <= MaxPayload
            && length % 4 == 0 && qsizetype(length) <= size - position - HeaderSize;
        if (usable
            && crc32(header + HeaderSize, qsizetype(length)) == qFromLittleEndian<quint32>(header + 12)) {
            found.insert(qFromLittleEndian<quint32>(header + 8),
                QByteArray(reinterpret_cast<const char *>(header + HeaderSize), qsizetype(length)));
            position += HeaderSize + qsizetype(length);
        } else {
            // The magic is looked for only at multiples of 4 from the last packet's end, not at
            // every byte.
            position += 4;
        }
    }
    return found;
}

QByteArray LogImage::trimmed(QByteArray payload)
{
    // For example, "abc\n\n\n" becomes "abc\n", and "abc" stays as it is.
    while (payload.size() >= 2 && payload.endsWith("\n\n"))
        payload.chop(1);
    return payload;
}

QByteArray LogImage::text(const QMap<quint32, QByteArray> &packets)
{
    QByteArray out;
    for (const QByteArray &payload : packets)
        out += trimmed(payload);
    return out;
}

} // namespace vx
