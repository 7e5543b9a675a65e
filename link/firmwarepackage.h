#pragma once

#include "link/deviceversion.h"

#include <QByteArray>
#include <QString>

namespace vx {

// A firmware package for the gateway (".vxfw"). The program reads only its 64-byte
// header; the rest goes to the device unchanged and the device checks it.
//
//   offset width field
//    0     u32   kind magic: 0x56405866 application, 0x56405862 boot loader
//    4     u32   second magic: 0x6D242A63 application, 0x6D406763 boot loader
//    8     u32   version major (application packages only)
//   12     u32   version minor
//   16     u32   version patch
//   20     u32   version build
//   24     40    for the device: the packages built here put the body size (u32) at
//                24 and the CRC-32 of the body (vx::crc32) at 28, then zeros
//   64     ...   the body
//
// Integers are little-endian. A package is valid with at least 64 bytes and one of
// the two magic pairs.
class FirmwarePackage
{
public:
    static constexpr int HeaderSize = 64;
    static constexpr quint32 ApplicationMagic = 0x56405866u;
    static constexpr quint32 ApplicationMagic2 = 0x6D242A63u;
    static constexpr quint32 BootloaderMagic = 0x56405862u;
    static constexpr quint32 BootloaderMagic2 = 0x6D406763u;
    static constexpr int BodySizeOffset = 24;
    static constexpr int BodyCrcOffset = 28;
    // The package the program carries.
    static constexpr char CarriedPath[] = ":/fw/morvel.vxfw";

    FirmwarePackage() = default;
    explicit FirmwarePackage(const QByteArray &bytes);

    // The package in the file or resource at path; an unreadable file gives an invalid
    // package.
    static FirmwarePackage load(const QString &path);
    // An application package of this version around this body.
    static QByteArray build(const DeviceVersion &version, const QByteArray &body);

    const QByteArray &bytes() const { return m_bytes; }
    bool isValid() const { return m_valid; }
    bool isBootloader() const { return m_bootloader; }
    // Zero for a boot-loader package.
    const DeviceVersion &version() const { return m_version; }
    // "%1.%2.%3b%4", or "Unknown" when the package is not valid.
    QString versionText() const;

private:
    QByteArray m_bytes;
    bool m_valid = false;
    bool m_bootloader = false;
    DeviceVersion m_version;
};

} // namespace vx
