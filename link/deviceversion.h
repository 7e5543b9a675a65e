#pragma once

#include "app/version.h"

#include <QString>
#include <QtGlobal>

namespace vx {

// A gateway firmware version: four unsigned numbers, written "A.B.CbD".
struct DeviceVersion {
    quint32 major = 0;
    quint32 minor = 0;
    quint32 patch = 0;
    quint32 build = 0;

    static DeviceVersion fromFirmware(const FirmwareVersion &version);
    // Parses "A.B.CbD" (decimal numbers); false, leaving version unchanged, otherwise.
    static bool parse(const QString &text, DeviceVersion &version);
    QString toString() const;

    bool operator==(const DeviceVersion &other) const;
    bool operator!=(const DeviceVersion &other) const { return !(*this == other); }
};

// How the device's version stands to the firmware package's: the first of major, minor,
// patch and build that differs decides, compared as unsigned numbers.
enum class VersionOrder { DeviceOlder, Same, DeviceNewer };

VersionOrder compareVersions(const DeviceVersion &device, const DeviceVersion &package);

} // namespace vx
