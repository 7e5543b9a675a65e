/*
 * Tests the application's folder helpers against a temporary home whose Documents folder they
 * resolve to: creating the product folder's subfolders, the error for the first folder that cannot
 * be made, the fallback to Documents while subfolders are missing, and how config, log image and
 * image copy paths are built.
 */
#include "app/paths.h"
#include "support/tempenv.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QThread>

class TestPaths : public QObject
{
    Q_OBJECT
private slots:
    void createsAllFolders();
    void existingFoldersAreLeftAlone();
    void reportsFirstFolderThatFails();
    void configFilePath_data();
    void configFilePath();
    void foldersFallBackToDocuments();
    void logImagePathIsTimeStamped();
    void logImagePathIsNullWithoutFolder();
    void imageCopyPathCreatesProductFolder();
};

void TestPaths::createsAllFolders()
{
    vx::test::TempHome home;
    QString error;
    QVERIFY(vx::createApplicationFolders(error));
    for (const char *sub : { "img", "configs", "captures" })
        QVERIFY(QFileInfo(home.documents() + "/Velantrix/" + sub).isDir());
}

void TestPaths::existingFoldersAreLeftAlone()
{
    vx::test::TempHome home;
    QString error;
    QVERIFY(vx::createApplicationFolders(error));
    QFile marker(home.documents() + "/Velantrix/configs/keep.vxwcfg");
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();
    // A second call over existing folders must still succeed and must leave files already inside
    // them in place.
    QVERIFY(vx::createApplicationFolders(error));
    QVERIFY(marker.exists());
}

void TestPaths::reportsFirstFolderThatFails()
{
    vx::test::TempHome home;
    QDir().mkpath(home.documents() + "/Velantrix");
    // A plain file where the folder should be makes mkpath fail.
    QFile blocker(home.documents() + "/Velantrix/configs");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString error;
    QVERIFY(!vx::createApplicationFolders(error));
    // img exists although configs failed, so img is made before configs and creation stops at the
    // first failure with that folder's message.
    QCOMPARE(error, QStringLiteral("Failed to create config directory."));
    QVERIFY(QFileInfo(home.documents() + "/Velantrix/img").isDir());
}

void TestPaths::configFilePath_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("adds extension") << "abc"
                                    << "abc.vxwcfg";
    QTest::newRow("keeps extension") << "abc.vxwcfg"
                                     << "abc.vxwcfg";
    // The extension check is case-sensitive, so an upper-case extension gets the lower-case one
    // appended.
    QTest::newRow("case-sensitive") << "abc.VXWCFG"
                                    << "abc.VXWCFG.vxwcfg";
}

void TestPaths::configFilePath()
{
    QFETCH(QString, name);
    QFETCH(QString, fileName);
    vx::test::TempHome home;
    QString error;
    QVERIFY(vx::createApplicationFolders(error));
    QCOMPARE(vx::configFilePath(name), home.documents() + "/Velantrix/configs/" + fileName);
}

void TestPaths::foldersFallBackToDocuments()
{
    vx::test::TempHome home;
    // With no createApplicationFolders call the subfolders are missing, so both folders and config
    // paths resolve to Documents itself.
    QCOMPARE(vx::configFolder(), home.documents());
    QCOMPARE(vx::captureFolder(), home.documents());
    QCOMPARE(vx::configFilePath("abc"), home.documents() + "/abc.vxwcfg");
}

void TestPaths::logImagePathIsTimeStamped()
{
    vx::test::TempHome home;
    QString error;
    QVERIFY(vx::createApplicationFolders(error));
    const QString first = vx::logImagePath();
    // The two names must differ after 2 ms, so the timestamp resolves finer than that.
    QThread::msleep(2);
    const QString second = vx::logImagePath();
    QVERIFY(first != second);
    const QString name = QFileInfo(first).fileName();
    QVERIFY(name.endsWith(".img"));
    // The name without ".img" is exactly 18 characters long.
    QCOMPARE(name.size() - 4, 18);
    QCOMPARE(QFileInfo(first).path(), home.documents() + "/Velantrix/img");
}

void TestPaths::logImagePathIsNullWithoutFolder()
{
    vx::test::TempHome home;
    // Without createApplicationFolders the img folder is missing and the path is a null string
    // rather than a path into Documents.
    QVERIFY(vx::logImagePath().isNull());
}

void TestPaths::imageCopyPathCreatesProductFolder()
{
    vx::test::TempHome home;
    QCOMPARE(vx::imageCopyPath(), home.documents() + "/Velantrix/confg.ser");
    QVERIFY(QFileInfo(home.documents() + "/Velantrix").isDir());
    // Only the directory and the last extension are dropped, so inner dots stay in the name.
    QCOMPARE(vx::baseName("/a/b/name.part.vxwcfg"), QStringLiteral("name.part"));
}

QTEST_GUILESS_MAIN(TestPaths)
#include "tst_paths.moc"
