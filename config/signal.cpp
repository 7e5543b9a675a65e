/*
 * Holds the behaviour that every signal shares: tree columns, XML reading and writing, and the
 * 16-byte layout record of the device image. Subclasses reuse writeElement and layoutRecord and
 * add their own id and name handling. readXml fills the id, the name and the layout from one
 * signal element. It stops at the first fault, and fields read before that fault stay set.
 */
#include "config/signal.h"

#include "config/imagebytes.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <limits>

namespace vx {

Signal::~Signal() = default;

QString Signal::text(int column) const
{
    switch (column) {
    case 0:
        return m_name;
    case 1:
        return QString::number(m_layout.offset);
    case 2:
        return m_layout.lengthText();
    case 3:
        return m_layout.maskText();
    case 4:
        return QString::number(m_layout.shift);
    case 5:
        return m_layout.swap ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return QString();
    }
}

// Only offset, length and shift sort as numbers; the mask is shown as hexadecimal text and swap as
// a word.
bool Signal::isNumeric(int column) const
{
    return column == 1 || column == 2 || column == 4;
}

qint64 Signal::number(int column) const
{
    switch (column) {
    case 1:
        return m_layout.offset;
    case 2:
        return m_layout.length();
    case 4:
        return m_layout.shift;
    default:
        // Columns that isNumeric rejects give 0.
        return 0;
    }
}

QString Signal::shortName() const
{
    // The base signal has no short name; RXSignal overrides this.
    return QString();
}

bool Signal::fits(quint32 frameLength) const
{
    return m_layout.fits(frameLength);
}

void Signal::writeXml(QXmlStreamWriter &writer) const
{
    writeElement(writer, m_id, &m_name);
}

void Signal::writeElement(QXmlStreamWriter &writer, qint64 xmlId, const QString *name) const
{
    writer.writeStartElement(QStringLiteral("signal"));
    writer.writeAttribute(QStringLiteral("id"), QString::number(xmlId));
    // A null name leaves out the name child; TXSignal passes null because its id attribute names
    // the source.
    if (name)
        writer.writeTextElement(QStringLiteral("name"), *name);
    writer.writeTextElement(QStringLiteral("offset"), QString::number(m_layout.offset));
    // This can write "Invalid" for an unset length; readXml accepts that text back.
    writer.writeTextElement(QStringLiteral("length"), m_layout.lengthText());
    // Written in hexadecimal without padding, for example mask 0xFF as "ff"; readXml reads it back
    // in base 16.
    writer.writeTextElement(QStringLiteral("mask"), QString::number(m_layout.mask, 16));
    writer.writeTextElement(QStringLiteral("shift"), QString::number(m_layout.shift));
    writer.writeTextElement(
        QStringLiteral("swap"), m_layout.swap ? QStringLiteral("true") : QStringLiteral("false"));
    writer.writeEndElement();
}

namespace {

bool readUnsigned(QXmlStreamReader &reader, int base, quint32 &value)
{
    bool ok = false;
    // Empty, non-numeric or out-of-range text leaves ok false.
    value = reader.readElementText().trimmed().toUInt(&ok, base);
    return ok;
}

} // namespace

bool Signal::readXml(QXmlStreamReader &reader, QString &error, int version)
{
    Q_UNUSED(version)
    const QXmlStreamAttributes attributes = reader.attributes();
    if (!attributes.hasAttribute(QLatin1String("id"))) {
        error = QStringLiteral("Signal has no id.");
        return false;
    }
    bool ok = false;
    // Ids index lists: a negative or oversized one is not a number we can use.
    const quint32 id = attributes.value(QLatin1String("id")).toUInt(&ok);
    // Example: id 2147483647 is accepted, and 2147483648 is refused.
    if (!ok || id > quint32(std::numeric_limits<int>::max())) {
        error = QStringLiteral("Could not read signal id.");
        return false;
    }
    m_id = int(id);

    // Returns false at the signal's end tag, which leaves the reader there, or on a reader error
    // that is checked after the loop.
    while (reader.readNextStartElement()) {
        const QStringView element = reader.name();
        quint32 value = 0;
        if (element == QLatin1String("name")) {
            // The name is kept as written, without trimming.
            m_name = reader.readElementText();
        } else if (element == QLatin1String("offset")) {
            if (!readUnsigned(reader, 10, value)) {
                error = QStringLiteral("Could not read signal offset.");
                return false;
            }
            m_layout.offset = value;
        } else if (element == QLatin1String("length")) {
            const QString text = reader.readElementText();
            // What the writer writes for a signal whose length was never set: reading it
            // back gives that signal again, instead of a saved file that no longer opens.
            if (text == QLatin1String("Invalid")) {
                m_layout.setLength(0);
                continue;
            }
            bool ok = false;
            // Unlike the "Invalid" test, whitespace around a number is tolerated here.
            value = text.trimmed().toUInt(&ok, 10);
            if (!ok) {
                error = QStringLiteral("Could not read signal length.");
                return false;
            }
            // A numeric 0 or 3 is refused here instead of being turned silently into an invalid
            // length by setLength.
            if (value != 1 && value != 2 && value != 4) {
                error = QStringLiteral("Invalid length on signal.");
                return false;
            }
            m_layout.setLength(value);
        } else if (element == QLatin1String("mask")) {
            if (!readUnsigned(reader, 16, value)) {
                error = QStringLiteral("Could not read signal mask.");
                return false;
            }
            m_layout.mask = value;
        } else if (element == QLatin1String("shift")) {
            if (!readUnsigned(reader, 10, value)) {
                error = QStringLiteral("Could not read signal shift.");
                return false;
            }
            m_layout.shift = value;
        } else if (element == QLatin1String("swap")) {
            // Any text other than exactly "true" reads as false.
            m_layout.swap = reader.readElementText() == QLatin1String("true");
        } else {
            // This consumes the unknown child together with its nested content, so the next read
            // starts at the following sibling.
            reader.skipCurrentElement();
        }
    }
    if (reader.hasError()) {
        error = reader.errorString();
        return false;
    }
    // The check comes after all the children so that their order does not matter. A swap with
    // length 1, or with no length, is refused.
    if (m_layout.swap && m_layout.length() < 2) {
        error = QStringLiteral("Receive signal swap is set, but the length does not allow it.");
        return false;
    }
    return true;
}

QByteArray Signal::layoutRecord() const
{
    QByteArray out;
    // The record is 16 bytes; RXSignal and TXSignal append a 4-byte id after it.
    out.reserve(RecordSize);
    image::appendU32(out, ImageTag);
    image::appendU32(out, m_layout.offset);
    image::appendU8(out, quint8(m_layout.length()));
    image::appendU8(out, m_layout.swap ? 1 : 0);
    image::appendU8(out, quint8(m_layout.shift));
    // This pad byte places the mask at offset 12.
    image::appendU8(out, 0);
    image::appendU32(out, m_layout.mask);
    return out;
}

QByteArray Signal::toImage(bool withRecord) const
{
    // The base signal has no trailing id, so the flag changes nothing and the record is always
    // returned.
    Q_UNUSED(withRecord)
    return layoutRecord();
}

} // namespace vx
