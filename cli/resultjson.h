#pragma once

#include <QJsonObject>
#include <QString>

namespace vx {
struct DeviceVersion;
}

// The pieces that several commands print alike, so that every output writes a version, a
// size or a share the same way.
namespace vx::cli {

// {"text": "2.4.1b317", "major": 2, "minor": 4, "patch": 1, "build": 317}
QJsonObject versionJson(const DeviceVersion &version);
// "512 bytes", "3.5 KiB", "8.0 MiB": one decimal from a KiB on.
QString sizeText(quint64 bytes);
// "3.0 MiB / 8.0 MiB (37.5%)"
QString usageText(quint64 used, quint64 total);
// The bus load the device reports in hundredths of a percent, as percent.
double busLoadPercent(quint32 hundredths);

} // namespace vx::cli
