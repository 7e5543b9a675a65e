/*
 * Builds the binary image of a configuration. The receive signals are renumbered, then the signal
 * records and, for each bus, its record followed by its receive and transmit messages are appended
 * to a body. A 20-byte header with the counts, the body size and the body's CRC-32 is placed in
 * front. The result is kept in m_image, so image() returns the last build.
 */
#include "config/configimage.h"

#include "app/crc32.h"
#include "app/paths.h"
#include "app/trace.h"
#include "config/imagebytes.h"

#include <QFile>

namespace vx {

ConfigImage::ConfigImage(const DeviceConfigurationPtr &configuration)
    : m_configuration(configuration)
{
}

const QByteArray &ConfigImage::build(bool writeCopy)
{
    DeviceConfiguration &configuration = *m_configuration;
    // Runs before anything is serialized, so the ids carried by the signal records are the
    // renumbered ones.
    configuration.renumberRxSignals();

    QByteArray body;
    const QList<QSharedPointer<RXSignal>> &rxSignals = configuration.rxSignals();
    for (const QSharedPointer<RXSignal> &signal : rxSignals)
        body += signal->toImage(true);
    traceLog(1, "Serialized %d signals", int(rxSignals.size()));

    for (const BusPtr &bus : configuration.buses()) {
        body += bus->record();
        traceLog(1, "Serialize bus %d", bus->index());
        for (const RxMessagePtr &message : bus->receiveMessages())
            message->toImage(body);
        traceLog(1, "  Rx: %d", int(bus->receiveMessages().size()));
        for (const TxMessagePtr &message : bus->transmitMessages())
            message->toImage(body);
        traceLog(1, "  Tx: %d", int(bus->transmitMessages().size()));
    }

    // The CRC covers only the body, so the header (including the CRC field itself) is outside the
    // checksum.
    const quint32 crc = crc32(body);
    traceLog(1,
        QStringLiteral("Serialized: %1 signals, %2 busses, %3 size. CRC: %4")
            .arg(rxSignals.size())
            .arg(configuration.busCount())
            .arg(body.size())
            .arg(crc, 0, 16));

    // The image is rebuilt from scratch on every call, and a second build replaces the first. Its
    // size is known in advance: 20 + body size.
    m_image.clear();
    m_image.reserve(HeaderSize + body.size());
    image::appendU32(m_image, HeaderTag);
    image::appendU32(m_image, quint32(rxSignals.size()));
    image::appendU32(m_image, quint32(configuration.busCount()));
    image::appendU32(m_image, quint32(body.size()));
    image::appendU32(m_image, crc);
    m_image += body;

    // The copy is written only after the image is complete, so a failed copy never changes the
    // returned image.
    if (writeCopy)
        writeDebugCopy();
    return m_image;
}

void ConfigImage::writeDebugCopy() const
{
    const QString path = imageCopyPath();
    // An empty path means no copy is wanted; a file that cannot be opened is only logged.
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        traceLog(1, QStringLiteral("vx::ConfigImage::build: cannot write ") + path);
        return;
    }
    file.write(m_image);
}

} // namespace vx
