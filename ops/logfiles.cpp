#include "ops/logfiles.h"

#include "app/trace.h"
#include "ops/logimage.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace vx {

LogFiles::LogFiles(const QString &folder)
    : m_folder(folder)
{
}

QString LogFiles::imageName()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmsszzz"))
        + QStringLiteral(".img");
}

bool LogFiles::writeImage(const QByteArray &image)
{
    if (!QFileInfo(m_folder).isDir()) {
        m_error = QStringLiteral("Error creating %1 directory.").arg(QStringLiteral("log image"));
        return false;
    }
    m_imagePath = QDir(m_folder).filePath(imageName());
    return write(m_imagePath, image);
}

bool LogFiles::writeText(const QByteArray &image)
{
    const QMap<quint32, QByteArray> packets = LogImage::packets(image);
    m_packets = int(packets.size());
    traceLog(1, "Log contains %d packets", m_packets);
    // The text of an image written here shares its name, so that the two files pair up.
    m_textPath = (m_imagePath.isEmpty() ? QDir(m_folder).filePath(imageName()) : m_imagePath)
        + QStringLiteral(".txt");
    return write(m_textPath, LogImage::text(packets));
}

bool LogFiles::write(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("Failed to open file: %1").arg(path);
        return false;
    }
    // Qt 6.4's commit() misses a failed flush of the write buffer and would put a
    // truncated file in place: flush first, where the failure shows.
    if (file.write(bytes) != bytes.size() || !file.flush() || !file.commit()) {
        m_error = QStringLiteral("Failed to write to file: %1").arg(path);
        return false;
    }
    return true;
}

} // namespace vx
