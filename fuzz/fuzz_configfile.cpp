// Configuration files are passed around between users; fetched ones come from a device.
#include "app/crc32.h"
#include "config/configfile.h"
#include "config/deviceconfiguration.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    vx::ConfigFile file(bytes, quint32(size), vx::crc32(bytes));
    const QSharedPointer<vx::DeviceConfiguration> configuration = file.read();
    file.digest();
    if (!configuration)
        return 0;
    // A configuration that loads must also save.
    vx::ConfigFile again(QStringLiteral("unused"));
    again.generate(configuration);
    return 0;
}
