/*
 * Checks that a failed write leaves things as they were, for five writers and three faults. The
 * writers are configuration save, backup, capture save, log image and log text, and the faults are
 * a full disk, a read-only file system and a removed folder. init() mounts a 256 KiB tmpfs over
 * the product folder inside a temporary home and creates the application folders on it, and
 * cleanup() detaches the mount before dropping the home. Each row first writes successfully to get
 * an earlier file, then injects its fault and writes again. The second write must return false
 * with the row's exact error text, leave the folder listing unchanged and, unless the folder is
 * gone, leave the earlier file's bytes intact.
 */
#include "app/crc32.h"
#include "app/paths.h"
#include "config/configfile.h"
#include "config/deviceconfiguration.h"
#include "config/rxsignal.h"
#include "ops/capturebuffer.h"
#include "ops/capturefile.h"
#include "ops/logfiles.h"
#include "support/capturerecords.h"
#include "support/netns.h"
#include "support/tempenv.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

using namespace vx;

// A write that fails half way (disk full, folder gone, read-only) leaves every earlier
// file as it was, leaves no partial or temporary file behind and reports its error
// text. The product folder is a small tmpfs of its own; the private mount namespace of
// tests/net/netns-run keeps the mounts away from the host.
namespace {

// Both enums travel through the data columns as int and are cast back in the test.
enum class Writer { ConfigSave, Backup, CaptureSave, LogImage, LogText };
enum class Fault { DiskFull, ReadOnly, FolderRemoved };

// At 256 KiB the tmpfs holds only 64 of the 4096-byte filler blocks, so filling it is quick.
constexpr char TmpfsSize[] = "size=256k";

QSharedPointer<DeviceConfiguration> sampleConfiguration()
{
    auto configuration = QSharedPointer<DeviceConfiguration>::create(DeviceConfiguration::LumoBusCount);
    configuration->setName(QStringLiteral("kept"));
    for (int i = 0; i < 20; ++i) {
        auto signal = QSharedPointer<RXSignal>::create();
        signal->setName(QStringLiteral("signal %1").arg(i));
        signal->setLength(4);
        configuration->addRxSignal(signal);
    }
    return configuration;
}

CaptureBuffer sampleCapture()
{
    CaptureBuffer buffer;
    // Record i has identifier 0x100 + i, timestamp i * 1000 and eight bytes each equal to i.
    for (quint32 i = 0; i < 200; ++i)
        buffer.append(vx::test::record(0x100 + i, i * 1000, 1, false, QByteArray(8, char(i))));
    return buffer;
}

// A log image of a few packets: magic "CMG!", length, sequence, CRC, text padded with
// line feeds.
QByteArray sampleLogImage()
{
    QByteArray image;
    for (quint32 sequence = 0; sequence < 40; ++sequence) {
        QByteArray text = QByteArray("log line number ") + QByteArray::number(sequence) + '\n';
        // Pads to a multiple of four. "log line number 0\n" is 18 bytes, and (4 - 18 % 4) % 4 = 2
        // brings it to 20. The outer % 4 keeps an aligned text from getting four extra bytes.
        text.append(QByteArray((4 - text.size() % 4) % 4, '\n'));
        char header[16];
        qToLittleEndian<quint32>(0x21474D43u, header);
        qToLittleEndian<quint32>(quint32(text.size()), header + 4);
        qToLittleEndian<quint32>(sequence, header + 8);
        // The CRC covers the padded text, not the header.
        qToLittleEndian<quint32>(crc32(text), header + 12);
        image.append(header, sizeof header).append(text);
    }
    return image;
}

// Fills the file system of folder until it has no room left.
bool fill(const QString &folder)
{
    // The filler sits at the mount root, so it uses up space shared by every product folder on the
    // tmpfs.
    QFile filler(QDir(folder).filePath(QStringLiteral("filler")));
    // Unbuffered makes each write reach the file system, so the full disk shows at once rather
    // than staying in Qt's buffer.
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray block(4096, 'f');
    // Writes until a block goes out short or fails. The result is true only if QFile recorded an
    // error, that is, the file system really ran out of room.
    while (filler.write(block) == block.size()) { }
    return filler.error() != QFileDevice::NoError;
}

QStringList listing(const QString &folder)
{
    // Hidden files are included so that a leftover dot-named temporary file would change the
    // listing.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestFileSafety : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void failedWriteKeepsEarlierFile_data();
    void failedWriteKeepsEarlierFile();

private:
    // The folder a writer writes into.
    static QString folderOf(Writer writer);
    // Runs the writer; false with its error text. chosen is the path the user picked for
    // a save (before anything went wrong); the backup and the log files find their own.
    bool write(Writer writer, const QString &chosen, QString &error, QString &path);

    std::unique_ptr<vx::test::TempHome> m_home;
    QString m_mount;
};

void TestFileSafety::init()
{
    VX_REQUIRE_NETNS();
    m_home = std::make_unique<vx::test::TempHome>();
    // Mounting over this folder puts every product file written during the test on the small
    // tmpfs.
    m_mount = QDir(documentsFolder()).filePath(QStringLiteral("Velantrix"));
    QVERIFY(QDir().mkpath(m_mount));
    QVERIFY2(
        ::mount("tmpfs", QFile::encodeName(m_mount).constData(), "tmpfs", MS_NOSUID | MS_NODEV, TmpfsSize)
            == 0,
        std::strerror(errno));
    QString error;
    // Creating the folders after the mount places them on the tmpfs, where the faults apply.
    QVERIFY2(createApplicationFolders(error), qPrintable(error));
}

void TestFileSafety::cleanup()
{
    // MNT_DETACH detaches the mount even while something still holds it open.
    if (!m_mount.isEmpty())
        ::umount2(QFile::encodeName(m_mount).constData(), MNT_DETACH);
    m_mount.clear();
    // The home goes only after the mount is detached.
    m_home.reset();
}

QString TestFileSafety::folderOf(Writer writer)
{
    switch (writer) {
    case Writer::ConfigSave:
    case Writer::Backup:
        return configFolder();
    case Writer::CaptureSave:
        return captureFolder();
    case Writer::LogImage:
    case Writer::LogText:
        return logImageFolder();
    }
    return QString();
}

bool TestFileSafety::write(Writer writer, const QString &chosen, QString &error, QString &path)
{
    switch (writer) {
    case Writer::ConfigSave:
    case Writer::Backup: {
        const QSharedPointer<DeviceConfiguration> configuration = sampleConfiguration();
        // The backup derives its own path from the configuration's name and ignores chosen.
        path = writer == Writer::Backup ? configFilePath(configuration->name()) : chosen;
        ConfigFile file(path);
        const bool saved = file.save(configuration);
        error = file.error();
        return saved;
    }
    case Writer::CaptureSave: {
        path = chosen;
        CaptureFile file(sampleCapture());
        // The steps short-circuit, so a failed open skips the write. writeNext(file.total())
        // writes every record in one step, and commit() finishes the file.
        const bool saved = file.open(path) && file.writeNext(file.total()) && file.commit();
        error = file.errorString();
        return saved;
    }
    case Writer::LogImage:
    case Writer::LogText: {
        LogFiles files(logImageFolder());
        // Both log writers are given the same image bytes; only the method differs.
        const bool saved = writer == Writer::LogImage ? files.writeImage(sampleLogImage())
                                                      : files.writeText(sampleLogImage());
        // The path is read after the attempt, so it names the file just tried, which the %1 in the
        // expected text needs.
        path = writer == Writer::LogImage ? files.imagePath() : files.textPath();
        error = files.errorString();
        return saved;
    }
    }
    return false;
}

void TestFileSafety::failedWriteKeepsEarlierFile_data()
{
    QTest::addColumn<int>("writer");
    QTest::addColumn<int>("fault");
    // %1: the path written.
    QTest::addColumn<QString>("expectedError");

    // The two configuration texts carry no path, unlike the capture and log texts.
    const QString configWrite = QStringLiteral("Could not write file: No space left on device");
    const QString configOpen = QStringLiteral("Could not open file for writing.");
    // %1 is filled in the test with the path of the failed write.
    const QString openFailed = QStringLiteral("Failed to open file: %1");
    const QString writeFailed = QStringLiteral("Failed to write to file: %1");

    struct Row {
        const char *name;
        Writer writer;
        Fault fault;
        QString error;
    };
    const Row rows[] = {
        { "configuration save, disk full", Writer::ConfigSave, Fault::DiskFull, configWrite },
        { "configuration save, read-only", Writer::ConfigSave, Fault::ReadOnly, configOpen },
        { "configuration save, folder removed", Writer::ConfigSave, Fault::FolderRemoved, configOpen },
        // Without its configs folder the backup goes to Documents, the folders' fallback.
        { "backup, disk full", Writer::Backup, Fault::DiskFull, configWrite },
        { "backup, read-only", Writer::Backup, Fault::ReadOnly, configOpen },
        { "capture save, disk full", Writer::CaptureSave, Fault::DiskFull, writeFailed },
        { "capture save, read-only", Writer::CaptureSave, Fault::ReadOnly, openFailed },
        { "capture save, folder removed", Writer::CaptureSave, Fault::FolderRemoved, openFailed },
        { "log image, disk full", Writer::LogImage, Fault::DiskFull, writeFailed },
        { "log image, read-only", Writer::LogImage, Fault::ReadOnly, openFailed },
        { "log image, folder removed", Writer::LogImage, Fault::FolderRemoved,
            QStringLiteral("Error creating log image directory.") },
        { "log text, disk full", Writer::LogText, Fault::DiskFull, writeFailed },
        { "log text, read-only", Writer::LogText, Fault::ReadOnly, openFailed },
        { "log text, folder removed", Writer::LogText, Fault::FolderRemoved, openFailed },
    };
    for (const Row &row : rows)
        QTest::newRow(row.name) << int(row.writer) << int(row.fault) << row.error;
}

void TestFileSafety::failedWriteKeepsEarlierFile()
{
    QFETCH(int, writer);
    QFETCH(int, fault);
    QFETCH(QString, expectedError);

    // chosen lies inside the writer's own folder, so removing that folder also removes the earlier
    // save.
    const QString folder = folderOf(Writer(writer));
    const QString chosen = QDir(folder).filePath(QStringLiteral("chosen.txt"));
    // The earlier file: the one a save replaces, or an earlier log beside the new one.
    QString error;
    QString path;
    // The first write must succeed. Its path names the earlier file, whose bytes are kept for
    // comparison.
    QVERIFY2(write(Writer(writer), chosen, error, path), qPrintable(error));
    QFile earlier(path);
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    const QByteArray earlierBytes = earlier.readAll();
    earlier.close();
    QVERIFY(!earlierBytes.isEmpty());
    QTest::qWait(2); // log files are named by the millisecond

    switch (Fault(fault)) {
    case Fault::DiskFull:
        // Fills the whole mount, which also leaves the filler file in the folder listing when the
        // folder is the mount root.
        QVERIFY(fill(m_mount));
        break;
    case Fault::ReadOnly:
        // Remounts the entire tmpfs read-only, so no folder on it accepts writes.
        QVERIFY2(
            ::mount(nullptr, QFile::encodeName(m_mount).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr)
                == 0,
            std::strerror(errno));
        break;
    case Fault::FolderRemoved:
        // The earlier file goes with the folder, which is why its bytes are not compared for this
        // fault.
        QVERIFY(QDir(folder).removeRecursively());
        break;
    }
    // The listing is taken after the fault is injected, so the filler file and the removed folder
    // are part of the state that must not change.
    const QStringList before = listing(folder);

    QString failedPath;
    QVERIFY(!write(Writer(writer), chosen, error, failedPath));
    // The expected text must match exactly, with any %1 replaced by the path the failed write
    // reported.
    QCOMPARE(error, expectedError.arg(failedPath));
    QCOMPARE(listing(folder), before);
    // The earlier file must still exist byte for byte whenever its folder was left in place.
    if (Fault(fault) != Fault::FolderRemoved) {
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), earlierBytes);
    }
}

QTEST_GUILESS_MAIN(TestFileSafety)
#include "tst_filesafety.moc"
