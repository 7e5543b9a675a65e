#include "ui/help.h"

#include "app/paths.h"
#include "app/trace.h"

#include <QDesktopServices>
#include <QUrl>

namespace vx {

void openHelp()
{
    const QString path = helpFilePath();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        traceLog(0, QStringLiteral("vx::openHelp: no viewer could open ") + path);
}

} // namespace vx
