/*
 * Shows the program's help in one of two ways. It first tries the help file with the desktop's
 * viewer for CHM types. If the file is missing, no viewer is registered, or the viewer does not
 * start, it opens the HTML pages in a web browser instead. showHelp takes the paths and the URL
 * opener from HelpSources, so openHelp passes QDesktopServices::openUrl while other callers can
 * pass a recorder. Each failed step leaves its reason in a text that goes to the trace and into
 * the message box shown when nothing could be opened.
 */
#include "ui/help.h"

#include "app/paths.h"
#include "app/prompt.h"
#include "app/trace.h"
#include "ui/mimeapplications.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QUrl>

namespace vx {

namespace {

void trace(const QString &text)
{
    traceLog(0, QStringLiteral("vx::openHelp: ") + text);
}

// Installed, the help lies with the other data and is linked beside the program: the viewer
// and the browser show its real place.
QUrl fileUrl(const QString &path)
{
    // canonicalFilePath is empty when the path does not exist, so a missing file still yields a
    // URL built from the path as given.
    const QString real = QFileInfo(path).canonicalFilePath();
    return QUrl::fromLocalFile(real.isEmpty() ? path : real);
}

// The MIME type of CHM files with its aliases; viewers declare one or the other.
QStringList chmTypeNames()
{
    const QMimeType type = QMimeDatabase().mimeTypeForName(QStringLiteral("application/vnd.ms-htmlhelp"));
    // Without the type in the MIME database both known names are tried; otherwise its canonical
    // name plus every alias, so a viewer registered under any of them counts.
    if (!type.isValid())
        return { QStringLiteral("application/vnd.ms-htmlhelp"), QStringLiteral("application/x-chm") };
    return QStringList { type.name() } + type.aliases();
}

// Whether opening a web page can show anything: a desktop entry for HTML, or a browser that
// xdg-open falls back on.
bool hasWebBrowser()
{
    // Any registered handler for HTML or XHTML is enough; otherwise a set BROWSER variable or an
    // x-www-browser executable on the search path counts.
    if (!applicationsForMimeType({ QStringLiteral("text/html"), QStringLiteral("application/xhtml+xml") })
             .isEmpty())
        return true;
    return !qEnvironmentVariableIsEmpty("BROWSER")
        || !QStandardPaths::findExecutable(QStringLiteral("x-www-browser")).isEmpty();
}

} // namespace

// The index inside the "help" folder of the executable's directory, with native separators; for
// example "/opt/app/bin" gives "/opt/app/bin/help/index.html".
QString helpPagesPath()
{
    return QDir::toNativeSeparators(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("help/index.html")));
}

bool showHelp(const HelpSources &sources)
{
    const QString helpFile = QDir::toNativeSeparators(sources.helpFile);
    const QString pages = QDir::toNativeSeparators(sources.pagesIndex);
    QString why;
    // A missing file skips the viewer lookup; the pages fallback below still runs with this
    // reason.
    if (!QFileInfo(helpFile).isFile()) {
        why = QStringLiteral("%1 is missing").arg(helpFile);
    } else {
        const QStringList types = chmTypeNames();
        const QStringList viewers = applicationsForMimeType(types);
        if (viewers.isEmpty()) {
            why = QStringLiteral("the desktop has no viewer for CHM files (%1)")
                      .arg(types.join(QStringLiteral(", ")));
        } else {
            trace(
                QStringLiteral("opening %1 (viewers: %2)").arg(helpFile, viewers.join(QStringLiteral(", "))));
            // Success ends the search at once; a failed open falls through to the pages with this
            // reason.
            if (sources.openUrl(fileUrl(helpFile)))
                return true;
            why = QStringLiteral("the viewer for %1 could not be started").arg(helpFile);
        }
    }

    // Taken from the canonical path when the index exists, so the message names the real folder
    // behind a link; for a missing index the given path's folder is used.
    const QString pagesFolder = QFileInfo(fileUrl(pages).toLocalFile()).absolutePath();
    // Pages present but nothing to show them: opening is not tried, and the user is told where the
    // pages are.
    if (QFileInfo(pages).isFile() && !hasWebBrowser()) {
        trace(why + QStringLiteral("; there is no web browser for the help pages either: ") + pages);
        inform(QStringLiteral("Error"),
            QStringLiteral(
                "The help could not be shown: %1, and there is no web browser for its pages. The help "
                "pages are in %2.")
                .arg(why, pagesFolder));
        return false;
    }
    if (QFileInfo(pages).isFile()) {
        trace(why + QStringLiteral(": opening the help pages in the web browser instead: ") + pages);
        // Here the reason for the CHM failure is only traced; the message says nothing could be
        // started.
        if (sources.openUrl(fileUrl(pages)))
            return true;
        trace(QStringLiteral("no web browser could be started for ") + pages);
        inform(QStringLiteral("Error"),
            QStringLiteral("The help could not be shown: no program to show it could be started. "
                           "The help pages are in %1.")
                .arg(pagesFolder));
        return false;
    }
    // Neither the help file nor the pages exist: the reason is combined with the missing pages
    // path.
    trace(why + QStringLiteral("; the help pages are missing too: ") + pages);
    inform(QStringLiteral("Error"),
        QStringLiteral("The help could not be shown: %1, and the help pages (%2) are missing. Reinstalling "
                       "the program brings them back.")
            .arg(why, pages));
    return false;
}

void openHelp()
{
    // The help file path comes from the shared path helpers, the pages from helpPagesPath.
    showHelp(HelpSources { helpFilePath(), helpPagesPath(), &QDesktopServices::openUrl });
}

} // namespace vx
