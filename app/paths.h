#pragma once

#include <QString>

// Where the program keeps its files: fixed folders under the user's Documents folder.
namespace vx {

inline constexpr char ConfigExtension[] = ".vxwcfg";
inline constexpr char HelpFileName[] = "vxcangw.chm";

QString documentsFolder();
bool createApplicationFolders(QString &error);
QString configFolder();
QString captureFolder();
QString logImageFolder();
QString configFilePath(const QString &name);
bool configFileExists(const QString &name);
QString logImagePath();
QString imageCopyPath();
QString baseName(const QString &path);
QString helpFilePath();

} // namespace vx
