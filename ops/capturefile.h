#pragma once

#include "ops/capturebuffer.h"

#include <QSaveFile>
#include <QString>

#include <memory>
#include <vector>

namespace vx {

// The capture text file: a header line, then one line per captured frame, CRLF line
// ends, fields right-aligned and padded with spaces:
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
//
// Written atomically: the file appears whole on commit(); a failed or cancelled write
// leaves any earlier file of that name as it was.
class CaptureFile
{
public:
    static constexpr char Header[] = "      Timestamp Bus       CAN ID Length Data\r\n";
    // The longest line: 15 + 3 + 12 + 6 + 64 * 3 - 1 characters, 4 separators, CRLF.
    static constexpr int MaxLineLength = 15 + 1 + 3 + 1 + 12 + 1 + 6 + 1 + 64 * 3 - 1 + 2;

    // The records to write: a snapshot that the writer reads without a lock.
    explicit CaptureFile(const CaptureBuffer &records);
    ~CaptureFile();
    CaptureFile(const CaptureFile &) = delete;
    CaptureFile &operator=(const CaptureFile &) = delete;

    // Opens the file and writes the header line. False with "Failed to open file: %1".
    bool open(const QString &path);
    // Writes the next count records at most. False with "Failed to write to file: %1".
    bool writeNext(qsizetype count);
    bool atEnd() const { return m_written == m_records.size(); }
    qsizetype written() const { return m_written; }
    qsizetype total() const { return m_records.size(); }
    // Puts the whole file in place. False with "Failed to write to file: %1".
    bool commit();
    // Drops what was written; an earlier file stays.
    void cancel();
    QString path() const { return m_path; }
    QString errorString() const { return m_error; }

    // Formats the line of a record at out (room for MaxLineLength characters) and
    // returns the end of the line. Keeps the offset of restarted timestamps between calls.
    char *formatLine(const CANFrameRecord &record, char *out);

private:
    bool fail(const char *text);

    CaptureBuffer m_records;
    std::unique_ptr<QSaveFile> m_file;
    QString m_path;
    QString m_error;
    std::vector<char> m_lines;
    qsizetype m_written = 0;
    quint32 m_offset = 0;
    quint32 m_previous = 0;
};

} // namespace vx
