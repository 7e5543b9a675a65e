#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace vx::sim {

// The CAN traffic the simulated gateway streams while capture runs: an endless,
// time-ordered sequence of frames, either a synthetic mix (standard and extended
// identifiers, classic and FD frames, cycles from 10 ms to 1 s, rolling counters in
// the data) or a candump -L log replayed with its own timing, over and over.
class CaptureTraffic
{
public:
    struct Frame {
        // Microseconds since the traffic began.
        quint64 timeUs = 0;
        quint32 identifier = 0;
        bool extended = false;
        bool fd = false;
        quint8 dlc = 0;
        QByteArray data;
    };

    // The synthetic mix.
    CaptureTraffic();

    // Reads a candump -L log ("(seconds.micro) iface ID#DATA", "ID##F" + FD data, "ID#R");
    // false with the error text when it holds no frame or a line cannot be read.
    bool loadCandump(const QString &path, QString &error);

    // Frames per second of the traffic at its own pace.
    double naturalRate() const;
    // Starts the sequence again from its first frame.
    void rewind();
    // The next frame of the sequence.
    Frame next();

    // The DLC code of a data length (the CAN FD table for lengths above 8).
    static quint8 dlcFor(int length);

private:
    struct Periodic {
        quint32 identifier;
        bool extended;
        bool fd;
        int length;
        quint64 cycleUs;
        quint64 dueUs;
        quint32 counter;
    };

    Frame nextSynthetic();
    Frame nextRecorded();

    QList<Periodic> m_periodic;
    QList<Frame> m_recorded;
    // One pass of the recording, gap to the first frame of the next pass included.
    quint64 m_recordedPeriodUs = 0;
    qsizetype m_position = 0;
    quint64 m_pass = 0;
};

} // namespace vx::sim
