/*
 * Tests how ConfigFile writes a DeviceConfiguration: the generated text is an XML document
 * followed by an IntegrityBlock of fixed length, and reading that text back must give a
 * configuration that generates the same document. Most tests load handwrittenText() through an
 * in-memory ConfigFile, then call generate() or save() and inspect text(), error() and the file on
 * disk. Later tests cover the digest, the in-memory form with a declared size and CRC, read
 * failures and the size limit. The read-only-folder test drops the capability that lets root
 * ignore permissions, so the save fails for root too.
 */
#include "app/crc32.h"
#include "config/configfile.h"
#include "config/deviceconfiguration.h"
#include "config/integrityblock.h"
#include "configtext.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace vx;
using vx::test::handwrittenText;
using vx::test::replaced;

namespace {

// Root ignores file permissions; with the capability dropped for a while it obeys
// them like any user, so a read-only folder stays read-only in the test.
class PermissionsObeyed
{
public:
    PermissionsObeyed()
    {
        // With pid 0 in the header, capget reads the calling thread's sets; if it fails, nothing
        // is dropped and the destructor does nothing.
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        // Both data halves are copied, and only the permission-override bit is cleared from the
        // effective set of the low half; the permitted set keeps it, so the destructor can raise
        // it again.
        __user_cap_data_struct reduced[2] = { m_saved[0], m_saved[1] };
        reduced[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        // m_dropped is true only when capset succeeded, so the destructor never writes sets it did
        // not change.
        m_dropped = syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~PermissionsObeyed()
    {
        if (m_dropped)
            syscall(SYS_capset, &m_header, m_saved);
    }

private:
    // Version 3 of the interface uses two data structs, one per 32-bit half of the capability
    // bits.
    __user_cap_header_struct m_header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct m_saved[2] {};
    bool m_dropped = false;
};

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty array, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // True only when the open succeeds and every byte is written.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QString document(const QString &text)
{
    // Removes the trailing IntegrityBlock::Length characters, leaving the XML document; the text
    // must be at least that long.
    return text.chopped(IntegrityBlock::Length);
}

} // namespace

// Writing configuration files: the written form, the round trip, saving, the digest
// and configurations held in memory.
class TestConfigSave : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void roundTrip();
    void signalWithoutLengthSavesAndLoads();
    void writtenForm();
    void forwardsInBusOrder();
    void save();
    void saveKeepsOldFileOnFailure();
    void saveIntoMissingFolder();
    void digest_data();
    void digest();
    void inMemory_data();
    void inMemory();
    void unreadable();
    void tooLarge();

private:
    DeviceConfigurationPtr load(const QString &text);

    QTemporaryDir m_dir;
    QString m_base;
};

void TestConfigSave::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_base = handwrittenText();
    QVERIFY(!m_base.isEmpty());
}

DeviceConfigurationPtr TestConfigSave::load(const QString &text)
{
    ConfigFile file = vx::test::inMemory(text.toUtf8());
    const DeviceConfigurationPtr configuration = file.read();
    // On failure the parser's error is logged so that the failing QVERIFY shows why the text was
    // rejected.
    if (!configuration)
        qWarning("%s", qPrintable(file.error()));
    return configuration;
}

void TestConfigSave::roundTrip()
{
    const DeviceConfigurationPtr first = load(m_base);
    QVERIFY(first);
    // A ConfigFile with an empty path serves only to generate text in memory.
    ConfigFile writer1(QString {});
    QVERIFY(writer1.generate(first));

    const DeviceConfigurationPtr second = load(writer1.text());
    QVERIFY(second);
    ConfigFile writer2(QString {});
    QVERIFY(writer2.generate(second));

    // Only the documents are compared, since each generate() call writes a different integrity
    // block.
    QCOMPARE(document(writer2.text()), document(writer1.text()));
    // A fresh key every time.
    QVERIFY(writer2.text().right(IntegrityBlock::Length) != writer1.text().right(IntegrityBlock::Length));
}

void TestConfigSave::signalWithoutLengthSavesAndLoads()
{
    // Receive signal 2 (no transmit signal copies it) loses its length: it is written
    // as "Invalid", and the saved file opens again with the same signal.
    QString text = m_base;
    const QString length = QStringLiteral("<length>1</length>");
    const qsizetype at = text.indexOf(length);
    QVERIFY(at > 0);
    // Without the element the signal loads with length 0, which generate() writes as the word
    // Invalid.
    text.remove(at, length.size());
    const DeviceConfigurationPtr first = load(text);
    QVERIFY(first);
    QCOMPARE(first->rxSignals().at(2)->length(), 0u);
    ConfigFile writer(QString {});
    QVERIFY(writer.generate(first));
    QVERIFY(writer.text().contains(QStringLiteral("<length>Invalid</length>")));
    const DeviceConfigurationPtr second = load(writer.text());
    QVERIFY(second);
    QCOMPARE(second->rxSignals().at(2)->length(), 0u);
}

void TestConfigSave::writtenForm()
{
    const DeviceConfigurationPtr config = load(m_base);
    QVERIFY(config);
    // A serial set after loading must appear in the device element.
    config->setSerial(4711);
    ConfigFile file(QString {});
    QVERIFY(file.generate(config));
    const QString text = file.text();
    const QString xml = document(text);

    // Line ends are LF only.
    QVERIFY(!text.contains(u'\r'));
    QVERIFY(xml.startsWith(QLatin1String("<?xml version=\"1.0\"")));
    QVERIFY(xml.endsWith(QLatin1String("</vxcangw>\n")));
    qsizetype length = 0;
    // check() reports Valid and sets length to the number of characters before the block, which
    // must be the whole XML document.
    QCOMPARE(IntegrityBlock::check(text, length), IntegrityBlock::Check::Valid);
    QCOMPARE(length, xml.size());

    // Each fragment must appear verbatim: the ampersand escaped, stats_id as three hexadecimal
    // digits, a disabled bus as an empty element and a standard forward identifier with three
    // digits.
    for (const char *line : {
             "<vxcangw version=\"1.3\">",
             "<device serial=\"4711\">",
             "<name>Test bench</name>",
             "<bus bus=\"0\" mode=\"CAN 2.0B\" rate=\"1M\" term=\"on\" stats=\"on\" stats_id=\"0x1A0\" "
             "tx_en=\"off\" "
             "bus_load=\"on\" name=\"Engine &amp; body\" watermark=\"Quarter\">",
             "<bus bus=\"2\" mode=\"Disabled\" rate=\"250K\" term=\"off\" stats=\"off\" stats_id=\"0x000\" "
             "tx_en=\"on\" "
             "bus_load=\"off\" name=\"\" watermark=\"Half\"/>",
             "<forward bus=\"1\" cnt=\"1\" dw=\"2\" id=\"0x200\" type=\"Standard\" fd=\"false\"/>",
             "<signal id=\"1\"/>",
             "<mask>fffff0</mask>",
         }) {
        QVERIFY2(xml.contains(QLatin1String(line)), line);
    }
    // Children of a message are indented by 16 spaces and its closing tag by 12; an FD message
    // keeps DLC code 15.
    const QString message = QStringLiteral("<message>\n"
                                           "                <type>Extended</type>\n"
                                           "                <fd>true</fd>\n"
                                           "                <id>0x18FF0001</id>\n"
                                           "                <cycle>10</cycle>\n"
                                           "                <dlc>15</dlc>\n"
                                           "            </message>");
    QVERIFY2(xml.contains(message), qPrintable(xml));
}

void TestConfigSave::forwardsInBusOrder()
{
    const QString forward1 = QStringLiteral(
        "<forward bus=\"1\" cnt=\"1\" dw=\"2\" id=\"0x200\" type=\"Standard\" fd=\"false\"/>");
    // Extended identifiers are written with eight hexadecimal digits, standard ones with three.
    const QString forward2 = QStringLiteral(
        "<forward bus=\"2\" cnt=\"1\" dw=\"2\" id=\"0x00000300\" type=\"Extended\" fd=\"false\"/>");
    // The input lists bus 2's forward before bus 1's, yet generate() must write bus 1's first.
    const DeviceConfigurationPtr config = load(replaced(m_base, forward1, forward2 + forward1));
    QVERIFY(config);
    ConfigFile file(QString {});
    QVERIFY(file.generate(config));
    const qsizetype first = file.text().indexOf(forward1);
    const qsizetype second = file.text().indexOf(forward2);
    QVERIFY(first > 0);
    QVERIFY(second > first);
}

void TestConfigSave::save()
{
    const DeviceConfigurationPtr config = load(m_base);
    QVERIFY(config);
    const QString path = m_dir.filePath(QStringLiteral("saved.vxwcfg"));
    // An older file is already there, so the test also shows that save() replaces its content.
    QVERIFY(writeFile(path, "older content"));
    ConfigFile file(path);
    QVERIFY2(file.save(config), qPrintable(file.error()));
    // The bytes on disk equal text() encoded as UTF-8.
    QCOMPARE(readAll(path), file.text().toUtf8());

    ConfigFile again(path);
    const DeviceConfigurationPtr reread = again.read();
    QVERIFY2(reread, qPrintable(again.error()));
    QCOMPARE(reread->name(), QStringLiteral("Test bench"));
}

void TestConfigSave::saveKeepsOldFileOnFailure()
{
    const DeviceConfigurationPtr config = load(m_base);
    QVERIFY(config);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("kept.vxwcfg"));
    QVERIFY(writeFile(path, "the user's work"));
    // Read and execute only: the existing file stays readable, but no entry can be created in or
    // renamed into the folder.
    QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
    {
        // The scope ends before permissions are restored, so the capability is back for the rest
        // of the run.
        PermissionsObeyed obeyed;
        ConfigFile file(path);
        QVERIFY(!file.save(config));
        QCOMPARE(file.error(), QStringLiteral("Could not open file for writing."));
    }
    // Write permission is restored so that the temporary folder can be removed at the end.
    QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QCOMPARE(readAll(path), QByteArray("the user's work"));
    // Hidden files are listed too, so any file left beside kept.vxwcfg would fail this check.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("kept.vxwcfg") });
}

void TestConfigSave::saveIntoMissingFolder()
{
    // save() does not create the missing folder; it fails with the same open error.
    ConfigFile file(m_dir.filePath(QStringLiteral("missing/x.vxwcfg")));
    QVERIFY(!file.save(DeviceConfigurationPtr::create(3)));
    QCOMPARE(file.error(), QStringLiteral("Could not open file for writing."));
}

void TestConfigSave::digest_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("digest");
    // The digest is SHA-256 over all content except the last 96 bytes: with 296 bytes it covers
    // the first 200.
    const QByteArray body(200, 'a');
    const QByteArray block(96, 'B');
    QTest::newRow("body and block") << body + block
                                    << QCryptographicHash::hash(body, QCryptographicHash::Sha256);
    // 97 bytes leave one byte to hash; 96 bytes or fewer give an empty digest.
    QTest::newRow("97 bytes") << QByteArray(97, 'z')
                              << QCryptographicHash::hash(QByteArray(1, 'z'), QCryptographicHash::Sha256);
    QTest::newRow("96 bytes") << QByteArray(96, 'z') << QByteArray();
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestConfigSave::digest()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, digest);
    const QString path = m_dir.filePath(QStringLiteral("digest.vxwcfg"));
    QVERIFY(writeFile(path, content));
    QCOMPARE(ConfigFile(path).digest(), digest);
    // The in-memory form must give the same digest as the file.
    QCOMPARE(vx::test::inMemory(content).digest(), digest);
}

void TestConfigSave::inMemory_data()
{
    QTest::addColumn<bool>("padded");
    QTest::addColumn<bool>("badCrc");
    QTest::addColumn<int>("extraSize");
    QTest::addColumn<bool>("valid");
    QTest::newRow("exact") << false << false << 0 << true;
    QTest::newRow("padded to a multiple of 4") << true << false << 0 << true;
    QTest::newRow("wrong CRC") << false << true << 0 << false;
    QTest::newRow("size beyond the bytes") << false << false << 8 << false;
}

void TestConfigSave::inMemory()
{
    QFETCH(bool, padded);
    QFETCH(bool, badCrc);
    QFETCH(int, extraSize);
    QFETCH(bool, valid);
    const DeviceConfigurationPtr config = load(m_base);
    QVERIFY(config);
    ConfigFile writer(QString {});
    QVERIFY(writer.generate(config));
    const QByteArray text = writer.text().toUtf8();
    QByteArray bytes = text;
    if (padded)
        bytes.append(QByteArray(4 - text.size() % 4, char(0xAA)));
    // The CRC covers the padded bytes; flipping its lowest bit makes it wrong.
    const quint32 crc = crc32(bytes) ^ (badCrc ? 1u : 0u);
    // The declared size is the unpadded text length plus extraSize, so 8 claims more bytes than
    // the buffer holds.
    ConfigFile fetched(bytes, quint32(text.size() + extraSize), crc);
    // valid() is decided from the size and CRC alone, before any parsing.
    QCOMPARE(fetched.valid(), valid);
    if (!valid)
        return;
    const DeviceConfigurationPtr reread = fetched.read();
    QVERIFY2(reread, qPrintable(fetched.error()));
    // The handwritten text defines three receive signals.
    QCOMPARE(reread->rxSignals().size(), 3);

    // The digest of what was fetched equals the digest of the same file on disk.
    const QString path = m_dir.filePath(QStringLiteral("fetched.vxwcfg"));
    QVERIFY(writeFile(path, text));
    // The padded row also matches the unpadded file, so padding beyond the declared size plays no
    // part in the digest.
    QCOMPARE(fetched.digest(), ConfigFile(path).digest());
    // 32 bytes is the SHA-256 length.
    QCOMPARE(fetched.digest().size(), 32);
}

void TestConfigSave::unreadable()
{
    // A missing file and a folder must both fail to open, with the same error and an empty digest.
    for (const QString &path : { m_dir.filePath(QStringLiteral("none.vxwcfg")), m_dir.path() }) {
        ConfigFile file(path);
        QVERIFY(!file.read());
        QCOMPARE(file.error(), QStringLiteral("Could not open file for reading."));
        ConfigFile digestOnly(path);
        QVERIFY(digestOnly.digest().isEmpty());
    }
}

void TestConfigSave::tooLarge()
{
    const QString path = m_dir.filePath(QStringLiteral("large.vxwcfg"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // resize() sets the length to one byte over the limit without writing data, which is enough to
    // trigger the size check.
    QVERIFY(file.resize(ConfigFile::MaxContentSize + 1));
    file.close();
    ConfigFile config(path);
    QVERIFY(!config.read());
    QCOMPARE(
        config.error(), QStringLiteral("The file is too large to be a configuration (more than 64 MiB)."));
    // The oversized file is removed so that it does not stay in the shared temporary folder.
    QVERIFY(file.remove());
}

QTEST_GUILESS_MAIN(TestConfigSave)
#include "tst_configsave.moc"
