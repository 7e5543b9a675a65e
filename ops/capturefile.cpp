#include "ops/capturefile.h"

#include <algorithm>
#include <cstring>

namespace vx {

namespace {

constexpr char UpperHex[] = "0123456789ABCDEF";
constexpr char LowerHex[] = "0123456789abcdef";

// Writes value right-aligned in width characters (more when it needs more) and
// returns the end.
char *rightAligned(char *out, quint32 value, int width)
{
    char digits[10];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int pad = width - n; pad > 0; --pad)
        *out++ = ' ';
    while (n > 0)
        *out++ = digits[--n];
    return out;
}

char *identifierText(char *out, quint32 identifier, bool extended)
{
    int digits = extended ? 8 : 3;
    while (digits < 8 && (identifier >> (4 * digits)) != 0)
        ++digits;
    for (int pad = 12 - 2 - digits; pad > 0; --pad)
        *out++ = ' ';
    *out++ = '0';
    *out++ = 'x';
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        *out++ = UpperHex[(identifier >> shift) & 0xF];
    return out;
}

} // namespace

CaptureFile::CaptureFile(const CaptureBuffer &records)
    : m_records(records)
{
}

CaptureFile::~CaptureFile()
{
    cancel();
}

bool CaptureFile::open(const QString &path)
{
    m_path = path;
    m_file = std::make_unique<QSaveFile>(path);
    if (!m_file->open(QIODevice::WriteOnly)) {
        m_file.reset();
        return fail("Failed to open file: %1");
    }
    const qint64 length = qint64(sizeof Header - 1);
    if (m_file->write(Header, length) != length)
        return fail("Failed to write to file: %1");
    return true;
}

bool CaptureFile::writeNext(qsizetype count)
{
    if (!m_file)
        return false;
    const qsizetype n = std::min(count, m_records.size() - m_written);
    m_lines.resize(size_t(std::max<qsizetype>(n, 1)) * MaxLineLength);
    char *out = m_lines.data();
    for (qsizetype i = 0; i < n; ++i)
        out = formatLine(m_records.at(m_written + i), out);
    const qint64 length = out - m_lines.data();
    if (m_file->write(m_lines.data(), length) != length)
        return fail("Failed to write to file: %1");
    m_written += n;
    return true;
}

bool CaptureFile::commit()
{
    if (!m_file)
        return false;
    // Qt 6.4's commit() misses a failed flush of the write buffer and would put a
    // truncated file in place: flush first, where the failure shows.
    const bool committed = m_file->flush() && m_file->commit();
    m_file.reset();
    return committed || fail("Failed to write to file: %1");
}

void CaptureFile::cancel()
{
    if (!m_file)
        return;
    m_file->cancelWriting();
    m_file.reset();
}

bool CaptureFile::fail(const char *text)
{
    m_error = QString::fromLatin1(text).arg(m_path);
    cancel();
    return false;
}

char *CaptureFile::formatLine(const CANFrameRecord &record, char *out)
{
    const quint32 timestamp = record.timestamp();
    if (timestamp < m_previous)
        m_offset += m_previous;
    m_previous = timestamp;
    const quint32 time = m_offset + timestamp;

    // %1: the integer part right-aligned so that the whole "s.mmm" is 15 wide.
    out = rightAligned(out, time / 1000, 15 - 4);
    const quint32 millis = time % 1000;
    *out++ = '.';
    *out++ = char('0' + millis / 100);
    *out++ = char('0' + millis / 10 % 10);
    *out++ = char('0' + millis % 10);
    *out++ = ' ';
    out = rightAligned(out, quint32(record.bus()) + 1, 3);
    *out++ = ' ';
    out = identifierText(out, record.identifier(), record.isExtended());
    *out++ = ' ';
    const int length = std::min(record.length(), CANFrameRecord::MaxData);
    out = rightAligned(out, quint32(length), 6);
    *out++ = ' ';
    for (int i = 0; i < length; ++i) {
        if (i > 0)
            *out++ = ' ';
        *out++ = LowerHex[record.data[i] >> 4];
        *out++ = LowerHex[record.data[i] & 0xF];
    }
    *out++ = '\r';
    *out++ = '\n';
    return out;
}

} // namespace vx
