// Configuration files are passed around between users; fetched ones come from a device.
#include "app/crc32.h"
#include "config/configfile.h"
#include "config/deviceconfiguration.h"
#include "config/integrityblock.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void failWith(const char *what, const QString &error)
{
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(error));
    std::abort();
}

QSharedPointer<vx::DeviceConfiguration> readBack(const QString &text, QString &error)
{
    const QByteArray bytes = text.toUtf8();
    vx::ConfigFile file(bytes, quint32(bytes.size()), vx::crc32(bytes));
    const QSharedPointer<vx::DeviceConfiguration> configuration = file.read();
    error = file.error();
    return configuration;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    vx::ConfigFile file(bytes, quint32(size), vx::crc32(bytes));
    const QSharedPointer<vx::DeviceConfiguration> configuration = file.read();
    file.digest();
    if (!configuration)
        return 0;
    // A configuration that loads must also save, and what it saves must load again and
    // save to the same document (the integrity block differs from one save to the next).
    vx::ConfigFile saved(QStringLiteral("unused"));
    if (!saved.generate(configuration))
        failWith("a loaded configuration does not save", saved.error());
    QString error;
    const QSharedPointer<vx::DeviceConfiguration> again = readBack(saved.text(), error);
    if (!again)
        failWith("a saved configuration does not load", error);
    vx::ConfigFile savedAgain(QStringLiteral("unused"));
    if (!savedAgain.generate(again))
        failWith("a reloaded configuration does not save", savedAgain.error());
    if (savedAgain.text().chopped(vx::IntegrityBlock::Length)
        != saved.text().chopped(vx::IntegrityBlock::Length))
        failWith("a reloaded configuration saves to another document", savedAgain.text());
    return 0;
}
