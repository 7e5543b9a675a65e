/*
 * Recognizes a package by the two magic words at the start of its header and, for an application
 * package, reads the version that follows them. build writes the same header fields, so a built
 * package parses back to its version.
 */
#include "link/firmwarepackage.h"

#include "app/crc32.h"

#include <QFile>
#include <QtEndian>

namespace vx {

// The bytes are kept even when the package is invalid, so bytes() returns exactly what was read. A
// boot-loader package leaves m_version at zero.
FirmwarePackage::FirmwarePackage(const QByteArray &bytes)
    : m_bytes(bytes)
{
    if (bytes.size() < HeaderSize)
        return;
    const char *p = bytes.constData();
    const quint32 magic = qFromLittleEndian<quint32>(p);
    const quint32 magic2 = qFromLittleEndian<quint32>(p + 4);
    if (magic == ApplicationMagic && magic2 == ApplicationMagic2) {
        m_valid = true;
        m_version = { qFromLittleEndian<quint32>(p + 8), qFromLittleEndian<quint32>(p + 12),
            qFromLittleEndian<quint32>(p + 16), qFromLittleEndian<quint32>(p + 20) };
    } else if (magic == BootloaderMagic && magic2 == BootloaderMagic2) {
        m_valid = true;
        m_bootloader = true;
    }
}

FirmwarePackage FirmwarePackage::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return FirmwarePackage(file.readAll());
}

QByteArray FirmwarePackage::build(const DeviceVersion &version, const QByteArray &body)
{
    // The header starts zero-filled, so bytes 32 to 63 stay zero.
    QByteArray bytes(HeaderSize, '\0');
    char *p = bytes.data();
    qToLittleEndian<quint32>(ApplicationMagic, p);
    qToLittleEndian<quint32>(ApplicationMagic2, p + 4);
    qToLittleEndian<quint32>(version.major, p + 8);
    qToLittleEndian<quint32>(version.minor, p + 12);
    qToLittleEndian<quint32>(version.patch, p + 16);
    qToLittleEndian<quint32>(version.build, p + 20);
    qToLittleEndian<quint32>(quint32(body.size()), p + BodySizeOffset);
    qToLittleEndian<quint32>(crc32(body), p + BodyCrcOffset);
    return bytes + body;
}

QString FirmwarePackage::versionText() const
{
    return m_valid ? m_version.toString() : QStringLiteral("Unknown");
}

} // namespace vx
