#pragma once

#include <QByteArray>
#include <QMap>

namespace vx {

// Reading the unloaded diagnostic log. The log image is the unloaded bytes as they came;
// it holds log packets, possibly with other bytes between them (little-endian):
//
//    0  u32  magic, bytes 43 4D 47 21 ("CMG!")
//    4  u32  payload length: a multiple of 4, at most 240
//    8  u32  sequence number
//   12  u32  vx::crc32 of the payload
//   16  ...  log text, padded with line feeds up to the length
class LogImage
{
public:
    static constexpr quint32 Magic = 0x21474D43u;
    static constexpr int HeaderSize = 16;
    static constexpr int MaxPayload = 240;

    // The packets of an image by sequence number. The scan steps through the image 4
    // bytes at a time; a magic with a usable length, a packet that lies wholly inside the
    // image and a matching CRC is taken and the scan goes on after it; anything else moves
    // on 4 bytes. A later packet with the same sequence number replaces the earlier one.
    static QMap<quint32, QByteArray> packets(const QByteArray &image);

    // A payload without its padding: while its last two bytes are both line feeds the
    // last one is dropped, so a run of trailing line feeds becomes one.
    static QByteArray trimmed(QByteArray payload);

    // The text file: the trimmed payloads in ascending sequence order.
    static QByteArray text(const QMap<quint32, QByteArray> &packets);
};

} // namespace vx
