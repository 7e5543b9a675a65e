/*
 * Builds a device configuration from the JSON form that dump prints, collecting every refusal as a
 * "where: text" line in m_problems instead of stopping at the first. build checks the root fields
 * and bus count and creates the configuration. It then reads the shared receive-signal list before
 * the buses, because receive messages refer to those signals by index. Next it reads each bus's
 * settings and its receive and transmit messages. Forwards found on receive messages are only
 * queued in m_forwards and placed after every bus has been read. Any problem makes build return
 * null; otherwise the configuration is handed to the caller and the member is reset.
 */
#include "cli/configbuilder.h"

#include <QJsonArray>

#include <cmath>

namespace vx::cli {

namespace {

// Absent lets callers tell a missing optional key, which usually keeps the default, from a present
// but wrong one, which records a problem.
enum class Read { Absent, Ok, Bad };

Read readUnsigned(const QJsonObject &object, const QString &key, quint32 &value)
{
    if (!object.contains(key))
        return Read::Absent;
    const QJsonValue v = object.value(key);
    const double d = v.toDouble(-1);
    // JSON numbers are doubles, so this also rejects fractions and values beyond 32 bits: 7 is Ok,
    // 3.5 and 4294967296 are Bad. A non-number becomes -1 and fails the same test.
    if (!v.isDouble() || d < 0 || d > 4294967295.0 || std::floor(d) != d)
        return Read::Bad;
    value = quint32(d);
    return Read::Ok;
}

Read readBool(const QJsonObject &object, const QString &key, bool &value)
{
    if (!object.contains(key))
        return Read::Absent;
    if (!object.value(key).isBool())
        return Read::Bad;
    value = object.value(key).toBool();
    return Read::Ok;
}

Read readText(const QJsonObject &object, const QString &key, QString &value)
{
    if (!object.contains(key))
        return Read::Absent;
    if (!object.value(key).isString())
        return Read::Bad;
    value = object.value(key).toString();
    return Read::Ok;
}

// Hexadecimal with or without "0x", as the file reads identifiers and masks.
Read readHex(const QJsonObject &object, const QString &key, quint32 &value)
{
    // The value must be a JSON string: a JSON number for a hex field is Bad. "0x1F" and "1f" both
    // give 31, while "0x" alone or more than 32 bits fails toUInt.
    QString text;
    const Read read = readText(object, key, text);
    if (read != Read::Ok)
        return read;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        text = text.mid(2);
    bool ok = false;
    value = text.toUInt(&ok, 16);
    return ok ? Read::Ok : Read::Bad;
}

QString mustBe(const QString &key, const char *what)
{
    // e.g. "name" must be a text.
    return QStringLiteral("\"%1\" must be %2").arg(key, QLatin1String(what));
}

} // namespace

bool ConfigBuilder::problem(const QString &where, const QString &text)
{
    // An empty location leaves the text alone for root-level problems. Returning false lets
    // callers write "return problem(...)".
    m_problems.append(where.isEmpty() ? text : where + QStringLiteral(": ") + text);
    return false;
}

bool ConfigBuilder::knownFields(const QJsonObject &object, const QStringList &fields, const QString &where)
{
    // Checks every key rather than stopping at the first, so all unknown fields are reported;
    // false if any was unknown.
    bool known = true;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!fields.contains(it.key()))
            known = problem(where, QStringLiteral("unknown field \"%1\"").arg(it.key()));
    }
    return known;
}

DeviceConfigurationPtr ConfigBuilder::build(const QJsonObject &root)
{
    // Per-call state is cleared so one builder can build several times.
    m_problems.clear();
    m_forwards.clear();
    // Unknown root fields do not stop reading, but the recorded problem still makes build return
    // null at the end.
    knownFields(root,
        { QStringLiteral("name"), QStringLiteral("serial"), QStringLiteral("signals"),
            QStringLiteral("buses") },
        QString());
    const QJsonArray buses = root.value(QLatin1String("buses")).toArray();
    // The bus count must equal the Lumo or Varo count. Without valid buses nothing else can be
    // read, so this returns at once.
    if (!root.value(QLatin1String("buses")).isArray()
        || (buses.size() != DeviceConfiguration::LumoBusCount
            && buses.size() != DeviceConfiguration::VaroBusCount)) {
        problem(QStringLiteral("buses"), QStringLiteral("Invalid bus definition"));
        return {};
    }
    m_configuration = DeviceConfigurationPtr::create(int(buses.size()));
    QString name;
    // An absent name leaves it empty; a non-text name is reported and the empty name is still set.
    if (readText(root, QStringLiteral("name"), name) == Read::Bad)
        problem(QString(), mustBe(QStringLiteral("name"), "a text"));
    m_configuration->setName(name);
    quint32 serial = 0;
    if (readUnsigned(root, QStringLiteral("serial"), serial) == Read::Bad)
        problem(QStringLiteral("serial"), QStringLiteral("Failed to read serial number."));
    m_configuration->setSerial(serial);

    // Signals come before buses: readReceive looks up rxSignals by position.
    readSignals(root.value(QLatin1String("signals")));
    for (qsizetype i = 0; i < buses.size(); ++i) {
        const QString where = QStringLiteral("buses[%1]").arg(i);
        if (!buses.at(i).isObject()) {
            problem(where, QStringLiteral("Bus not found."));
            continue;
        }
        readBus(int(i), buses.at(i).toObject(), where);
    }
    // Iterates by reference because placeForward rewrites the message of entries still ahead in
    // m_forwards.
    for (PendingForward &pending : m_forwards)
        placeForward(pending);
    m_forwards.clear();
    if (!m_problems.isEmpty())
        return {};
    m_configuration->clearModified();
    // exchange hands the configuration over and leaves the member null, so the builder keeps no
    // reference to the result.
    return std::exchange(m_configuration, {});
}

void ConfigBuilder::readSignals(const QJsonValue &value)
{
    // Absent: setRxSignals is not called, and the configuration keeps the list it was created
    // with.
    if (value.isUndefined())
        return;
    if (!value.isArray()) {
        problem(QString(), mustBe(QStringLiteral("signals"), "a list"));
        return;
    }
    const QJsonArray list = value.toArray();
    QList<QSharedPointer<RXSignal>> signalList;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString where = QStringLiteral("signals[%1]").arg(i);
        // Kept in the list whatever is wrong with it, so that later ids stay in place.
        auto signal = QSharedPointer<RXSignal>::create();
        // The id is the position; a JSON "id" is only checked against it.
        signal->setId(int(i));
        signalList.append(signal);
        // A non-object entry becomes an empty object. It passes the field check, then fails in
        // readLayout with "Invalid length on signal."
        const QJsonObject object = list.at(i).toObject();
        // On unknown fields the rest of the entry is skipped, but its placeholder signal stays in
        // the list.
        if (!knownFields(object,
                { QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("bus"),
                    QStringLiteral("message"), QStringLiteral("offset"), QStringLiteral("length"),
                    QStringLiteral("mask"), QStringLiteral("shift"), QStringLiteral("swap") },
                where))
            continue;
        QString name;
        if (readText(object, QStringLiteral("name"), name) == Read::Bad)
            problem(where, mustBe(QStringLiteral("name"), "a text"));
        signal->setName(name);
        // The layout first: a signal refused for its id still carries it for the
        // messages that use it.
        readLayout(object, *signal, where);
        quint32 id = 0;
        const Read idRead = readUnsigned(object, QStringLiteral("id"), id);
        if (idRead == Read::Bad)
            problem(where, QStringLiteral("Could not read signal id."));
        else if (idRead == Read::Ok && id != quint32(i))
            problem(where, QStringLiteral("Out of order signal definition."));
    }
    // Set even when problems were found, so receive messages can still resolve every index.
    m_configuration->setRxSignals(signalList);
}

// Shared by receive and transmit signals. It stops at the first problem and returns false; fields
// set before that stay set on the signal.
bool ConfigBuilder::readLayout(const QJsonObject &object, Signal &signal, const QString &where)
{
    quint32 value = 0;
    if (readUnsigned(object, QStringLiteral("offset"), value) == Read::Bad)
        return problem(where, QStringLiteral("Could not read signal offset."));
    signal.setOffset(value);
    const Read length = readUnsigned(object, QStringLiteral("length"), value);
    if (length == Read::Bad)
        return problem(where, QStringLiteral("Could not read signal length."));
    // Unlike the other layout fields, length is required, and only 1, 2 or 4 is accepted.
    if (length == Read::Absent || (value != 1 && value != 2 && value != 4))
        return problem(where, QStringLiteral("Invalid length on signal."));
    signal.setLength(value);
    const Read mask = readHex(object, QStringLiteral("mask"), value);
    if (mask == Read::Bad)
        return problem(where, QStringLiteral("Could not read signal mask."));
    // An absent mask leaves the signal's existing mask untouched.
    if (mask == Read::Ok)
        signal.setMask(value);
    if (readUnsigned(object, QStringLiteral("shift"), value) == Read::Bad)
        return problem(where, QStringLiteral("Could not read signal shift."));
    signal.setShift(value);
    bool swap = false;
    if (readBool(object, QStringLiteral("swap"), swap) == Read::Bad)
        return problem(where, mustBe(QStringLiteral("swap"), "true or false"));
    signal.setSwap(swap);
    // setSwap has already been applied when this refuses: e.g. length 1 with swap true is
    // reported, and the signal keeps swap set.
    if (swap && signal.length() < 2)
        return problem(
            where, QStringLiteral("Receive signal swap is set, but the length does not allow it."));
    return true;
}

void ConfigBuilder::readBus(int index, const QJsonObject &object, const QString &where)
{
    if (!knownFields(object,
            { QStringLiteral("index"), QStringLiteral("mode"), QStringLiteral("rate"),
                QStringLiteral("termination"), QStringLiteral("sendStats"), QStringLiteral("statsId"),
                QStringLiteral("txEnable"), QStringLiteral("busLoad"), QStringLiteral("name"),
                QStringLiteral("watermark"), QStringLiteral("rx"), QStringLiteral("tx"),
                QStringLiteral("forwardedIn") },
            where))
        return;
    // index is below buses.size(), which build made the configuration's bus count.
    Bus &bus = *m_configuration->bus(index);
    BusSettings &settings = bus.settings();
    quint32 number = 0;
    const Read indexRead = readUnsigned(object, QStringLiteral("index"), number);
    // index is optional but, when given, must equal the bus's position in the list.
    if (indexRead == Read::Bad || (indexRead == Read::Ok && number != quint32(index))) {
        problem(where, QStringLiteral("Invalid bus."));
        return;
    }
    QString text;
    const Read mode = readText(object, QStringLiteral("mode"), text);
    // mode and rate are both required: either missing gives "Malformed", while a mode of the wrong
    // type or with an unknown text gives "Invalid mode."
    if (mode == Read::Absent || !object.contains(QLatin1String("rate"))) {
        problem(where, QStringLiteral("Malformed bus attributes."));
        return;
    }
    if (mode == Read::Bad || !settings.setModeText(text)) {
        problem(where, QStringLiteral("Invalid mode."));
        return;
    }
    if (readText(object, QStringLiteral("rate"), text) != Read::Ok || !settings.setRateText(text)) {
        problem(where, QStringLiteral("Invalid baud rate."));
        return;
    }
    // Pairs each optional boolean key with its setter, so one loop reads all four; an absent key
    // leaves the setting as it is.
    struct Switch {
        const char *key;
        void (BusSettings::*set)(bool);
    };
    const Switch switches[]
        = { { "termination", &BusSettings::setTermination }, { "sendStats", &BusSettings::setSendStats },
              { "txEnable", &BusSettings::setTxEnable }, { "busLoad", &BusSettings::setBusLoad } };
    for (const Switch &s : switches) {
        bool on = false;
        const Read read = readBool(object, QLatin1String(s.key), on);
        if (read == Read::Bad)
            problem(where, mustBe(QLatin1String(s.key), "true or false"));
        else if (read == Read::Ok)
            (settings.*s.set)(on);
    }
    const Read statsId = readUnsigned(object, QStringLiteral("statsId"), number);
    // statsId is read as a JSON number here, not as hex text. The message numbers buses from 1, so
    // index 0 reports bus 1.
    if (statsId == Read::Bad || (statsId == Read::Ok && !settings.setStatsId(number)))
        problem(where, QStringLiteral("Statistic transmit CAN ID is invalid for bus %1.").arg(index + 1));
    const Read name = readText(object, QStringLiteral("name"), text);
    if (name == Read::Bad)
        problem(where, mustBe(QStringLiteral("name"), "a text"));
    else if (name == Read::Ok)
        settings.setName(text);
    const Read watermark = readText(object, QStringLiteral("watermark"), text);
    if (watermark == Read::Bad || (watermark == Read::Ok && !settings.setWatermarkText(text)))
        problem(where, QStringLiteral("Invalid watermark setting."));

    // rx lists are read before tx lists; the first letter tells the loop which reader to use.
    for (const char *list : { "rx", "tx" }) {
        const QJsonValue value = object.value(QLatin1String(list));
        if (value.isUndefined())
            continue;
        if (!value.isArray()) {
            problem(where, mustBe(QLatin1String(list), "a list"));
            continue;
        }
        const QJsonArray messages = value.toArray();
        for (qsizetype i = 0; i < messages.size(); ++i) {
            // e.g. "buses[1].rx[0]".
            const QString at = where + QStringLiteral(".%1[%2]").arg(QLatin1String(list)).arg(i);
            if (list[0] == 'r')
                readReceive(index, messages.at(i).toObject(), at);
            else
                readTransmit(index, messages.at(i).toObject(), at);
        }
    }
}

bool ConfigBuilder::readMessage(const QJsonObject &object, CANMessage &message, const QString &where)
{
    // Standard unless a valid "type" text says otherwise.
    qint32 type = CANID::Standard;
    QString text;
    const Read typeRead = readText(object, QStringLiteral("type"), text);
    if (typeRead == Read::Bad || (typeRead == Read::Ok && !CANID::typeFromText(text, type)))
        return problem(where, QStringLiteral("Invalid message type."));
    bool fd = false;
    if (readBool(object, QStringLiteral("fd"), fd) == Read::Bad)
        return problem(where, mustBe(QStringLiteral("fd"), "true or false"));
    message.setFd(fd);
    quint32 value = 0;
    if (readHex(object, QStringLiteral("id"), value) != Read::Ok)
        return problem(where, QStringLiteral("Invalid CAN ID."));
    quint32 number = 0;
    const Read cycle = readUnsigned(object, QStringLiteral("cycle"), number);
    if (cycle == Read::Bad)
        return problem(where, QStringLiteral("Invalid cycle time."));
    // Cycle values 0 to 11 are accepted; an absent cycle becomes 0.
    if (cycle == Read::Ok && number > 11)
        return problem(where, QStringLiteral("Invalid cycle time setting."));
    message.setCycle(cycle == Read::Ok ? number : 0);
    const Read dlc = readUnsigned(object, QStringLiteral("dlc"), number);
    if (dlc == Read::Bad)
        return problem(where, QStringLiteral("Invalid dlc."));
    if (dlc == Read::Ok && number > 15)
        return problem(where, QStringLiteral("Invalid dlc setting."));
    // An absent dlc becomes 0, which the check at the end refuses. So dlc is in effect required,
    // from 1 to 15.
    message.setDlc(dlc == Read::Ok ? number : 0);
    // Without a type the raw value goes to CANID::fromRaw. A Standard id must be below
    // StandardLimit and free of ExtendedFlag; any other type is masked with IdMask.
    if (typeRead == Read::Absent) {
        message.setId(CANID::fromRaw(value));
    } else if (type == CANID::Standard && (value >= CANID::StandardLimit || (value & CANID::ExtendedFlag))) {
        return problem(where, QStringLiteral("Invalid ID for a standard message."));
    } else {
        message.setId(CANID(value & CANID::IdMask, type));
    }
    // Checked last, so an id problem is the one reported when both are wrong.
    if (message.dlc() == 0)
        return problem(where, QStringLiteral("DLC not set for message."));
    return true;
}

void ConfigBuilder::readReceive(int bus, const QJsonObject &object, const QString &where)
{
    if (!knownFields(object,
            { QStringLiteral("id"), QStringLiteral("type"), QStringLiteral("dlc"), QStringLiteral("cycle"),
                QStringLiteral("fd"), QStringLiteral("signals"), QStringLiteral("forwards") },
            where))
        return;
    CANMessage definition;
    if (!readMessage(object, definition, where))
        return;
    // A duplicate id on the same bus is refused with the configuration's own error text.
    if (m_configuration->messageExistsOnBus(bus, definition.id())) {
        problem(where, m_configuration->error());
        return;
    }
    const RxMessagePtr message = m_configuration->addReceiveMessage(bus, definition);
    const QList<QSharedPointer<RXSignal>> &rxSignals = m_configuration->rxSignals();
    // A missing or non-list "signals" reads as empty: the message gets no signals and no problem
    // is recorded.
    const QJsonArray ids = object.value(QLatin1String("signals")).toArray();
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const QString at = where + QStringLiteral(".signals[%1]").arg(i);
        const double value = ids.at(i).toDouble(-1);
        if (!ids.at(i).isDouble() || value < 0 || std::floor(value) != value) {
            problem(at, QStringLiteral("Could not read receive message signal id."));
            continue;
        }
        if (value >= double(rxSignals.size())) {
            problem(at, QStringLiteral("Receive message signal id beyond the range of received signals."));
            continue;
        }
        const QSharedPointer<RXSignal> &signal = rxSignals.at(qsizetype(value));
        // Each receive signal can belong to only one message: with "signals": [0, 0], the second 0
        // is refused.
        if (signal->isAssigned()) {
            problem(at,
                QStringLiteral("Receive message id %1 is already assigned to a message.").arg(qint64(value)));
            continue;
        }
        signal->attach(bus, message->id().text(), signal->name());
        signal->setAssigned(true);
        message->appendSignal(signal);
    }
    // Forwards are queued with their bus, message and path. A non-object entry becomes an empty
    // object and is later reported as having no bus.
    const QJsonArray forwards = object.value(QLatin1String("forwards")).toArray();
    for (qsizetype i = 0; i < forwards.size(); ++i)
        m_forwards.append(
            { bus, message, forwards.at(i).toObject(), where + QStringLiteral(".forwards[%1]").arg(i) });
}

void ConfigBuilder::placeForward(PendingForward &pending)
{
    const QJsonObject &object = pending.forward;
    if (!knownFields(object,
            { QStringLiteral("bus"), QStringLiteral("id"), QStringLiteral("type"), QStringLiteral("fd"),
                QStringLiteral("count"), QStringLiteral("dwords") },
            pending.where))
        return;
    quint32 destination = 0;
    // The destination bus is required and counts from 0 in JSON, while the message counts from 1:
    // bus 8 with 8 buses reports "invalid can bus specified 9".
    if (readUnsigned(object, QStringLiteral("bus"), destination) != Read::Ok) {
        problem(
            pending.where, QStringLiteral("Failed to load receive forward message -> no can bus specified."));
        return;
    }
    if (destination >= quint32(m_configuration->busCount())) {
        problem(pending.where,
            QStringLiteral("Failed to load receive forward message -> invalid can bus specified %1.")
                .arg(quint64(destination) + 1));
        return;
    }
    QString typeText;
    readText(object, QStringLiteral("type"), typeText);
    // Only the exact text "Extended" selects extended; anything else, including an absent or
    // non-text type, silently means Standard.
    const qint32 type = typeText == u"Extended" ? CANID::Extended : CANID::Standard;
    quint32 id = 0;
    if (readHex(object, QStringLiteral("id"), id) != Read::Ok) {
        problem(pending.where,
            QStringLiteral("Bad CAN ID on forward message: %1.")
                .arg(object.value(QLatin1String("id")).toString()));
        return;
    }
    bool fd = false;
    if (readBool(object, QStringLiteral("fd"), fd) == Read::Bad) {
        problem(pending.where, mustBe(QStringLiteral("fd"), "true or false"));
        return;
    }
    // A message that forwards is replaced in its bus by a forwarded one: later forwards of
    // the same message go to that.
    const RxMessagePtr before = pending.message;
    const RxForwardMessagePtr forwarded
        = m_configuration->addForward(pending.bus, before, int(destination), id, type, fd);
    if (!forwarded) {
        problem(pending.where, m_configuration->error());
        return;
    }
    // Every queued forward of the original message, placed or not, now refers to the forwarded
    // one, so the next forward of that message goes through it.
    for (PendingForward &other : m_forwards) {
        if (other.message == before)
            other.message = forwarded;
    }
}

void ConfigBuilder::readTransmit(int bus, const QJsonObject &object, const QString &where)
{
    // Transmit messages take no "forwards" key, so one here is an unknown field.
    if (!knownFields(object,
            { QStringLiteral("id"), QStringLiteral("type"), QStringLiteral("dlc"), QStringLiteral("cycle"),
                QStringLiteral("fd"), QStringLiteral("signals") },
            where))
        return;
    CANMessage definition;
    if (!readMessage(object, definition, where))
        return;
    // Transmit ids are checked only against the bus's transmit messages, so the same id may also
    // be a receive message.
    if (m_configuration->transmitMessageExistsOnBus(bus, definition.id())) {
        problem(where, m_configuration->error());
        return;
    }
    const TxMessagePtr message = m_configuration->addTransmitMessage(bus, definition);
    const QJsonArray list = object.value(QLatin1String("signals")).toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString at = where + QStringLiteral(".signals[%1]").arg(i);
        const QJsonObject signalObject = list.at(i).toObject();
        if (!knownFields(signalObject,
                { QStringLiteral("source"), QStringLiteral("offset"), QStringLiteral("length"),
                    QStringLiteral("mask"), QStringLiteral("shift"), QStringLiteral("swap") },
                at))
            continue;
        auto signal = QSharedPointer<TXSignal>::create();
        // A signal whose layout is refused is not appended; the other signals of the message are
        // still read.
        if (!readLayout(signalObject, *signal, at))
            continue;
        quint32 source = 0;
        const Read sourceRead = readUnsigned(signalObject, QStringLiteral("source"), source);
        QString error;
        // An absent or unreadable source is passed as -1, and bindSource decides; the current
        // signal count is passed as the new signal's position.
        if (!signal->bindSource(m_configuration->rxSignals(), sourceRead == Read::Ok ? qint64(source) : -1,
                int(message->signalList().size()), error)) {
            problem(at, error);
            continue;
        }
        message->appendSignal(signal);
    }
}

} // namespace vx::cli
