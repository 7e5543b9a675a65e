#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace vx::test {

// Points HOME (and so the Documents folder) at a fresh temporary folder for the
// lifetime of the object, so tests never touch the real user's files.
class TempHome
{
public:
    TempHome();
    ~TempHome();
    QString path() const { return m_dir.path(); }
    QString documents() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
};

} // namespace vx::test
