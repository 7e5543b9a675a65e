/*
 * Loads and stores configuration text. Content comes from a file path or from in-memory bytes
 * checked against a CRC and size, is capped at MaxContentSize, and is parsed by ConfigReader.
 * Writing runs ConfigWriter, appends an integrity block made from the UTF-8 document, and saves
 * through QSaveFile. digest hashes the content without its trailing integrity block.
 */
#include "config/configfile.h"

#include "app/crc32.h"
#include "config/configreader.h"
#include "config/configwriter.h"
#include "config/integrityblock.h"

#include <QFile>
#include <QSaveFile>

namespace vx {

namespace {

const QString TooLarge = QStringLiteral("The file is too large to be a configuration (more than 64 MiB).");

} // namespace

ConfigFile::ConfigFile(const QString &path)
    : m_path(path)
{
}

ConfigFile::ConfigFile(const QByteArray &bytes, quint32 size, quint32 crc)
    : m_data(bytes)
    , m_inMemory(true)
{
    // A reported size beyond the bytes received means part of the text is missing.
    m_valid = crc32(bytes) == crc && qint64(size) <= bytes.size();
    // Truncation comes after the check, so the CRC covers every received byte. When size is larger
    // than the byte count, truncate keeps all the bytes, and m_valid is already false.
    m_data.truncate(qsizetype(size));
}

bool ConfigFile::loadContent(QByteArray &content)
{
    if (m_inMemory) {
        if (m_data.size() > MaxContentSize) {
            m_error = TooLarge;
            return false;
        }
        content = m_data;
        return true;
    }
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("Could not open file for reading.");
        return false;
    }
    // Read one byte more than allowed: pipes and special files report no size.
    content = file.read(MaxContentSize + 1);
    if (file.error() != QFileDevice::NoError) {
        m_error = QStringLiteral("Could not read file: %1").arg(file.errorString());
        return false;
    }
    if (content.size() > MaxContentSize) {
        m_error = TooLarge;
        return false;
    }
    return true;
}

QSharedPointer<DeviceConfiguration> ConfigFile::read()
{
    // The previous result is cleared first, so a failed read leaves no stale configuration behind.
    m_configuration.reset();
    QByteArray content;
    if (!loadContent(content))
        return {};
    ConfigReader reader;
    m_configuration = reader.read(QString::fromUtf8(content));
    if (!m_configuration)
        m_error = reader.error();
    return m_configuration;
}

bool ConfigFile::generate(const QSharedPointer<DeviceConfiguration> &configuration)
{
    m_text.clear();
    // The configuration is stored even when null, and m_text has been cleared, so a failed
    // generate leaves no old text.
    m_configuration = configuration;
    if (!configuration) {
        m_error = QStringLiteral("No configuration to write.");
        return false;
    }
    ConfigWriter writer;
    QString document = writer.write(*configuration);
    QString block;
    // The block is made from the UTF-8 bytes of the document alone and placed after it. digest
    // strips IntegrityBlock::Length bytes from the end to hash what comes before the block.
    if (!IntegrityBlock::create(document.toUtf8(), block, m_error))
        return false;
    m_text = document + block;
    return true;
}

bool ConfigFile::save(const QSharedPointer<DeviceConfiguration> &configuration)
{
    // The file is opened before the text is generated, so an unwritable path fails before any text
    // is built.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("Could not open file for writing.");
        return false;
    }
    if (!generate(configuration)) {
        file.cancelWriting();
        return false;
    }
    const QByteArray bytes = m_text.toUtf8();
    // Qt 6.4's commit() misses a failed flush of the write buffer and would put a
    // truncated file in place of the earlier one: flush first, where the failure shows.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        m_error = QStringLiteral("Could not write file: %1").arg(file.errorString());
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        m_error = QStringLiteral("Could not write file: %1").arg(file.errorString());
        return false;
    }
    return true;
}

QByteArray ConfigFile::digest()
{
    QByteArray content;
    if (!loadContent(content) || content.size() <= IntegrityBlock::Length)
        return {};
    // Content no longer than the block gives an empty result. For example, with a 100-byte block,
    // a 1000-byte file hashes its first 900 bytes.
    return IntegrityBlock::sha256(QByteArrayView(content).first(content.size() - IntegrityBlock::Length));
}

} // namespace vx
