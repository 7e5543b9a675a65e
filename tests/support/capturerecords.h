/*
 * Builds one CANFrameRecord in memory, zeroed first and with header bytes 0 to 15 filled
 * little-endian, for tests that need captured frames without capturing any.
 */
#pragma once

#include "ops/canframerecord.h"

#include <QByteArray>
#include <QtEndian>

#include <cstring>

// Captured frame records for the capture, file and view tests.
namespace vx::test {

// A dlc of 0xFF means derive it from the data, capped at 8: 12 data bytes give dlc 8 while byte 14
// keeps the true length 12; data past MaxData is cut.
inline CANFrameRecord record(quint32 identifier, quint32 timestamp, quint8 bus = 0, bool extended = false,
    const QByteArray &data = QByteArray(), bool fd = false, quint8 dlc = 0xFF)
{
    CANFrameRecord r;
    std::memset(&r, 0, sizeof r);
    qToLittleEndian<quint32>(fd ? CANFrameRecord::FDMagic : CANFrameRecord::ClassicMagic, r.header);
    qToLittleEndian<quint32>(identifier, r.header + 4);
    qToLittleEndian<quint32>(timestamp, r.header + 8);
    r.header[12] = extended ? CANFrameRecord::ExtendedKind : 0;
    r.header[13] = dlc == 0xFF ? quint8(qMin<qsizetype>(data.size(), 8)) : dlc;
    r.header[14] = quint8(data.size());
    r.header[15] = bus;
    std::memcpy(r.data, data.constData(), size_t(qMin<qsizetype>(data.size(), CANFrameRecord::MaxData)));
    return r;
}

} // namespace vx::test
