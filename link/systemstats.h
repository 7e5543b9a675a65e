#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <array>

namespace vx {

// The system statistics a gateway sends as Data kind 18 (exactly 204 bytes,
// little-endian):
//
//   offset width  field
//    0     f32    CPU load, percent
//    4     i32    temperature, degrees Celsius
//    8     u32    uptime, seconds
//   12     u32    RAM in use, bytes            16  u32  RAM total
//   20     u32    thread heap in use, bytes    24  u32  thread heap total
//   28     u32    stack heap in use, bytes     32  u32  stack heap total
//   36     u32    logging storage in use       40  u32  logging storage total
//   44     8 x 20 one record per bus 0..7:
//                   0 u8 receive error counter, 1 u8 transmit error counter,
//                   2 u8 state bits (bit 0 error warning, bit 1 error passive,
//                     bit 2 bus off), 3 reserved, 4 u32 bus load in hundredths
//                   of a percent, 8 u32 frames received, 12 u32 frames
//                   transmitted, 16 u32 lost cycles
struct SystemStats {
    static constexpr int Size = 204;
    static constexpr int BusRecords = 8;
    static constexpr int BusRecordOffset = 44;
    static constexpr int BusRecordSize = 20;

    enum StateBit : quint8 { ErrorWarning = 0x01, ErrorPassive = 0x02, BusOff = 0x04 };

    struct Bus {
        quint8 rxErrors = 0;
        quint8 txErrors = 0;
        quint8 state = 0;
        quint32 load = 0;
        quint32 rxFrames = 0;
        quint32 txFrames = 0;
        quint32 lostCycles = 0;
    };

    float cpuLoad = 0;
    qint32 temperature = 0;
    quint32 uptime = 0;
    quint32 ramUsed = 0;
    quint32 ramTotal = 0;
    quint32 threadHeapUsed = 0;
    quint32 threadHeapTotal = 0;
    quint32 stackHeapUsed = 0;
    quint32 stackHeapTotal = 0;
    quint32 loggingUsed = 0;
    quint32 loggingTotal = 0;
    std::array<Bus, BusRecords> buses {};

    // False, leaving stats unchanged, unless bytes holds exactly Size bytes.
    static bool decode(const QByteArray &bytes, SystemStats &stats);
    QByteArray encode() const;

    // The texts of the device status window.
    // "%1%", two decimals.
    QString cpuLoadText() const;
    // "%1 h %2 m %3 s": minutes only from 61 s on, hours only from 61 minutes on.
    QString uptimeText() const;
    // "%1 °C [%2 °F]", Fahrenheit in integer arithmetic.
    QString temperatureText() const;
    // "%1 / %2 [%3%]": used and total sizes, used / total in percent (0.0 for a
    // total of 0).
    static QString usageText(quint32 used, quint32 total, int usedDecimals = 1);
    // "%1 %2": bytes, kB or mB, one decimal unless told otherwise.
    static QString sizeText(quint32 bytes, int decimals = 1);
    // The bus load in percent, two decimals.
    static QString busLoadText(quint32 load);
};

} // namespace vx
