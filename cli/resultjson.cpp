/*
 * Turns device values into the shared output forms: a version becomes a JSON object with its text
 * and its four numeric parts, a byte count becomes text in bytes, KiB or MiB, and a used/total
 * pair becomes both sizes with a percentage.
 */
#include "cli/resultjson.h"

#include "link/deviceversion.h"

namespace vx::cli {

QJsonObject versionJson(const DeviceVersion &version)
{
    return QJsonObject {
        { QStringLiteral("text"), version.toString() },
        { QStringLiteral("major"), qint64(version.major) },
        { QStringLiteral("minor"), qint64(version.minor) },
        { QStringLiteral("patch"), qint64(version.patch) },
        { QStringLiteral("build"), qint64(version.build) },
    };
}

QString sizeText(quint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 bytes").arg(bytes);
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KiB").arg(double(bytes) / 1024, 0, 'f', 1);
    return QStringLiteral("%1 MiB").arg(double(bytes) / (1024 * 1024), 0, 'f', 1);
}

QString usageText(quint64 used, quint64 total)
{
    // A zero total gives 0.0% instead of dividing by zero; 3 MiB used of 8 MiB gives 3 × 100 / 8 =
    // 37.5.
    const double percent = total == 0 ? 0.0 : double(used) * 100.0 / double(total);
    return QStringLiteral("%1 / %2 (%3%)").arg(sizeText(used), sizeText(total)).arg(percent, 0, 'f', 1);
}

double busLoadPercent(quint32 hundredths)
{
    return double(hundredths) / 100.0;
}

} // namespace vx::cli
