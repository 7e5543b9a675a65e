/*
 * Turns frame records into the bytes of the chosen capture format. begin() gives the header, each
 * write() gives the lines or packets for its records, and end() gives the trailer, which only ASC
 * has. The text format goes through the CaptureTextFormat formatter, which keeps its own timestamp
 * offset. The other formats take their times from the one CaptureTimeline, so records must reach
 * write() in arrival order across all calls. The buffer overload splits a range at chunk
 * boundaries and hands each contiguous run to the pointer overload.
 */
#include "ops/capturewriter.h"

#include "ops/ascfile.h"
#include "ops/candumplog.h"
#include "ops/pcapngfile.h"

#include <algorithm>

namespace vx {

CaptureWriter::CaptureWriter(const Options &options)
    : m_options(options)
    , m_timeline(options.start)
{
}

QByteArray CaptureWriter::begin()
{
    switch (m_options.format) {
    case CaptureFormat::Text:
        return QByteArray(CaptureTextFormat::Header);
    case CaptureFormat::Candump:
        return QByteArray();
    case CaptureFormat::ASC:
        // When no start time is given, the ASC header shows the time at which begin() runs.
        return ascHeader(m_options.start.isValid() ? m_options.start : QDateTime::currentDateTime());
    case CaptureFormat::PCAPNG:
        return pcapngHeader(m_options.busCount);
    }
    return QByteArray();
}

QByteArray CaptureWriter::write(const CANFrameRecord *records, qsizetype count)
{
    QByteArray bytes;
    if (m_options.format == CaptureFormat::Text) {
        // The buffer is sized for the longest possible line per record. Each formatLine() returns
        // the end of what it wrote, and the final resize cuts the buffer to the bytes written, so
        // a count of 0 gives an empty result.
        bytes.resize(count * CaptureTextFormat::MaxLineLength);
        char *out = bytes.data();
        for (qsizetype i = 0; i < count; ++i)
            out = m_text.formatLine(records[i], out);
        bytes.resize(out - bytes.constData());
        return bytes;
    }
    for (qsizetype i = 0; i < count; ++i)
        append(bytes, records[i]);
    return bytes;
}

QByteArray CaptureWriter::write(const CaptureBuffer &records, qsizetype from, qsizetype count)
{
    // The records of one chunk of the buffer lie one after the other.
    QByteArray bytes;
    for (qsizetype i = from; i < from + count;) {
        const qsizetype run
            = std::min(from + count - i, CaptureBuffer::ChunkFrames - i % CaptureBuffer::ChunkFrames);
        bytes += write(&records.at(i), run);
        i += run;
    }
    return bytes;
}

QByteArray CaptureWriter::end()
{
    return m_options.format == CaptureFormat::ASC ? ascFooter() : QByteArray();
}

void CaptureWriter::append(QByteArray &bytes, const CANFrameRecord &record)
{
    switch (m_options.format) {
    case CaptureFormat::Text:
        // Text records are formatted in write() and never pass through here.
        return;
    case CaptureFormat::Candump:
        bytes += candumpLine(record, m_timeline.microseconds(record));
        return;
    case CaptureFormat::ASC:
        bytes += ascLine(record, m_timeline.sinceFirst(record));
        return;
    case CaptureFormat::PCAPNG:
        bytes += pcapngPacket(record, m_timeline.microseconds(record));
        return;
    }
}

} // namespace vx
