#pragma once

#include "ops/capturebuffer.h"
#include "ops/captureformat.h"
#include "ops/capturetextformat.h"
#include "ops/capturetimeline.h"

#include <QByteArray>
#include <QDateTime>

namespace vx {

// How a capture is written.
struct CaptureWriteOptions {
    CaptureFormat format = CaptureFormat::Text;
    // pcapng: one interface per gateway bus.
    int busCount = 8;
    // The wall-clock time of the first record; invalid: the device's own clock. The ASC
    // header shows it (the time of begin() when invalid).
    QDateTime start;
};

// Writes captured frame records in one of the capture formats as a stream of bytes:
// begin(), then the records in arrival order in as many calls as wanted, then end().
// Where the bytes go is the caller's (a file, standard output); CaptureFile writes them
// to a file under the atomic-save rules.
class CaptureWriter
{
public:
    using Options = CaptureWriteOptions;

    explicit CaptureWriter(const Options &options = Options());

    const Options &options() const { return m_options; }
    QByteArray begin();
    QByteArray write(const CANFrameRecord *records, qsizetype count);
    // The records [from, from + count) of the buffer.
    QByteArray write(const CaptureBuffer &records, qsizetype from, qsizetype count);
    QByteArray end();

    // The text format's line formatter (its timestamp offset carries over between calls).
    CaptureTextFormat &textFormat() { return m_text; }

private:
    void append(QByteArray &bytes, const CANFrameRecord &record);

    Options m_options;
    CaptureTextFormat m_text;
    CaptureTimeline m_timeline;
};

} // namespace vx
