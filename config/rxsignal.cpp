/*
 * Gives receive signals their tree text, short name, XML form and image form on top of the shared
 * signal code. attach ties a signal to a bus and a message text, and column 0 then shows both.
 * Version 1.1 files stored a dotted path as the name, and reading trims it back.
 */
#include "config/rxsignal.h"

#include "config/fileversion.h"
#include "config/imagebytes.h"

#include <QXmlStreamReader>

namespace vx {

QString RXSignal::text(int column) const
{
    if (column != 0)
        return Signal::text(column);
    const QString last = name().isEmpty() ? QString::number(id()) : name();
    // Example: bus 0, message text 0x100, empty name and id 7 give bus1.0x100.7.
    return QStringLiteral("bus%1.%2.%3").arg(QString::number(m_bus + 1), m_messageText, last);
}

QString RXSignal::shortName() const
{
    const qsizetype dot = name().lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name() : name().mid(dot + 1);
}

void RXSignal::writeXml(QXmlStreamWriter &writer) const
{
    writeElement(writer, id(), &name());
}

bool RXSignal::readXml(QXmlStreamReader &reader, QString &error, int version)
{
    if (!Signal::readXml(reader, error, version))
        return false;
    if (version == FileVersion11) {
        const QStringList parts = name().split(QLatin1Char('.'));
        // Only names with exactly three parts are trimmed; other dotted names stay whole.
        if (parts.size() == 3)
            setName(parts.at(2));
    }
    return true;
}

QByteArray RXSignal::toImage(bool withRecord) const
{
    QByteArray out;
    if (withRecord)
        out = layoutRecord();
    // Without the record flag these 4 bytes are the whole image.
    image::appendU32(out, quint32(id()));
    return out;
}

void RXSignal::attach(int bus, const QString &messageText, const QString &name)
{
    setName(name);
    m_messageText = messageText;
    m_bus = bus;
}

} // namespace vx
