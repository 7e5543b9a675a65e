// Writes the firmware package the program carries: a valid application header with
// the carried version and an opaque body (the real package comes from the gateway's
// firmware build; this one lets the program and the simulator run the whole update).
#include "app/version.h"
#include "link/firmwarepackage.h"

#include <QFile>
#include <QSaveFile>

#include <cstdio>

namespace {
constexpr qsizetype BodySize = 384 * 1024;

// Bytes that look like machine code to a compressor: a fixed xorshift sequence, so
// every build carries the same package.
QByteArray body()
{
    QByteArray bytes(BodySize, '\0');
    quint32 state = 0x2545F491u;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = char(state);
    }
    return bytes;
}
} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vxfwgen OUTPUT\n");
        return 2;
    }
    const QByteArray package
        = vx::FirmwarePackage::build(vx::DeviceVersion::fromFirmware(vx::CarriedFirmwareVersion), body());
    QSaveFile file(QFile::decodeName(argv[1]));
    if (!file.open(QIODevice::WriteOnly) || file.write(package) != package.size() || !file.commit()) {
        std::fprintf(stderr, "vxfwgen: cannot write %s: %s\n", argv[1], qPrintable(file.errorString()));
        return 1;
    }
    return 0;
}
