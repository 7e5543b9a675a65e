#pragma once

#include "config/deviceconfiguration.h"

#include <QByteArray>
#include <QSharedPointer>

namespace vx {

// The compact binary image of a configuration that the device applies after a
// reset. All integers are little-endian.
//
// Header (20 bytes):
//   0  u32  tag 0x47572143 (43 21 57 47)
//   4  u32  number of receive signals
//   8  u32  number of buses
//  12  u32  body size (bytes after the header)
//  16  u32  CRC-32 of the body (vx::crc32)
// Body:
//   the signal table: per receive signal in id order, its signal record and id
//   (20 bytes, see Signal); then per bus its record (see Bus), its receive
//   messages and its transmit messages (see Message and RxForwardMessage).
class ConfigImage
{
public:
    static constexpr quint32 HeaderTag = 0x47572143u;
    static constexpr int HeaderSize = 20;

    explicit ConfigImage(const DeviceConfigurationPtr &configuration);

    // Renumbers the receive signals and builds the image. With writeCopy the image
    // also goes to "confg.ser" in the product folder (vx::imageCopyPath()); a
    // folder or file that cannot be written is skipped, the image is still built.
    const QByteArray &build(bool writeCopy = true);
    const QByteArray &image() const { return m_image; }

private:
    void writeDebugCopy() const;

    DeviceConfigurationPtr m_configuration;
    QByteArray m_image;
};

} // namespace vx
