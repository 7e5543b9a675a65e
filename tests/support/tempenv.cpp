/*
 * Points HOME at a temporary folder for the object's lifetime and puts the previous value back
 * when it is destroyed.
 */
#include "support/tempenv.h"

#include <QDir>
#include <QStandardPaths>

namespace vx::test {

TempHome::TempHome()
    : m_oldHome(qgetenv("HOME"))
{
    qputenv("HOME", m_dir.path().toLocal8Bit());
    // Unset so that the Documents location follows the new HOME.
    qunsetenv("XDG_DOCUMENTS_DIR");
    QDir().mkpath(documents());
}

TempHome::~TempHome()
{
    qputenv("HOME", m_oldHome);
}

QString TempHome::documents() const
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

} // namespace vx::test
