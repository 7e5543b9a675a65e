/*
 * Keeps a device configuration as a list of buses, plus one list of receive signals in which each
 * signal's id is its position, and carries out the edits that reach across buses. Adding and
 * editing messages first checks the identifier against the bus's receive, transmit and
 * forwarded-in lists. A forward of a receive message to another bus is checked with
 * ForwardPlacement, which reports identifiers that are taken or out of range before any frame is
 * placed on the destination bus. A failure stores a title and a text through fail, which returns
 * false. Loading ends with placeForwards, convertEdition reshapes the bus list and renumbers
 * signals, and checkAgainstDevice tests the result against device limits.
 */
#include "config/deviceconfiguration.h"

#include "app/paths.h"
#include "app/trace.h"
#include "config/forwardplacement.h"

#include <algorithm>

namespace vx {

namespace {
const QString ExistsTitle = QStringLiteral("Message Exists");
const QString ErrorTitle = QStringLiteral("Error");
} // namespace

DeviceConfiguration::DeviceConfiguration(int busCount)
{
    // Each bus is created with its own index; a count of zero or less gives no buses.
    for (int i = 0; i < busCount; ++i)
        m_buses.append(BusPtr::create(i));
    traceLog(1, "%s -> %d", "vx::DeviceConfiguration::DeviceConfiguration", busCount);
}

BusPtr DeviceConfiguration::bus(int index) const
{
    // An index out of range gives a null pointer, and every caller in this class tests for it.
    if (index < 0 || index >= m_buses.size())
        return {};
    return m_buses.at(index);
}

int DeviceConfiguration::enabledBusCount() const
{
    // checkAgainstDevice rejects a configuration for which this is zero.
    return int(std::count_if(
        m_buses.cbegin(), m_buses.cend(), [](const BusPtr &b) { return b->settings().isEnabled(); }));
}

void DeviceConfiguration::addRxSignal(const QSharedPointer<RXSignal> &signal)
{
    // The id is the index the signal takes in m_rxSignals, so ids stay 0..size-1 as long as
    // signals join only here and removal renumbers the rest.
    signal->setId(int(m_rxSignals.size()));
    m_rxSignals.append(signal);
}

void DeviceConfiguration::renumberRxSignals()
{
    // Restores the rule that every id equals its position, after the list was rebuilt.
    for (qsizetype i = 0; i < m_rxSignals.size(); ++i)
        m_rxSignals.at(i)->setId(int(i));
}

void DeviceConfiguration::removeRxSignal(const QSharedPointer<RXSignal> &signal, const RxMessagePtr &message)
{
    // The owning bus, named by signal->bus(), is marked modified only when the signal was actually
    // in the message.
    const bool found = message && message->removeSignal(signal);
    traceLog(1, "Removed rx signal: %d", found ? 1 : 0);
    if (found) {
        if (const BusPtr owner = bus(signal->bus()))
            owner->setModified();
    }

    int total = 0;
    for (const BusPtr &b : std::as_const(m_buses))
        total += b->removeTransmitSignalsOf(signal);
    traceLog(1, "  Total: %d", total);

    const qsizetype position = m_rxSignals.indexOf(signal);
    if (position >= 0) {
        m_rxSignals.removeAt(position);
        // Only the signals after the removed one shift down; ids below position are already
        // correct.
        for (qsizetype i = position; i < m_rxSignals.size(); ++i)
            m_rxSignals.at(i)->setId(int(i));
    }

    QStringList ids;
    // The remaining ids are traced ten to a line, with any rest on a last line.
    for (const QSharedPointer<RXSignal> &s : std::as_const(m_rxSignals)) {
        ids.append(QString::number(s->id()));
        if (ids.size() == 10) {
            traceLog(1, ids.join(QLatin1Char(' ')));
            ids.clear();
        }
    }
    if (!ids.isEmpty())
        traceLog(1, ids.join(QLatin1Char(' ')));
}

void DeviceConfiguration::setFilePath(const QString &path)
{
    m_filePath = path;
    // backupFileName builds on this name by appending the configuration extension.
    m_name = path.isEmpty() ? QString() : baseName(path);
}

QString DeviceConfiguration::backupFileName() const
{
    return m_name + QLatin1String(ConfigExtension);
}

bool DeviceConfiguration::isModified() const
{
    // Modified state lives on the buses, so the configuration counts as modified when any one bus
    // is.
    return std::any_of(m_buses.cbegin(), m_buses.cend(), [](const BusPtr &b) { return b->isModified(); });
}

void DeviceConfiguration::clearModified()
{
    for (const BusPtr &b : std::as_const(m_buses))
        b->setModified(false);
}

bool DeviceConfiguration::fail(const QString &title, const QString &text)
{
    // The title and text stay until the next failure, for the caller to show; returning false lets
    // bool methods end with return fail(...).
    m_errorTitle = title;
    m_error = text;
    return false;
}

bool DeviceConfiguration::reportExists(const QString &text)
{
    // An exists check answers yes, so this stores the report like fail but returns true for the
    // caller to pass on.
    fail(ExistsTitle, text);
    return true;
}

// Forwarded-in frames are sent on the bus like transmit messages: an identifier
// among them is taken as one in the transmit list, or the saved file would not load.
bool DeviceConfiguration::messageExistsOnBus(int index, const CANID &id)
{
    const BusPtr b = bus(index);
    if (!b)
        return false;
    // The transmit lists are tested before the receive list, so an identifier in both is reported
    // as being in the transmit list.
    if (b->inTransmitList(id) || b->inForwardedIn(id.raw()))
        return reportExists(
            QStringLiteral("Cannot add this message as it already exists in the transmit list."));
    if (b->inReceiveList(id))
        return reportExists(
            QStringLiteral("Cannot add this message as it already exists in the receive list."));
    return false;
}

bool DeviceConfiguration::transmitMessageExistsOnBus(int index, const CANID &id)
{
    const BusPtr b = bus(index);
    if (!b)
        return false;
    // The same tests as messageExistsOnBus in the opposite order: an identifier in both lists is
    // reported as being in the receive list.
    if (b->inReceiveList(id))
        return reportExists(
            QStringLiteral("Cannot add this message as it already exists in the receive list."));
    if (b->inTransmitList(id) || b->inForwardedIn(id.raw()))
        return reportExists(
            QStringLiteral("Cannot add this message as it already exists in the transmit list."));
    return false;
}

RxMessagePtr DeviceConfiguration::addReceiveMessage(int index, const CANMessage &definition)
{
    const BusPtr b = bus(index);
    // Null when the index names no bus.
    return b ? b->addReceiveMessage(definition) : RxMessagePtr();
}

TxMessagePtr DeviceConfiguration::addTransmitMessage(int index, const CANMessage &definition)
{
    const BusPtr b = bus(index);
    return b ? b->addTransmitMessage(definition) : TxMessagePtr();
}

bool DeviceConfiguration::removeReceiveMessage(int index, const RxMessagePtr &message)
{
    const BusPtr b = bus(index);
    // A message that is not on this bus changes nothing and gives false.
    if (!b || !message || !b->receiveMessages().contains(message))
        return false;
    // The list is held by value because removeRxSignal takes each signal out of the message during
    // the loop.
    const RxMessage::SignalList carried = message->signalList();
    for (const QSharedPointer<RXSignal> &signal : carried)
        removeRxSignal(signal, message);
    // A forward also has frames on every destination bus; they are removed with that destination's
    // layout and the source DLC, the same inputs that placed them.
    if (message->isForward()) {
        const RxForwardMessagePtr forward = message.staticCast<RxForwardMessage>();
        for (quint32 destination : forward->destinationBuses())
            removeForwardFrames(int(destination), forward->destination(destination), forward->dlc());
    }
    // The signals and the forward frames are gone before the message itself is removed.
    return b->removeReceiveMessage(message);
}

bool DeviceConfiguration::removeTransmitMessage(int index, const TxMessagePtr &message)
{
    const BusPtr b = bus(index);
    return b && b->removeTransmitMessage(message);
}

RxMessagePtr DeviceConfiguration::editReceiveMessage(
    int index, const RxMessagePtr &message, const CANMessage &definition, QStringList &forwardErrors)
{
    const BusPtr b = bus(index);
    // The message must already be on this bus; otherwise the error is stored and null returned,
    // with nothing changed.
    if (!b || !message || !b->receiveMessages().contains(message)) {
        fail(ErrorTitle, QStringLiteral("The message is not on this bus."));
        return {};
    }
    const CANID &id = definition.id();
    // The message's own current identifier is excluded, so keeping the identifier is not a clash.
    if (b->rawIdInReceiveListExcept(id.raw(), message->id().raw())) {
        reportExists(
            QStringLiteral("Cannot edit this message as the ID already exists in the receive list."));
        return {};
    }
    // A received identifier may not also be sent on the bus, whether from the transmit list or as
    // a forwarded-in frame.
    if (b->inTransmitList(id) || b->inForwardedIn(id.raw())) {
        reportExists(QStringLiteral("Cannot edit this message as the ID exists in the transmit list."));
        return {};
    }
    message->setDefinition(definition);
    // The definition may carry a new identifier, so the message's place in the bus's receive list
    // is set again.
    b->resortReceiveMessage(message);
    const QString messageText = id.text();
    // Each signal keeps the text of its message's identifier, which is refreshed here.
    for (const QSharedPointer<RXSignal> &signal : message->signalList())
        signal->setMessageText(messageText);
    if (!message->isForward())
        return message;
    // A new length or FD flag can change how many frames a forward needs, so its destinations are
    // refitted. Callers must use the returned pointer, which is a plain message once no
    // destination is left.
    return updateForwards(index, message.staticCast<RxForwardMessage>(), forwardErrors);
}

bool DeviceConfiguration::editTransmitMessage(
    int index, const TxMessagePtr &message, const CANMessage &definition)
{
    const BusPtr b = bus(index);
    if (!b || !message || !b->transmitMessages().contains(message))
        return fail(ErrorTitle, QStringLiteral("The message is not on this bus."));
    const CANID &id = definition.id();
    // The message's own old identifier is excluded, as in editReceiveMessage.
    if (b->rawIdInTransmitListExcept(id.raw(), message->id().raw())) {
        reportExists(
            QStringLiteral("Cannot edit this message as the ID already exists in the transmit list."));
        return false;
    }
    if (b->inReceiveList(id)) {
        reportExists(QStringLiteral("Cannot edit this message as the ID exists in the receive list."));
        return false;
    }
    message->setDefinition(definition);
    b->resortTransmitMessage(message);
    return true;
}

RxForwardMessagePtr DeviceConfiguration::addForward(
    int sourceBus, const RxMessagePtr &message, int destinationBus, quint32 baseId, qint32 type, bool fd)
{
    const BusPtr source = bus(sourceBus);
    const BusPtr destination = bus(destinationBus);
    if (!source || !message || !source->receiveMessages().contains(message)) {
        fail(ErrorTitle, QStringLiteral("The message is not on this bus."));
        return {};
    }
    if (!destination || destinationBus == sourceBus) {
        fail(ErrorTitle, QStringLiteral("Invalid destination bus."));
        return {};
    }
    // The requirement depends on whether the destination bus is FD and supplies the frame count of
    // the forward.
    const ForwardRequirement requirement = message->forwardRequirement(destination->settings().isFD());
    // Frames are FD when the source payload is over 8 bytes on an FD destination, or when fd asks
    // for it; the requirement pairs the frame count with the source's dword count.
    const ForwardDestination forward(CANID(baseId, type),
        (message->payloadLength() > 8 && destination->settings().isFD()) || fd,
        { requirement.messageCount, quint8(message->dwordCount()) });
    // obstacles only reports; nothing is placed until every check below has passed.
    ForwardPlacement placement(m_buses);
    const ForwardPlacement::Obstacles obstacles
        = placement.obstacles(destinationBus, forward, message->dlc());
    // A base at or past the limit of its type, or any frame beyond that limit, makes the
    // identifier invalid.
    if (baseId >= CANID::limit(type) || !obstacles.outOfRange.isEmpty()) {
        fail(ErrorTitle, QStringLiteral("Invalid message ID."));
        return {};
    }
    if (!obstacles.taken.isEmpty()) {
        // Name the identifier that is taken, not only the base.
        fail(ExistsTitle,
            QStringLiteral("Message ID %1 already exists in the destination bus.").arg(obstacles.taken));
        return {};
    }
    // Only one forward to each destination bus.
    if (message->isForward()
        && message.staticCast<RxForwardMessage>()->hasDestination(quint32(destinationBus))) {
        fail(ErrorTitle, QStringLiteral("Already have a forward to this bus, cannot create another."));
        return {};
    }
    // The destination is recorded on the forward that makeForward returns, and only then are its
    // frames placed on the destination bus.
    const RxForwardMessagePtr forwarded = source->makeForward(message);
    forwarded->setDestination(quint32(destinationBus), forward);
    placement.place(destinationBus, forward, forwarded->dlc());
    source->setModified();
    return forwarded;
}

RxMessagePtr DeviceConfiguration::removeForward(
    int sourceBus, const RxMessagePtr &message, int destinationBus)
{
    const BusPtr source = bus(sourceBus);
    // Null when the message is not on the source bus; the message itself when it has no forward to
    // that bus.
    if (!source || !message || !source->receiveMessages().contains(message))
        return {};
    if (!message->isForward())
        return message;
    const RxForwardMessagePtr forwarded = message.staticCast<RxForwardMessage>();
    if (!forwarded->hasDestination(quint32(destinationBus)))
        return message;
    // Copied before it is removed, because its frames must still be taken off the destination bus
    // afterwards.
    const ForwardDestination removed = forwarded->destination(quint32(destinationBus));
    forwarded->removeDestination(quint32(destinationBus));
    RxMessagePtr result = message;
    // With no destinations left, the forward turns back into a plain message, the same rule that
    // updateForwards keeps.
    if (forwarded->destinations().isEmpty())
        result = source->dropForward(message);
    removeForwardFrames(destinationBus, removed, forwarded->dlc());
    source->setModified();
    return result;
}

RxMessagePtr DeviceConfiguration::updateForwards(
    int index, const RxForwardMessagePtr &message, QStringList &errors)
{
    const BusPtr source = bus(index);
    if (!source || !message || !source->receiveMessages().contains(message))
        return {};
    for (quint32 d : message->destinationBuses()) {
        const BusPtr destination = bus(int(d));
        if (!destination)
            continue;
        const ForwardDestination old = message->destination(d);
        // fitted works out the destination again for the message's present size and this bus; an
        // unchanged requirement means the frames already placed still fit.
        ForwardDestination updated = ForwardPlacement::fitted(*message, *destination, old);
        if (updated.requirement() == old.requirement())
            continue;
        removeForwardFrames(int(d), old, message->dlc());

        // Collected after the old frames left the bus, so that they do not count as taken.
        ForwardPlacement placement(m_buses);
        const ForwardPlacement::Obstacles obstacles = placement.obstacles(int(d), updated, message->dlc());
        if (!obstacles.isEmpty()) {
            // Identifiers in use lie below the first one past the limit: the lowest
            // identifier that cannot be had is named.
            const QString taken = obstacles.taken.isEmpty() ? obstacles.outOfRange : obstacles.taken;
            errors.append(
                QStringLiteral("Cannot update message forward of %1 to bus %2 because %3 exists on this bus.")
                    .arg(message->id().text(), QString::number(d + 1), taken));
            // A destination that can no longer be placed is dropped and reported, and the other
            // destinations are still updated.
            message->removeDestination(d);
            continue;
        }
        // FD frames are turned off on a destination bus that is not FD.
        if (!destination->settings().isFD())
            updated.fd = false;
        message->setDestination(d, updated);
        placement.place(int(d), updated, message->dlc());
    }
    source->setModified();
    // A forward left without destinations would reach the device as an empty forward
    // block but come back from the file as a plain message.
    if (message->destinations().isEmpty())
        return source->dropForward(message);
    return message;
}

bool DeviceConfiguration::placeForwards()
{
    // Forwarded-in frames are rebuilt from the forward messages alone, so each call starts with
    // empty destinations.
    for (const BusPtr &b : std::as_const(m_buses))
        b->clearForwardedIn();
    ForwardPlacement placement(m_buses);
    for (const BusPtr &b : std::as_const(m_buses)) {
        for (const RxForwardMessagePtr &message : b->forwardMessages()) {
            for (quint32 d : message->destinationBuses()) {
                const BusPtr destination = bus(int(d));
                if (!destination) {
                    // d is widened so that d + 1, the one-based bus number, cannot wrap.
                    return fail(ErrorTitle,
                        QStringLiteral("Failed to load receive forward message -> invalid can "
                                       "bus specified %1.")
                            .arg(quint64(d) + 1));
                }
                const ForwardDestination forward
                    = ForwardPlacement::fitted(*message, *destination, message->destination(d));
                // The fitted destination replaces the loaded one, so every forward matches its bus
                // before placement.
                message->setDestination(d, forward);
                const ForwardPlacement::Obstacles obstacles
                    = placement.obstacles(int(d), forward, message->dlc());
                // The first obstacle ends the whole placement; the frames placed so far stay on
                // their buses.
                if (!obstacles.outOfRange.isEmpty()) {
                    return fail(ErrorTitle,
                        QStringLiteral(
                            "Cannot load configuration, forward message %1 is out of range in bus %2.")
                            .arg(obstacles.outOfRange, QString::number(d + 1)));
                }
                if (!obstacles.taken.isEmpty()) {
                    return fail(ErrorTitle,
                        QStringLiteral("Cannot load configuration, forward message %1 exists in bus %2.")
                            .arg(obstacles.taken, QString::number(d + 1)));
                }
                placement.place(int(d), forward, message->dlc());
            }
        }
    }
    return true;
}

void DeviceConfiguration::removeForwardFrames(
    int index, const ForwardDestination &destination, quint32 sourceDlc)
{
    const BusPtr b = bus(index);
    if (!b)
        return;
    // Frames are worked out again from the destination and the source DLC, so both must be the
    // ones used when the frames were placed.
    for (const ForwardFrame &frame : destination.frames(sourceDlc))
        b->removeForwardedIn(frame.id);
}

bool DeviceConfiguration::convertEdition()
{
    // Any count other than VaroBusCount is padded up to it with new empty buses, and nothing else
    // changes; with more buses, none are added.
    if (m_buses.size() != VaroBusCount) {
        for (int i = int(m_buses.size()); i < VaroBusCount; ++i)
            m_buses.append(BusPtr::create(i));
        return true;
    }

    // Destinations on the dropped buses would make the saved file unreadable.
    for (int i = 0; i < LumoBusCount; ++i) {
        const BusPtr b = m_buses.at(i);
        for (const RxForwardMessagePtr &message : b->forwardMessages()) {
            for (quint32 d : message->destinationBuses()) {
                // Destinations on buses with index LumoBusCount or above are dropped and traced.
                if (d < quint32(LumoBusCount))
                    continue;
                message->removeDestination(d);
                traceLog(1,
                    QStringLiteral(
                        "vx::DeviceConfiguration::convertEdition: forward of %1 on bus %2 to bus %3 dropped")
                        .arg(message->id().text(), QString::number(i + 1), QString::number(d + 1)));
            }
            // A forward left without destinations turns back into a plain message.
            if (message->destinations().isEmpty())
                b->dropForward(message);
        }
        // Every kept bus is marked modified, whether or not one of its forwards changed.
        b->setModified();
    }
    // The buses from LumoBusCount on are dropped together with everything on them.
    m_buses.resize(LumoBusCount);

    // The list is rebuilt from the receive messages of the kept buses; -1 marks a signal already
    // taken, so a signal met twice is listed once.
    m_rxSignals.clear();
    for (const BusPtr &b : std::as_const(m_buses)) {
        for (const RxMessagePtr &message : b->receiveMessages()) {
            for (const QSharedPointer<RXSignal> &signal : message->signalList()) {
                if (signal->id() == -1)
                    continue;
                signal->setId(-1);
                m_rxSignals.append(signal);
            }
        }
    }
    for (const BusPtr &b : std::as_const(m_buses)) {
        for (const TxMessagePtr &message : b->transmitMessages()) {
            TxMessage::SignalList &list = message->signalList();
            // This must run before renumberRxSignals. A source that still holds an id other than
            // -1 was not collected, so it lives on a dropped bus; such transmit signals go, and so
            // do those without a source.
            list.removeIf(
                [](const QSharedPointer<TXSignal> &s) { return !s->source() || s->source()->id() != -1; });
            // The kept transmit signals are numbered by their position within their message.
            for (qsizetype i = 0; i < list.size(); ++i)
                list.at(i)->setId(int(i));
        }
    }
    renumberRxSignals();
    // Forwards are placed again on the reduced bus list, and a failure there is the method's
    // result.
    return placeForwards();
}

bool DeviceConfiguration::checkAgainstDevice(const DeviceLimits &limits, QStringList &errors) const
{
    const qsizetype before = errors.size();
    if (busCount() != limits.busCount) {
        errors.append(QStringLiteral(
            "This configuration is setup for %1 CAN Bus, but the device only supports %2 CAN Bus.")
                          .arg(busCount())
                          .arg(limits.busCount));
    }
    if (enabledBusCount() == 0)
        errors.append(
            QStringLiteral("Cannot load this configuration. At least one CAN Bus must be enabled."));
    if (m_rxSignals.size() > limits.maxSignals) {
        errors.append(QStringLiteral("Maximum signal count exceeded: %1 of %2 allowed.")
                          .arg(m_rxSignals.size())
                          .arg(limits.maxSignals));
    }
    // Configuration-wide problems end the check before any bus is checked, so the per-bus lines
    // never appear with them.
    if (errors.size() != before)
        return false;
    for (const BusPtr &b : std::as_const(m_buses)) {
        // Disabled buses are not checked.
        if (b->settings().isEnabled())
            checkBus(*b, limits, errors);
    }
    // True only when no line was added; lines already in errors from the caller are kept and do
    // not count.
    return errors.size() == before;
}

void DeviceConfiguration::checkBus(const Bus &b, const DeviceLimits &limits, QStringList &errors) const
{
    const QString n = QString::number(b.index() + 1);
    const bool fdBus = b.settings().isFD();
    const qsizetype transmitCount = b.transmitMessages().size();
    // Forwarded-in frames count against the transmit limit, but the count in brackets shows only
    // the transmit messages.
    if (transmitCount + b.forwardedIn().size() > limits.maxTransmit) {
        errors.append(QStringLiteral("CAN Bus %1 exceeds the transmit message limit of %2 [%3].")
                          .arg(n, QString::number(limits.maxTransmit), QString::number(transmitCount)));
    }
    if (b.receiveMessages().size() > limits.maxReceive) {
        errors.append(
            QStringLiteral("CAN Bus %1 exceeds the receive message limit of %2 [%3].")
                .arg(n, QString::number(limits.maxReceive), QString::number(b.receiveMessages().size())));
    }
    for (const RxMessagePtr &message : b.receiveMessages()) {
        const QString id = message->id().text();
        if (!message->isValidFor(fdBus)) {
            errors.append(
                QStringLiteral("Bus %1 [Message %2]: Message setup is invalid. Either it is message marked "
                               "as CAN FD and being attempted to be sent on a non-CAN FD bus, or the "
                               "forward configuration is invalid.")
                    .arg(n, id));
        }
        for (const QSharedPointer<RXSignal> &signal : message->signalList()) {
            // Each signal must lie within its message's payload length.
            if (signal->fits(message->payloadLength()))
                continue;
            errors.append(
                QStringLiteral("Bus %1 [Message %2]: Signal %3 is not valid as the definition will not fit "
                               "into the defined message length.")
                    .arg(n, id, signal->text(0)));
        }
    }
    for (const TxMessagePtr &message : b.transmitMessages()) {
        const QString id = message->id().text();
        if (!message->isValidFor(fdBus)) {
            errors.append(
                QStringLiteral("Bus %1 [Message %2]: Transmit message marked as CAN FD. This message must "
                               "be changed to a standard message to be transmit on this bus, which is "
                               "marked as a CAN2.0 bus.")
                    .arg(n, id));
        }
        for (const QSharedPointer<TXSignal> &signal : message->signalList()) {
            if (signal->fits(message->payloadLength()))
                continue;
            errors.append(
                QStringLiteral("Bus: %1 [Message %2]: Signl %3 is not valid as the definition will not fit "
                               "in the defined message length.")
                    .arg(n, id, signal->text(0)));
        }
    }
    for (const CANMessage &frame : b.forwardedIn()) {
        // Forwarded-in frames are tested only on whether they are valid for this bus's FD setting.
        if (frame.isValidFor(fdBus))
            continue;
        errors.append(
            QStringLiteral("Bus %1 [Message %2]: Forward message is marked as CAN FD. This message must be "
                           "changed to a standard message to be transmit on this bus, which is marked as a "
                           "CAN2.0 bus.")
                .arg(n, frame.id().text()));
    }
}

} // namespace vx
