#pragma once

#include <QString>

#include <functional>

class QUrl;

namespace vx {

// Help > Topics and F1: opens "vxcangw.chm" beside the executable with the desktop's viewer for
// such files. Where the desktop has none (or the file is missing, or the viewer does not start),
// opens the same pages ("help/index.html" beside the executable) in the web browser, and says so
// in the trace. When neither can be shown (no browser either), a message box tells the user why
// and where the pages are.
void openHelp();

// What openHelp works with: the help file, the first help page, and how a URL is opened
// (QDesktopServices::openUrl for the program, a recorder for tests).
struct HelpSources {
    QString helpFile;
    QString pagesIndex;
    std::function<bool(const QUrl &)> openUrl;
};

// The steps of openHelp; true when something was opened.
bool showHelp(const HelpSources &sources);

// "help/index.html" beside the executable.
QString helpPagesPath();

} // namespace vx
