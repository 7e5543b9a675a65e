/*
 * Builds paths under the Velantrix subfolder of the Documents folder. createApplicationFolders
 * makes the img, configs and captures subfolders. Until they exist, configFolder and captureFolder
 * fall back to the Documents folder itself and logImagePath returns an empty string, while
 * logImageFolder returns its path regardless. imageCopyPath creates the product folder on demand.
 */
#include "app/paths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace vx {

namespace {

QString productFolder()
{
    return documentsFolder() + QStringLiteral("/Velantrix");
}

QString existingOrDocuments(const QString &folder)
{
    return QFileInfo(folder).isDir() ? folder : documentsFolder();
}

} // namespace

QString documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

bool createApplicationFolders(QString &error)
{
    struct Folder {
        const char *relative;
        const char *failure;
    };
    static const Folder folders[] = {
        { "Velantrix/img", "Failed to create log image directory." },
        { "Velantrix/configs", "Failed to create config directory." },
        { "Velantrix/captures", "Failed to create capture directory." },
    };
    const QDir documents(documentsFolder());
    for (const Folder &folder : folders) {
        const QString path = documents.filePath(QString::fromLatin1(folder.relative));
        // Existing folders are skipped, so repeated calls succeed. The first failure stops the
        // loop, leaves the later folders uncreated and sets error to that folder's message.
        if (QFileInfo(path).isDir())
            continue;
        if (!QDir().mkpath(path)) {
            error = QString::fromLatin1(folder.failure);
            return false;
        }
    }
    return true;
}

QString configFolder()
{
    return existingOrDocuments(productFolder() + QStringLiteral("/configs"));
}

QString captureFolder()
{
    return existingOrDocuments(productFolder() + QStringLiteral("/captures"));
}

QString logImageFolder()
{
    return productFolder() + QStringLiteral("/img");
}

QString configFilePath(const QString &name)
{
    QString path = QDir(configFolder()).filePath(name);
    // The extension is added only when absent: "a" becomes "a.vxwcfg", while "a.vxwcfg" stays as
    // it is.
    if (!path.endsWith(QLatin1String(ConfigExtension)))
        path += QLatin1String(ConfigExtension);
    return path;
}

bool configFileExists(const QString &name)
{
    return QFileInfo::exists(configFilePath(name));
}

QString logImagePath()
{
    const QString folder = logImageFolder();
    if (!QFileInfo(folder).isDir())
        return QString();
    // Names carry the local time down to milliseconds, so two calls within the same millisecond
    // yield the same path.
    return folder + QLatin1Char('/')
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmsszzz"))
        + QStringLiteral(".img");
}

QString imageCopyPath()
{
    const QString folder = productFolder();
    if (!QDir().mkpath(folder))
        return QString(QLatin1String(""));
    return folder + QStringLiteral("/confg.ser");
}

QString baseName(const QString &path)
{
    // completeBaseName drops only the last suffix: "a.b.vxwcfg" gives "a.b".
    return QFileInfo(path).completeBaseName();
}

QString helpFilePath()
{
    return QDir::toNativeSeparators(
        QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(HelpFileName)));
}

} // namespace vx
