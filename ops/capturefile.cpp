/*
 * Drives a capture save. open() creates a QSaveFile and writes the writer's header, writeNext()
 * writes records in batches from the snapshot, and commit() writes the end and puts the file in
 * place. Every failure goes through fail(), which records the message and cancels, so after any
 * false return the file is closed and later calls return false.
 */
#include "ops/capturefile.h"

#include <algorithm>

namespace vx {

CaptureFile::CaptureFile(const CaptureBuffer &records, const CaptureWriter::Options &options)
    : m_records(records)
    , m_writer(options)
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
    return put(m_writer.begin());
}

bool CaptureFile::writeNext(qsizetype count)
{
    if (!m_file)
        return false;
    // Clamped to the records left, so a count past the end writes only the rest, and nothing once
    // atEnd().
    const qsizetype n = std::min(count, m_records.size() - m_written);
    if (!put(m_writer.write(m_records, m_written, n)))
        return false;
    m_written += n;
    return true;
}

bool CaptureFile::commit()
{
    if (!m_file || !put(m_writer.end()))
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

bool CaptureFile::put(const QByteArray &bytes)
{
    if (m_file->write(bytes) == bytes.size())
        return true;
    return fail("Failed to write to file: %1");
}

bool CaptureFile::fail(const char *text)
{
    m_error = QString::fromLatin1(text).arg(m_path);
    cancel();
    return false;
}

} // namespace vx
