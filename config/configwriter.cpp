/*
 * Writes a DeviceConfiguration as a version 1.3 XML document into m_text, through the
 * QXmlStreamWriter that is bound to that string. write() emits the device header, the name and the
 * receive signal definitions, then hands each bus to writeBus. writeBus writes the bus settings
 * and each rx and tx message, using writeMessage for the message element and writeForwards for
 * forwarding destinations. The order of the elements matches what ConfigReader expects.
 */
#include "config/configwriter.h"

#include "config/deviceconfiguration.h"

namespace vx {

namespace {

QString onOff(bool on)
{
    // ConfigReader treats only the exact text "on" as on.
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

QString trueFalse(bool value)
{
    // ConfigReader treats only the exact text "true" as true.
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString statsIdText(quint32 id)
{
    // Upper-case hex padded to at least 3 digits: 0x5 gives "0x005" and 0x7FF gives "0x7FF".
    // Longer values are written in full.
    return QStringLiteral("0x") + QString::number(id, 16).toUpper().rightJustified(3, u'0');
}

} // namespace

QString ConfigWriter::write(const DeviceConfiguration &configuration)
{
    // The writer streams into m_text, so clearing it keeps an earlier document out of the result.
    m_text.clear();
    m_writer.setAutoFormatting(true);
    m_writer.writeStartDocument();
    m_writer.writeStartElement(QStringLiteral("vxcangw"));
    // The version is always 1.3, which is why the name element below is always written: the reader
    // requires it for that version.
    m_writer.writeAttribute(QStringLiteral("version"), QStringLiteral("1.3"));

    m_writer.writeStartElement(QStringLiteral("device"));
    m_writer.writeAttribute(QStringLiteral("serial"), QString::number(configuration.serial()));
    // The bus count sits inside device, where the reader expects it before the name.
    m_writer.writeTextElement(QStringLiteral("bus"), QString::number(configuration.busCount()));
    m_writer.writeEndElement();

    m_writer.writeTextElement(QStringLiteral("name"), configuration.name());

    m_writer.writeStartElement(QStringLiteral("signals"));
    for (const QSharedPointer<RXSignal> &signal : configuration.rxSignals())
        signal->writeXml(m_writer);
    m_writer.writeEndElement();

    // Buses go out in list order, and the reader requires the bus attribute to equal that
    // position.
    for (const BusPtr &bus : configuration.buses())
        writeBus(*bus);

    m_writer.writeEndElement();
    m_writer.writeEndDocument();
    return m_text;
}

void ConfigWriter::writeBus(const Bus &bus)
{
    const BusSettings &settings = bus.settings();
    m_writer.writeStartElement(QStringLiteral("bus"));
    m_writer.writeAttribute(QStringLiteral("bus"), QString::number(bus.index()));
    m_writer.writeAttribute(QStringLiteral("mode"), settings.modeText());
    m_writer.writeAttribute(QStringLiteral("rate"), settings.rateText());
    m_writer.writeAttribute(QStringLiteral("term"), onOff(settings.termination()));
    m_writer.writeAttribute(QStringLiteral("stats"), onOff(settings.sendStats()));
    // Every optional attribute is written, so a file read back sets all of them explicitly.
    m_writer.writeAttribute(QStringLiteral("stats_id"), statsIdText(settings.statsId()));
    m_writer.writeAttribute(QStringLiteral("tx_en"), onOff(settings.txEnable()));
    m_writer.writeAttribute(QStringLiteral("bus_load"), onOff(settings.busLoad()));
    m_writer.writeAttribute(QStringLiteral("name"), settings.name());
    m_writer.writeAttribute(QStringLiteral("watermark"), settings.watermarkText());

    for (const RxMessagePtr &message : bus.receiveMessages()) {
        m_writer.writeStartElement(QStringLiteral("rx"));
        writeMessage(*message);
        // Receive signals are referenced only by id; their definitions are in the signals section.
        for (const QSharedPointer<RXSignal> &signal : message->signalList()) {
            m_writer.writeEmptyElement(QStringLiteral("signal"));
            m_writer.writeAttribute(QStringLiteral("id"), QString::number(signal->id()));
        }
        // Forwards follow the message element, which the reader needs before any forward.
        if (message->isForward())
            writeForwards(static_cast<const RxForwardMessage &>(*message));
        m_writer.writeEndElement();
    }
    for (const TxMessagePtr &message : bus.transmitMessages()) {
        m_writer.writeStartElement(QStringLiteral("tx"));
        writeMessage(*message);
        for (const QSharedPointer<TXSignal> &signal : message->signalList())
            signal->writeXml(m_writer);
        m_writer.writeEndElement();
    }
    m_writer.writeEndElement();
}

void ConfigWriter::writeMessage(const CANMessage &message)
{
    m_writer.writeStartElement(QStringLiteral("message"));
    // The type is written before the id; the reader uses it to interpret the id whatever their
    // order.
    m_writer.writeTextElement(QStringLiteral("type"), message.id().typeText());
    m_writer.writeTextElement(QStringLiteral("fd"), trueFalse(message.fd()));
    m_writer.writeTextElement(QStringLiteral("id"), message.id().text());
    m_writer.writeTextElement(QStringLiteral("cycle"), QString::number(message.cycle()));
    m_writer.writeTextElement(QStringLiteral("dlc"), QString::number(message.dlc()));
    m_writer.writeEndElement();
}

void ConfigWriter::writeForwards(const RxForwardMessage &message)
{
    // One forward element per destination bus, in the order destinationBuses() returns.
    for (quint32 bus : message.destinationBuses()) {
        const ForwardDestination destination = message.destination(bus);
        m_writer.writeEmptyElement(QStringLiteral("forward"));
        m_writer.writeAttribute(QStringLiteral("bus"), QString::number(bus));
        m_writer.writeAttribute(QStringLiteral("cnt"), QString::number(destination.messageCount));
        m_writer.writeAttribute(QStringLiteral("dw"), QString::number(destination.dwordCount));
        m_writer.writeAttribute(QStringLiteral("id"), destination.id.text());
        m_writer.writeAttribute(QStringLiteral("type"), destination.id.typeText());
        m_writer.writeAttribute(QStringLiteral("fd"), trueFalse(destination.fd));
    }
}

} // namespace vx
