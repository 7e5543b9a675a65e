#pragma once

#include "ops/canframerecord.h"

namespace vx {

// The lines of the capture text file: a header line, then one line per captured frame,
// CRLF line ends, fields right-aligned and padded with spaces:
//
//   "      Timestamp Bus       CAN ID Length Data"
//   "%1 %2 %3 %4 %5"
//     %1  (offset + timestamp) / 1000 with 3 decimals, 15 wide; offset and sum are
//         unsigned 32-bit, and whenever a timestamp is below the previous record's, the
//         previous timestamp is added to the offset (the device counter restarted)
//     %2  bus index + 1, 3 wide
//     %3  "0x" + upper-case hexadecimal, 8 digits (extended) or at least 3 (standard), 12 wide
//     %4  number of data bytes, 6 wide
//     %5  the data bytes as two-digit lower-case hexadecimal separated by single spaces
class CaptureTextFormat
{
public:
    static constexpr char Header[] = "      Timestamp Bus       CAN ID Length Data\r\n";
    // The longest line: 15 + 3 + 12 + 6 + 64 * 3 - 1 characters, 4 separators, CRLF.
    static constexpr int MaxLineLength = 15 + 1 + 3 + 1 + 12 + 1 + 6 + 1 + 64 * 3 - 1 + 2;

    // Formats the line of a record at out (room for MaxLineLength characters) and
    // returns the end of the line. Keeps the offset of restarted timestamps between calls.
    char *formatLine(const CANFrameRecord &record, char *out);

private:
    quint32 m_offset = 0;
    quint32 m_previous = 0;
};

} // namespace vx
