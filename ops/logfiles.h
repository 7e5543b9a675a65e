#pragma once

#include <QByteArray>
#include <QString>

namespace vx {

// The files of an unloaded diagnostic log in one folder (by default the log image folder):
// the image, named from the local time as "yyyyMMdd_HHmmsszzz.img", and its text (see
// LogImage), named after the image as "yyyyMMdd_HHmmsszzz.img.txt" (from the local time
// when it is written if no image was). Both are written whole or not at all.
class LogFiles
{
public:
    explicit LogFiles(const QString &folder);

    // False with "Error creating log image directory." when the folder is missing,
    // "Failed to open file: %1" or "Failed to write to file: %1".
    bool writeImage(const QByteArray &image);
    // Converts the image; packetCount() then tells how many packets it held. False with
    // "Failed to open file: %1" or "Failed to write to file: %1".
    bool writeText(const QByteArray &image);

    QString imagePath() const { return m_imagePath; }
    QString textPath() const { return m_textPath; }
    int packetCount() const { return m_packets; }
    QString errorString() const { return m_error; }

    // "yyyyMMdd_HHmmsszzz.img" for the current local time.
    static QString imageName();

private:
    bool write(const QString &path, const QByteArray &bytes);

    QString m_folder;
    QString m_imagePath;
    QString m_textPath;
    QString m_error;
    int m_packets = 0;
};

} // namespace vx
