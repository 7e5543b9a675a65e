/*
 * Parses the XML text of a configuration into a new DeviceConfiguration in one forward pass of a
 * QXmlStreamReader. read() checks and strips the integrity block, then runs readHeader,
 * readSignals and one readBus per declared bus, in that order. Each step consumes the next
 * elements of the stream. Inside a bus, rx and tx elements are handled by readReceive and
 * readTransmit, which use readMessage and readForward for their children. A failing step stores
 * its text in m_error and read() returns null. m_configuration and m_version are shared by all
 * steps of one read.
 */
#include "config/configreader.h"

#include "app/trace.h"
#include "config/deviceconfiguration.h"
#include "config/fileversion.h"
#include "config/integrityblock.h"
#include "config/xmlguard.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vx {

namespace {

const QString NotValid = QStringLiteral("Not a valid VX CAN GW configuration.");
const QString NoSignalMessage = QStringLiteral("Message must be indicated before signals are listed.");

// Indexed by FileVersion.
const QStringList &versionTexts()
{
    // The position in this list is the file version, so an unknown version string gives index -1.
    static const QStringList texts { QStringLiteral("1.1"), QStringLiteral("1.2"), QStringLiteral("1.3") };
    return texts;
}

// Surrounding spaces are trimmed before parsing; ok is false for empty or non-numeric text and for
// values above 32 bits.
bool toUnsigned(QStringView text, int base, quint32 &value)
{
    bool ok = false;
    value = text.trimmed().toUInt(&ok, base);
    return ok;
}

// The sort is stable, so messages with equal ids keep their document order.
template <typename Ptr> void sortById(QList<Ptr> &messages)
{
    std::stable_sort(
        messages.begin(), messages.end(), [](const Ptr &a, const Ptr &b) { return a->id() < b->id(); });
}

} // namespace

// Always returns false, so callers can write return fail(...) in one step.
bool ConfigReader::fail(const QString &text)
{
    m_error = text;
    return false;
}

bool ConfigReader::wellFormed()
{
    if (!m_reader.hasError())
        return true;
    return fail(m_reader.errorString());
}

QSharedPointer<DeviceConfiguration> ConfigReader::read(QString text)
{
    // Clearing the previous result and error lets one reader object serve several reads; a failed
    // read leaves a partial configuration behind.
    m_configuration.reset();
    m_error.clear();
    qsizetype xmlLength = 0;
    // Only an Invalid block refuses the text. Otherwise xmlLength marks where the XML ends, and
    // everything after it is cut off before parsing.
    if (IntegrityBlock::check(text, xmlLength) == IntegrityBlock::Check::Invalid) {
        fail(QStringLiteral("File is corrupt."));
        return {};
    }
    text.truncate(xmlLength);
    if (!XmlGuard::prepare(text, m_error))
        return {};
    // clear() drops the data of any previous read before the new text is added.
    m_reader.clear();
    m_reader.setNamespaceProcessing(false);
    m_reader.addData(text);

    int busCount = 0;
    // The signals must be read before any bus, because receive messages pick signals by index and
    // transmit signals bind to them.
    if (!readHeader(busCount) || !readSignals())
        return {};
    for (int i = 0; i < busCount; ++i) {
        if (!readBus(i))
            return {};
    }
    // Runs once every bus exists, since a forward may name a destination bus that is read later in
    // the document.
    if (!m_configuration->placeForwards()) {
        fail(m_configuration->error());
        return {};
    }
    // The setters used while reading leave the configuration marked as modified, so a freshly read
    // file would otherwise count as changed.
    m_configuration->clearModified();
    // Hands the configuration to the caller and leaves the member null, so the reader keeps no
    // reference to it.
    return std::exchange(m_configuration, {});
}

bool ConfigReader::readHeader(int &busCount)
{
    // The version must match one of the listed strings exactly; for example " 1.3" or "1.4" is
    // refused.
    if (!m_reader.readNextStartElement() || m_reader.name() != u"vxcangw")
        return fail(NotValid);
    const QXmlStreamAttributes root = m_reader.attributes();
    if (!root.hasAttribute("version"_L1))
        return fail(QStringLiteral("No version indicated."));
    const QString versionText = root.value("version"_L1).toString();
    m_version = int(versionTexts().indexOf(versionText));
    if (m_version < 0)
        return fail(QStringLiteral("Invalid version."));

    if (!m_reader.readNextStartElement() || m_reader.name() != u"device"
        || !m_reader.attributes().hasAttribute("serial"_L1))
        return fail(QString());
    quint32 serial = 0;
    if (!toUnsigned(m_reader.attributes().value("serial"_L1), 10, serial))
        return fail(QStringLiteral("Failed to read serial number."));
    traceLog(1, "Config %s", qPrintable(versionText));

    // The bus count must be one of the two device sizes; any other number is refused.
    if (!m_reader.readNextStartElement() || m_reader.name() != u"bus")
        return fail(QStringLiteral("Malformed config at device bus information."));
    quint32 count = 0;
    if (!toUnsigned(m_reader.readElementText(), 10, count)
        || (count != quint32(DeviceConfiguration::LumoBusCount)
            && count != quint32(DeviceConfiguration::VaroBusCount)))
        return fail(QStringLiteral("Invalid bus definition"));
    busCount = int(count);
    // After readElementText the reader stands on </bus>. Skipping from there runs up to </device>,
    // so any further device children are passed over and the next start element follows the
    // device.
    m_reader.skipCurrentElement();
    // Created here with all its buses, so readBus can later reach bus(index) directly.
    m_configuration = QSharedPointer<DeviceConfiguration>::create(busCount);

    // Only version 1.3 files carry a name element; in 1.1 and 1.2 the signals element comes next.
    if (m_version == FileVersion13) {
        if (!m_reader.readNextStartElement() || m_reader.name() != u"name")
            return fail(QStringLiteral("Malformed config where name should be indicated."));
        m_configuration->setName(m_reader.readElementText());
    }
    return wellFormed();
}

bool ConfigReader::readSignals()
{
    traceLog(1, "Rx Signals");
    if (!m_reader.readNextStartElement() || m_reader.name() != u"signals")
        return fail(QStringLiteral("Could not read signals: ") + m_reader.name().toString());
    QList<QSharedPointer<RXSignal>> list;
    while (m_reader.readNextStartElement()) {
        // Unknown children are skipped together with their content.
        if (m_reader.name() != u"signal") {
            m_reader.skipCurrentElement();
            continue;
        }
        auto signal = QSharedPointer<RXSignal>::create();
        QString error;
        if (!signal->readXml(m_reader, error, m_version))
            return fail(error);
        // Ids must run 0, 1, 2… in document order, so that readReceive can fetch a signal with
        // at(id). For example, ids 0 then 2 fail on the second signal, because the list size is
        // then 1.
        if (signal->id() != list.size())
            return fail(QStringLiteral("Out of order signal definition."));
        list.append(signal);
    }
    // readNextStartElement also returns false on broken XML, so the loop's end alone does not
    // prove success.
    if (!wellFormed())
        return false;
    m_configuration->setRxSignals(list);
    traceLog(1, "  Loaded: %d", int(list.size()));
    return true;
}

bool ConfigReader::readBus(int index)
{
    traceLog(1, "Loading CAN Bus %d", index + 1);
    // Buses must appear in order; readBusAttributes checks that the bus attribute equals this
    // index.
    if (!m_reader.readNextStartElement() || m_reader.name() != u"bus")
        return fail(QStringLiteral("Bus not found."));
    Bus &bus = *m_configuration->bus(index);
    if (!readBusAttributes(bus))
        return false;

    // One BusContent per bus, so the duplicate-id checks apply within a bus only.
    BusContent content;
    while (m_reader.readNextStartElement()) {
        if (m_reader.name() == u"rx") {
            if (!readReceive(bus, content))
                return false;
        } else if (m_reader.name() == u"tx") {
            if (!readTransmit(content))
                return false;
        } else {
            m_reader.skipCurrentElement();
        }
    }
    if (!wellFormed())
        return false;
    // Inserted in identifier order, each lands at the end of its list: sorted
    // insertion one message at a time would cost a scan per message.
    sortById(content.receive);
    sortById(content.transmit);
    // Each message is inserted after the sort, so it lands at the end of its list.
    for (const RxMessagePtr &message : std::as_const(content.receive))
        bus.insertReceiveMessage(message);
    for (const TxMessagePtr &message : std::as_const(content.transmit))
        bus.insertTransmitMessage(message);
    return true;
}

bool ConfigReader::readBusAttributes(Bus &bus)
{
    const QXmlStreamAttributes attributes = m_reader.attributes();
    if (!attributes.hasAttribute("bus"_L1) || !attributes.hasAttribute("mode"_L1)
        || !attributes.hasAttribute("rate"_L1))
        return fail(QStringLiteral("Malformed bus attributes."));
    quint32 index = 0;
    // The attribute is 0-based: the third bus element must say bus="2".
    if (!toUnsigned(attributes.value("bus"_L1), 10, index) || index != quint32(bus.index()))
        return fail(QStringLiteral("Invalid bus."));
    BusSettings &settings = bus.settings();
    if (!settings.setModeText(attributes.value("mode"_L1).toString()))
        return fail(QStringLiteral("Invalid mode."));
    if (!settings.setRateText(attributes.value("rate"_L1).toString()))
        return fail(QStringLiteral("Invalid baud rate."));

    // Optional attributes leave the current setting in place when they are absent. Any value other
    // than exactly "on" switches the setting off.
    if (attributes.hasAttribute("term"_L1))
        settings.setTermination(attributes.value("term"_L1) == u"on");
    if (attributes.hasAttribute("stats"_L1))
        settings.setSendStats(attributes.value("stats"_L1) == u"on");
    if (attributes.hasAttribute("stats_id"_L1)) {
        // The statistics frame goes out with a standard identifier.
        quint32 id = 0;
        // Parsed as hex; setStatsId may refuse the value. The error text numbers buses from 1.
        if (!toUnsigned(attributes.value("stats_id"_L1), 16, id) || !settings.setStatsId(id))
            return fail(
                QStringLiteral("Statistic transmit CAN ID is invalid for bus %1.").arg(bus.index() + 1));
    }
    if (attributes.hasAttribute("tx_en"_L1))
        settings.setTxEnable(attributes.value("tx_en"_L1) == u"on");
    if (attributes.hasAttribute("bus_load"_L1))
        settings.setBusLoad(attributes.value("bus_load"_L1) == u"on");
    if (attributes.hasAttribute("name"_L1))
        settings.setName(attributes.value("name"_L1).toString());
    // Watermark is optional, but when present it must be accepted by the settings.
    if (attributes.hasAttribute("watermark"_L1)
        && !settings.setWatermarkText(attributes.value("watermark"_L1).toString()))
        return fail(QStringLiteral("Invalid watermark setting."));
    return true;
}

bool ConfigReader::readMessage(CANMessage &message)
{
    // The children may come in any order and unknown ones are skipped. A repeated child overwrites
    // the earlier value, and an absent id leaves value at 0.
    bool typeGiven = false;
    qint32 type = CANID::Standard;
    quint32 value = 0;
    while (m_reader.readNextStartElement()) {
        const QStringView element = m_reader.name();
        quint32 number = 0;
        if (element == u"type") {
            if (!CANID::typeFromText(m_reader.readElementText(), type))
                return fail(QStringLiteral("Invalid message type."));
            typeGiven = true;
        } else if (element == u"fd") {
            message.setFd(m_reader.readElementText() == u"true");
        } else if (element == u"id") {
            if (!toUnsigned(m_reader.readElementText(), 16, value))
                return fail(QStringLiteral("Invalid CAN ID."));
        } else if (element == u"cycle") {
            if (!toUnsigned(m_reader.readElementText(), 10, number))
                return fail(QStringLiteral("Invalid cycle time."));
            // The cycle is an index from 0 to 11; the dlc is a code from 0 to 15.
            if (number > 11)
                return fail(QStringLiteral("Invalid cycle time setting."));
            message.setCycle(number);
        } else if (element == u"dlc") {
            if (!toUnsigned(m_reader.readElementText(), 10, number))
                return fail(QStringLiteral("Invalid dlc."));
            if (number > 15)
                return fail(QStringLiteral("Invalid dlc setting."));
            message.setDlc(number);
        } else {
            m_reader.skipCurrentElement();
        }
    }
    if (!wellFormed())
        return false;
    // The type element decides, wherever it stands: the writer puts it before the id,
    // and the raw rule alone would read an Extended 0x100 back as Standard.
    if (!typeGiven) {
        // Without a type element, fromRaw alone decides the type from the raw value.
        message.setId(CANID::fromRaw(value));
    } else if (type == CANID::Standard && (value >= CANID::StandardLimit || (value & CANID::ExtendedFlag))) {
        return fail(QStringLiteral("Invalid ID for a standard message."));
    } else {
        message.setId(CANID(value & CANID::IdMask, type));
    }
    // A dlc that is still 0 after reading, for example from a dlc element of 0, refuses the
    // message.
    if (message.dlc() == 0)
        return fail(QStringLiteral("DLC not set for message."));
    return true;
}

bool ConfigReader::readReceive(Bus &bus, BusContent &content)
{
    const QList<QSharedPointer<RXSignal>> &rxSignals = m_configuration->rxSignals();
    RxMessagePtr message;
    RxForwardMessagePtr forward;
    // Formatted once for all the message's signals.
    QString messageText;
    while (m_reader.readNextStartElement()) {
        const QStringView element = m_reader.name();
        if (element == u"message") {
            // A second message element inside one rx is refused.
            if (message)
                return fail(QStringLiteral("Duplicate message definition in rx."));
            message = RxMessagePtr::create();
            if (!readMessage(*message))
                return false;
            const quint32 raw = message->id().raw();
            // The id must not repeat an earlier rx or tx id on this bus, nor an id already
            // forwarded into this bus.
            if (content.receiveIds.contains(raw) || content.transmitIds.contains(raw)
                || bus.inForwardedIn(raw))
                return fail(QStringLiteral("Duplicate message definition in rx."));
            messageText = message->id().text();
        } else if (element == u"signal") {
            if (!message)
                return fail(QStringLiteral("Receive signal load error: %1").arg(NoSignalMessage));
            const QXmlStreamAttributes attributes = m_reader.attributes();
            if (!attributes.hasAttribute("id"_L1))
                return fail(QStringLiteral("Receive message signal has no id."));
            quint32 id = 0;
            if (!toUnsigned(attributes.value("id"_L1), 10, id))
                return fail(QStringLiteral("Could not read receive message signal id."));
            // Because ids equal list positions, any id below the list size picks exactly that
            // signal.
            if (id >= quint32(rxSignals.size()))
                return fail(
                    QStringLiteral("Receive message signal id beyond the range of received signals."));
            const QSharedPointer<RXSignal> &signal = rxSignals.at(id);
            // A receive signal may belong to one message only, across all buses of this read.
            if (signal->isAssigned())
                return fail(
                    QStringLiteral("Receive message id %1 is already assigned to a message.").arg(id));
            signal->attach(bus.index(), messageText, signal->name());
            signal->setAssigned(true);
            message->appendSignal(signal);
            // Skips the rest of the signal element so the loop continues with its next sibling.
            m_reader.skipCurrentElement();
        } else if (element == u"forward") {
            // A forward needs the message it copies.
            if (!message)
                return fail(
                    QStringLiteral("Receive forward load error: %1")
                        .arg(QStringLiteral("Message must be indicated before forwards are listed.")));
            quint32 destinationBus = 0;
            ForwardDestination destination;
            if (!readForward(destinationBus, destination))
                return false;
            // The first forward replaces the message with an RxForwardMessage built from it.
            // Because message then points to it, the signals that follow are appended to the
            // forward object, and later forwards only add destinations.
            if (!forward) {
                forward = RxForwardMessagePtr::create(*message);
                message = forward;
            }
            forward->setDestination(destinationBus, destination);
            m_reader.skipCurrentElement();
        } else {
            m_reader.skipCurrentElement();
        }
    }
    if (!wellFormed())
        return false;
    // An rx element without a message is accepted and adds nothing.
    if (!message)
        return true;
    // The id is recorded only after all children are read, and is then checked against later rx
    // elements of this bus.
    content.receiveIds.insert(message->id().raw());
    content.receive.append(message);
    traceLog(1, QStringLiteral("  Message %1").arg(message->summaryText()));
    return true;
}

bool ConfigReader::readForward(quint32 &bus, ForwardDestination &destination)
{
    const QString noBus = QStringLiteral("Failed to load receive forward message -> no can bus specified.");
    const QXmlStreamAttributes attributes = m_reader.attributes();
    if (!attributes.hasAttribute("bus"_L1))
        return fail(noBus);
    // All of these attributes are required together with bus, even though each is then parsed on
    // its own.
    for (QLatin1StringView name : { "cnt"_L1, "dw"_L1, "id"_L1, "type"_L1, "fd"_L1 }) {
        if (!attributes.hasAttribute(name))
            return fail(QStringLiteral("Cannot load message forward details -> corrupt configuration."));
    }
    if (!toUnsigned(attributes.value("bus"_L1), 10, bus))
        return fail(noBus);
    if (bus >= quint32(m_configuration->busCount()))
        return fail(QStringLiteral("Failed to load receive forward message -> invalid can bus specified %1.")
                        .arg(quint64(bus) + 1));
    // Any type text other than exactly "Extended" gives a standard id.
    const qint32 type = attributes.value("type"_L1) == u"Extended" ? CANID::Extended : CANID::Standard;
    quint32 value = 0;
    if (!toUnsigned(attributes.value("id"_L1), 16, value))
        return fail(QStringLiteral("Bad CAN ID on forward message: %1.").arg(attributes.value("id"_L1)));
    const CANID id(value, type);
    quint32 dwords = 0;
    if (!toUnsigned(attributes.value("dw"_L1), 10, dwords))
        return fail(QStringLiteral("Invalid DWORD count on forward message %1.").arg(id.text()));
    quint32 count = 0;
    if (!toUnsigned(attributes.value("cnt"_L1), 10, count))
        return fail(QStringLiteral("Invalid message count on forward message %1.").arg(id.text()));
    destination.id = id;
    destination.fd = attributes.value("fd"_L1) == u"true";
    destination.messageCount = quint8(count);
    destination.dwordCount = quint8(dwords);
    return true;
}

bool ConfigReader::readTransmit(BusContent &content)
{
    const QString loadError = QStringLiteral("Transmit signal load error: %1");
    TxMessagePtr message;
    while (m_reader.readNextStartElement()) {
        const QStringView element = m_reader.name();
        if (element == u"message") {
            if (message)
                return fail(QStringLiteral("Duplicate message definition in tx."));
            message = TxMessagePtr::create();
            if (!readMessage(*message))
                return false;
            // The id is recorded so that later rx elements on this bus cannot reuse it.
            content.transmitIds.insert(message->id().raw());
            content.transmit.append(message);
            traceLog(1, QStringLiteral("  Message %1").arg(message->summaryText()));
        } else if (element == u"signal") {
            if (!message)
                return fail(loadError.arg(NoSignalMessage));
            auto signal = QSharedPointer<TXSignal>::create();
            QString error;
            // The qualified call runs Signal's readXml. bindSource then receives the signal's
            // position in the message, which is the number of signals already appended (0 for the
            // first).
            if (!signal->Signal::readXml(m_reader, error, m_version)
                || !signal->bindSource(
                    m_configuration->rxSignals(), signal->id(), int(message->signalList().size()), error))
                return fail(loadError.arg(error));
            message->appendSignal(signal);
        } else {
            m_reader.skipCurrentElement();
        }
    }
    // Reached at </tx>; true unless the XML broke along the way.
    return wellFormed();
}

} // namespace vx
