#pragma once

#include <QByteArray>
#include <QtEndian>
#include <QtGlobal>

// Little-endian appends used by every encoder of the device image.
namespace vx::image {

inline void appendU8(QByteArray &out, quint8 value)
{
    out.append(char(value));
}

inline void appendU16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

inline void appendU32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

} // namespace vx::image
