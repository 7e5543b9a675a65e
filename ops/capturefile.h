#pragma once

#include "ops/capturebuffer.h"
#include "ops/capturewriter.h"

#include <QSaveFile>
#include <QString>

#include <memory>

namespace vx {

// A capture written to a file, in the capture text file's format (CaptureTextFormat) by
// default or in another capture format (CaptureWriter).
//
// Written atomically: the file appears whole on commit(); a failed or cancelled write
// leaves any earlier file of that name as it was.
class CaptureFile
{
public:
    static constexpr int MaxLineLength = CaptureTextFormat::MaxLineLength;

    // The records to write: a snapshot that the writer reads without a lock.
    explicit CaptureFile(const CaptureBuffer &records, const CaptureWriter::Options &options = {});
    ~CaptureFile();
    CaptureFile(const CaptureFile &) = delete;
    CaptureFile &operator=(const CaptureFile &) = delete;

    // Opens the file and writes the format's header. False with "Failed to open file: %1".
    bool open(const QString &path);
    // Writes the next count records at most. False with "Failed to write to file: %1".
    bool writeNext(qsizetype count);
    bool atEnd() const { return m_written == m_records.size(); }
    qsizetype written() const { return m_written; }
    qsizetype total() const { return m_records.size(); }
    // Writes the format's end and puts the whole file in place. False with "Failed to
    // write to file: %1".
    bool commit();
    // Drops what was written; an earlier file stays.
    void cancel();
    QString path() const { return m_path; }
    QString errorString() const { return m_error; }

    // The text format's line of a record (see CaptureTextFormat::formatLine).
    char *formatLine(const CANFrameRecord &record, char *out)
    {
        return m_writer.textFormat().formatLine(record, out);
    }

private:
    bool fail(const char *text);
    bool put(const QByteArray &bytes);

    CaptureBuffer m_records;
    CaptureWriter m_writer;
    std::unique_ptr<QSaveFile> m_file;
    QString m_path;
    QString m_error;
    qsizetype m_written = 0;
};

} // namespace vx
