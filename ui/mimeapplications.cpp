#include "ui/mimeapplications.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStandardPaths>

namespace vx {

namespace {

// The groups of a desktop entry or mimeapps.list file: group -> key -> value. Only the plain
// "Key=Value" lines matter here; comments and localised keys pass through harmlessly.
using IniGroups = QHash<QString, QHash<QString, QString>>;

IniGroups readIni(const QString &path)
{
    IniGroups groups;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return groups;
    QString group;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0)
            groups[group].insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return groups;
}

QStringList listValue(const QString &value)
{
    return value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

// Desktop file id -> declared MIME types, for every visible entry; an entry in an earlier
// folder hides one of the same id in a later folder. Entries in subfolders get ids with "-"
// in place of "/".
QHash<QString, QStringList> desktopEntries(const QStringList &folders)
{
    QHash<QString, QStringList> entries;
    QSet<QString> seen;
    for (const QString &folder : folders) {
        const QDir root(folder);
        QDirIterator it(folder, { QStringLiteral("*.desktop") }, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString id = root.relativeFilePath(path).replace(QLatin1Char('/'), QLatin1Char('-'));
            if (seen.contains(id))
                continue;
            seen.insert(id);
            const QHash<QString, QString> entry = readIni(path).value(QStringLiteral("Desktop Entry"));
            if (entry.value(QStringLiteral("Hidden")) == QLatin1String("true"))
                continue;
            entries.insert(id, listValue(entry.value(QStringLiteral("MimeType"))));
        }
    }
    return entries;
}

// The mimeapps.list files in the order of precedence: the user's configuration, the system's,
// then those shipped beside the desktop entries; desktop-specific lists before the plain one.
QStringList mimeAppsLists(const QStringList &applicationFolders)
{
    QStringList desktops;
    for (const QString &name :
        qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        desktops.append(name.toLower() + QStringLiteral("-mimeapps.list"));
    desktops.append(QStringLiteral("mimeapps.list"));
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    folders += applicationFolders;
    QStringList lists;
    for (const QString &folder : folders) {
        for (const QString &name : desktops)
            lists.append(folder + QLatin1Char('/') + name);
    }
    return lists;
}

} // namespace

QStringList applicationsForMimeType(const QStringList &names)
{
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    const QHash<QString, QStringList> entries = desktopEntries(folders);

    QStringList found;
    QSet<QString> removed;
    auto add = [&](const QString &id) {
        if (entries.contains(id) && !removed.contains(id) && !found.contains(id))
            found.append(id);
    };
    for (const QString &list : mimeAppsLists(folders)) {
        if (!QFileInfo::exists(list))
            continue;
        const IniGroups groups = readIni(list);
        for (const QString &name : names) {
            for (const QString &id :
                listValue(groups.value(QStringLiteral("Removed Associations")).value(name)))
                removed.insert(id);
            for (const QString &id :
                listValue(groups.value(QStringLiteral("Default Applications")).value(name)))
                add(id);
            for (const QString &id :
                listValue(groups.value(QStringLiteral("Added Associations")).value(name)))
                add(id);
        }
    }
    QStringList declaring;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        for (const QString &name : names) {
            if (it.value().contains(name))
                declaring.append(it.key());
        }
    }
    declaring.sort();
    for (const QString &id : std::as_const(declaring))
        add(id);
    return found;
}

} // namespace vx
