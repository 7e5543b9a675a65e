/*
 * Tests vx::showHelp against a desktop built in temporary folders. Each data row writes desktop
 * entries, mimeapps.list files, an optional web browser and an optional help file and pages. It
 * then calls showHelp with an opener that records every URL it is asked for and refuses the ones
 * the row names. The test checks whether help counted as shown, which URL was asked for last, that
 * the expected trace line was logged, and that the expected error box, if any, appeared.
 * TempDesktop must exist before any file is written and stay alive through the call, because its
 * paths decide where entries go and its environment is what showHelp sees.
 */
#include "app/trace.h"
#include "support/gui/modalscript.h"
#include "support/tempenv.h"
#include "support/tracelines.h"
#include "ui/help.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using vx::test::ModalScript;

namespace {

void writeFile(const QString &path, const QByteArray &content)
{
    // Missing parent folders are created first, so a row can name a nested path such as
    // system/applications/kde/viewer.desktop.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Points the desktop's folders (applications, mimeapps.list) and the program search path at a
// temporary tree, so that what this machine has installed never decides a test.
class TempDesktop
{
public:
    TempDesktop()
    {
        // Each variable is saved before it is changed. qgetenv gives a null QByteArray for an
        // unset variable, which the destructor turns back into an unset rather than an empty
        // value.
        for (const char *name : Names)
            m_saved.append(qgetenv(name));
        qputenv("XDG_DATA_HOME", path("data").toLocal8Bit());
        qputenv("XDG_DATA_DIRS", path("system").toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", path("config").toLocal8Bit());
        qputenv("XDG_CONFIG_DIRS", path("system-config").toLocal8Bit());
        // Both are unset so that neither the session's desktop name nor a browser chosen through
        // BROWSER reaches the code under test.
        qunsetenv("XDG_CURRENT_DESKTOP");
        qunsetenv("BROWSER");
        QDir().mkpath(path("bin"));
        // PATH holds only the temporary bin folder, so the x-www-browser written by the "path"
        // rows is the only program that can be found there.
        qputenv("PATH", path("bin").toLocal8Bit());
    }
    ~TempDesktop()
    {
        // This walks Names in the same order the constructor filled m_saved, so index i pairs each
        // variable with its saved value.
        for (int i = 0; i < int(std::size(Names)); ++i) {
            if (m_saved[i].isNull())
                qunsetenv(Names[i]);
            else
                qputenv(Names[i], m_saved[i]);
        }
    }
    // The folders data, system, config and system-config stand for XDG_DATA_HOME, XDG_DATA_DIRS,
    // XDG_CONFIG_HOME and XDG_CONFIG_DIRS.
    QString path(const QString &relative) const { return m_dir.filePath(relative); }

private:
    static constexpr const char *Names[] = { "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME",
        "XDG_CONFIG_DIRS", "XDG_CURRENT_DESKTOP", "BROWSER", "PATH" };
    QTemporaryDir m_dir;
    QList<QByteArray> m_saved;
};

// ViewerEntry claims application/x-chm itself. EntryWithoutTypes claims no type, so only a
// mimeapps.list default can select it. BrowserEntry claims the HTML types.
const QByteArray ViewerEntry = "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer %f\n"
                               "MimeType=application/x-chm;\n";
const QByteArray EntryWithoutTypes = "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer %f\n";
const QByteArray BrowserEntry = "[Desktop Entry]\nType=Application\nName=Browser\nExec=browser %u\n"
                                "MimeType=text/html;application/xhtml+xml;\n";

} // namespace

// Help > Topics and F1: the help file with the desktop's viewer where there is one, the same
// pages in the web browser otherwise (said in the trace), and a message when nothing works.
class TestHelp : public QObject
{
    Q_OBJECT
private slots:
    void opensHelp_data();
    void opensHelp();
};

void TestHelp::opensHelp_data()
{
    // For example, "system/applications/plain.desktop=plain;config/mimeapps.list=default" writes
    // two files, whose contents are looked up by name in the contents table of opensHelp.
    QTest::addColumn<QString>("desktopFiles"); // "path=content-name;..." under the temporary desktop
    QTest::addColumn<bool>("helpFile");
    QTest::addColumn<bool>("pages");
    QTest::addColumn<QString>("browser"); // "entry" (a desktop entry for HTML), "path" (x-www-browser) or ""
    QTest::addColumn<QString>("failingUrls"); // what the opener refuses: "", "chm" or "all"
    QTest::addColumn<QString>("opened"); // "chm", "pages" or ""
    QTest::addColumn<QString>("trace"); // the trace line: %1 help file, %2 pages, %3 their folder
    QTest::addColumn<QString>("box"); // the message text, the same

    const QString entry = QStringLiteral("entry");
    const QString noViewer = QStringLiteral("vx::openHelp: the desktop has no viewer for CHM files "
                                            "(application/vnd.ms-htmlhelp, application/x-chm): "
                                            "opening the help pages in the web browser instead: %2");
    QTest::newRow("viewer declares the type")
        << QStringLiteral("data/applications/viewer.desktop=viewer") << true << true << entry << QString()
        << QStringLiteral("chm") << QStringLiteral("vx::openHelp: opening %1 (viewers: viewer.desktop)")
        << QString();
    // A system entry in a subfolder gets a desktop file ID that joins the subfolder and file name
    // with a dash, as the XDG desktop entry rules define, hence kde-viewer.desktop.
    QTest::newRow("viewer of the system, in a subfolder")
        << QStringLiteral("system/applications/kde/viewer.desktop=viewer") << true << true << entry
        << QString() << QStringLiteral("chm")
        << QStringLiteral("vx::openHelp: opening %1 (viewers: kde-viewer.desktop)") << QString();
    // plain.desktop declares no types and is found only because the user's mimeapps.list makes it
    // the default for application/vnd.ms-htmlhelp.
    QTest::newRow("default application of mimeapps.list")
        << QStringLiteral("system/applications/plain.desktop=plain;config/mimeapps.list=default") << true
        << true << entry << QString() << QStringLiteral("chm")
        << QStringLiteral("vx::openHelp: opening %1 (viewers: plain.desktop)") << QString();
    // The user's [Removed Associations] cancels the system viewer's claim on application/x-chm, so
    // no viewer is left and the pages open instead.
    QTest::newRow("association removed by the user")
        << QStringLiteral("system/applications/viewer.desktop=viewer;config/mimeapps.list=removed") << true
        << true << entry << QString() << QStringLiteral("pages") << noViewer << QString();
    // An entry with Hidden=true counts as absent, so the result is the same as the "no viewer"
    // row.
    QTest::newRow("hidden entry") << QStringLiteral("data/applications/viewer.desktop=hidden") << true << true
                                  << entry << QString() << QStringLiteral("pages") << noViewer << QString();
    QTest::newRow("no viewer") << QString() << true << true << entry << QString() << QStringLiteral("pages")
                               << noViewer << QString();
    QTest::newRow("no viewer, browser on the path")
        << QString() << true << true << QStringLiteral("path") << QString() << QStringLiteral("pages")
        << noViewer << QString();
    QTest::newRow("help file missing")
        << QStringLiteral("data/applications/viewer.desktop=viewer") << false << true << entry << QString()
        << QStringLiteral("pages")
        << QStringLiteral(
               "vx::openHelp: %1 is missing: opening the help pages in the web browser instead: %2")
        << QString();
    // The opener refuses the .chm URL, so the pages are asked for next and become the last URL.
    QTest::newRow("viewer does not start")
        << QStringLiteral("data/applications/viewer.desktop=viewer") << true << true << entry
        << QStringLiteral("chm") << QStringLiteral("pages")
        << QStringLiteral(
               "vx::openHelp: the viewer for %1 could not be started: opening the help pages in the "
               "web browser instead: %2")
        << QString();
    // With no browser entry and nothing on PATH, nothing opens, and the box points the user at the
    // pages' folder through %3.
    QTest::newRow("no web browser")
        << QString() << true << true << QString() << QString() << QString()
        << QStringLiteral(
               "vx::openHelp: the desktop has no viewer for CHM files (application/vnd.ms-htmlhelp, "
               "application/x-chm); there is no web browser for the help pages either: %2")
        << QStringLiteral("The help could not be shown: the desktop has no viewer for CHM files "
                          "(application/vnd.ms-htmlhelp, application/x-chm), and there is no web browser for "
                          "its pages. The help pages are in %3.");
    // A browser entry exists, but the opener refuses every URL, so the error box says that no
    // program could be started.
    QTest::newRow("browser does not start")
        << QString() << true << true << entry << QStringLiteral("all") << QString()
        << QStringLiteral("vx::openHelp: no web browser could be started for %2")
        << QStringLiteral(
               "The help could not be shown: no program to show it could be started. The help pages "
               "are in %3.");
    // With no viewer and no pages, the box names the missing pages through %2 instead of their
    // folder.
    QTest::newRow("pages missing too")
        << QString() << true << false << entry << QString() << QString()
        << QStringLiteral(
               "vx::openHelp: the desktop has no viewer for CHM files (application/vnd.ms-htmlhelp, "
               "application/x-chm); the help pages are missing too: %2")
        << QStringLiteral("The help could not be shown: the desktop has no viewer for CHM files "
                          "(application/vnd.ms-htmlhelp, application/x-chm), and the help pages (%2) are "
                          "missing. Reinstalling the program brings them back.");
}

void TestHelp::opensHelp()
{
    QFETCH(QString, desktopFiles);
    QFETCH(bool, helpFile);
    QFETCH(bool, pages);
    QFETCH(QString, browser);
    QFETCH(QString, failingUrls);
    QFETCH(QString, opened);
    QFETCH(QString, trace);
    QFETCH(QString, box);

    vx::test::TempHome home;
    TempDesktop desktop;
    const QHash<QString, QByteArray> contents {
        { QStringLiteral("viewer"), ViewerEntry },
        { QStringLiteral("plain"), EntryWithoutTypes },
        { QStringLiteral("hidden"), ViewerEntry + "Hidden=true\n" },
        { QStringLiteral("default"), "[Default Applications]\napplication/vnd.ms-htmlhelp=plain.desktop;\n" },
        { QStringLiteral("removed"), "[Removed Associations]\napplication/x-chm=viewer.desktop;\n" },
    };
    // In "entry" mode, a system-wide desktop entry for the HTML types stands for the browser.
    if (browser == QLatin1String("entry"))
        writeFile(desktop.path(QStringLiteral("system/applications/browser.desktop")), BrowserEntry);
    // In "path" mode, an owner-executable script named x-www-browser sits in bin, which is the
    // only folder on PATH.
    if (browser == QLatin1String("path")) {
        const QString program = desktop.path(QStringLiteral("bin/x-www-browser"));
        writeFile(program, "#!/bin/sh\n");
        QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
    }
    // SkipEmptyParts makes an empty column write nothing. Each part splits at '=' into a path
    // under the desktop and a key into contents.
    for (const QString &file : desktopFiles.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList parts = file.split(QLatin1Char('='));
        writeFile(desktop.path(parts[0]), contents.value(parts[1]));
    }

    QTemporaryDir program;
    // The canonical form of the temporary folder is used, so the expected URLs and trace text
    // don't differ from the paths in use by a symbolic link in the temporary location.
    const QString chmPath = QFileInfo(program.path()).canonicalFilePath() + QStringLiteral("/vxcangw.chm");
    const QString pagesPath
        = QFileInfo(program.path()).canonicalFilePath() + QStringLiteral("/help/index.html");
    if (helpFile)
        writeFile(chmPath, "ITSF");
    if (pages)
        writeFile(pagesPath, "<html></html>");

    QList<QUrl> asked;
    // The opener records each URL. "all" refuses every one, "chm" refuses only paths ending in
    // .chm, and an empty value accepts all. With "chm", vxcangw.chm returns false and
    // help/index.html returns true.
    auto openUrl = [&](const QUrl &url) {
        asked.append(url);
        if (failingUrls == QLatin1String("all"))
            return false;
        return !(failingUrls == QLatin1String("chm") && url.path().endsWith(QLatin1String(".chm")));
    };
    // The spy collects the trace lines emitted during the call, and debugLines reads them back for
    // the comparison below.
    QSignalSpy info(vx::TraceSink::instance(), &vx::TraceSink::do_log);
    ModalScript script;
    const QString pagesFolder = QFileInfo(pagesPath).absolutePath();
    // text is taken by value, so the chained replace calls change a copy. %1 is the help file, %2
    // the pages and %3 their folder.
    auto filled = [&](QString text) {
        return text.replace(QLatin1String("%1"), chmPath)
            .replace(QLatin1String("%2"), pagesPath)
            .replace(QLatin1String("%3"), pagesFolder);
    };
    // The script expects a box titled "Error" with the filled text. pending() must reach 0 at the
    // end, so an expected box that never appears fails the row.
    if (!box.isEmpty())
        script.box(QStringLiteral("Error"), filled(box));

    // HelpSources carries the help file path, the pages path and the opener, in that order.
    const bool shown = vx::showHelp(vx::HelpSources { chmPath, pagesPath, openUrl });

    QCOMPARE(shown, !opened.isEmpty());
    // constLast is used because refused attempts may come first: in the "viewer does not start"
    // row, the help file is asked for first and then the pages.
    if (opened == QLatin1String("chm"))
        QCOMPARE(asked.constLast(), QUrl::fromLocalFile(chmPath));
    if (opened == QLatin1String("pages"))
        QCOMPARE(asked.constLast(), QUrl::fromLocalFile(pagesPath));
    // On failure, every collected trace line is printed, so a wording mismatch can be seen
    // directly.
    QVERIFY2(vx::test::debugLines(info).contains(filled(trace)),
        qPrintable(vx::test::debugLines(info).join(QLatin1Char('\n'))));
    QCOMPARE(script.pending(), 0);
}

QTEST_MAIN(TestHelp)
#include "tst_help.moc"
