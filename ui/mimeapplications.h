#pragma once

#include <QStringList>

namespace vx {

// The desktop's applications for a MIME type, as the freedesktop.org rules find them: the
// desktop entries that declare the type (by one of its names: the type and its aliases) and the
// associations of the mimeapps.list files, less the removed associations and hidden entries. The result holds
// desktop file ids ("xchm.desktop"), defaults first. Qt can open a file but cannot say whether
// anything will show it; this answers that before the help is opened.
QStringList applicationsForMimeType(const QStringList &names);

} // namespace vx
