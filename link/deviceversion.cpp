/*
 * Converts firmware versions between DeviceVersion fields, the text form such as "1.2.3b4", and an
 * order for comparing a device against a package. parse() accepts exactly the form toString()
 * writes, so a printed version parses back to equal fields.
 */
#include "link/deviceversion.h"

#include <QRegularExpression>

namespace vx {

DeviceVersion DeviceVersion::fromFirmware(const FirmwareVersion &version)
{
    return { quint32(version.major), quint32(version.minor), quint32(version.patch), quint32(version.build) };
}

bool DeviceVersion::parse(const QString &text, DeviceVersion &version)
{
    static const QRegularExpression form(QStringLiteral("^(\\d+)\\.(\\d+)\\.(\\d+)b(\\d+)$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return false;
    quint32 parts[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        // A capture can match the pattern and still be refused here when its digits exceed 32
        // bits, e.g. "4294967296.0.0b0".
        parts[i] = match.captured(i + 1).toUInt(&ok);
        if (!ok)
            return false;
    }
    // The output is assigned only once all four parts have converted, so a refused text leaves
    // version as it was.
    version = { parts[0], parts[1], parts[2], parts[3] };
    return true;
}

QString DeviceVersion::toString() const
{
    return QStringLiteral("%1.%2.%3b%4").arg(major).arg(minor).arg(patch).arg(build);
}

bool DeviceVersion::operator==(const DeviceVersion &other) const
{
    return major == other.major && minor == other.minor && patch == other.patch && build == other.build;
}

VersionOrder compareVersions(const DeviceVersion &device, const DeviceVersion &package)
{
    const quint32 ours[] = { device.major, device.minor, device.patch, device.build };
    const quint32 theirs[] = { package.major, package.minor, package.patch, package.build };
    // Fields are compared from major to build, and the first difference decides. For example,
    // device 1.2.9b0 against package 1.3.0b0 differs at minor (2 < 3) and gives DeviceOlder. The
    // build number matters only when major, minor and patch are equal.
    for (int i = 0; i < 4; ++i) {
        if (ours[i] != theirs[i])
            return ours[i] < theirs[i] ? VersionOrder::DeviceOlder : VersionOrder::DeviceNewer;
    }
    return VersionOrder::Same;
}

} // namespace vx
