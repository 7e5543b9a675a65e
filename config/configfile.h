#pragma once

#include <QByteArray>
#include <QSharedPointer>
#include <QString>

namespace vx {

class DeviceConfiguration;

// A configuration in its file form (".vxwcfg"): the XML document written by
// ConfigWriter followed by the integrity block of IntegrityBlock. The same text,
// as UTF-8, is what the device stores as the software configuration.
//
// One object serves one read, one generate or one save. Failures leave a false or
// null result and the text in error().
class ConfigFile
{
public:
    // Larger content is refused before it is parsed.
    static constexpr qsizetype MaxContentSize = 64 * 1024 * 1024;

    // Reads from and writes to the file at path.
    explicit ConfigFile(const QString &path);
    // A configuration fetched from the device: valid() tells whether the CRC of all
    // the bytes equals crc; the content is then cut to size (dropping the padding).
    ConfigFile(const QByteArray &bytes, quint32 size, quint32 crc);

    // A new configuration read from the content, or null with error() set. The
    // configuration's file path is left empty.
    QSharedPointer<DeviceConfiguration> read();

    // Builds text(): the XML document and its integrity block.
    bool generate(const QSharedPointer<DeviceConfiguration> &configuration);

    // Generates the text and replaces the file at the path with it in one step; the
    // previous file stays untouched when anything fails.
    bool save(const QSharedPointer<DeviceConfiguration> &configuration);

    // SHA-256 of the content without its last 96 bytes (the block); empty when the
    // content is that short or the file cannot be read.
    QByteArray digest();

    const QString &error() const { return m_error; }
    bool valid() const { return m_valid; }
    const QString &text() const { return m_text; }
    const QString &path() const { return m_path; }

private:
    bool loadContent(QByteArray &content);

    QByteArray m_data;
    QString m_text;
    QString m_path;
    QString m_error;
    bool m_valid = false;
    bool m_inMemory = false;
    QSharedPointer<DeviceConfiguration> m_configuration;
};

} // namespace vx
