/*
 * Turns a DeviceConfiguration into the JSON object that dump prints, reading it only through const
 * references. configurationToJson writes the top-level signal table and hands each bus to busJson.
 * busJson collects the bus settings, the receive list from receiveJson, the transmit list from
 * transmitJson and the forwarded-in frames from frameFields. A receive message names its signals
 * only by id and gets its forward destinations from forwardsJson. A transmit signal carries its
 * own layout plus the id of its source signal.
 */
#include "cli/configjson.h"

#include "config/deviceconfiguration.h"

#include <QJsonArray>

namespace vx::cli {

namespace {

QString maskText(quint32 mask)
{
    // Base 16 in QString::number gives lower-case digits with no prefix or padding, so the mask
    // 0xFF00 becomes "ff00".
    return QString::number(mask, 16);
}

QJsonObject frameFields(const CANMessage &message)
{
    // Each number is cast to a signed integer type so that QJsonValue stores it as an integer.
    return QJsonObject {
        { QStringLiteral("id"), message.id().text() },
        { QStringLiteral("type"), message.id().typeText() },
        { QStringLiteral("dlc"), qint64(message.dlc()) },
        { QStringLiteral("fd"), message.fd() },
    };
}

QJsonObject messageFields(const CANMessage &message)
{
    QJsonObject object = frameFields(message);
    // Only the rx and tx entries get a cycle; forwarded-in frames use frameFields alone and so
    // have none.
    object.insert(QStringLiteral("cycle"), qint64(message.cycle()));
    return object;
}

QJsonArray forwardsJson(const RxMessagePtr &message)
{
    QJsonArray forwards;
    // A message that does not forward still yields an empty array, so every rx entry has a
    // "forwards" key.
    if (!message->isForward())
        return forwards;
    // The downcast is valid only because isForward() was checked just above; the object must
    // really be an RxForwardMessage.
    const auto &forward = static_cast<const RxForwardMessage &>(*message);
    for (quint32 bus : forward.destinationBuses()) {
        const ForwardDestination destination = forward.destination(bus);
        forwards.append(QJsonObject {
            { QStringLiteral("bus"), qint64(bus) },
            { QStringLiteral("id"), destination.id.text() },
            { QStringLiteral("type"), destination.id.typeText() },
            { QStringLiteral("fd"), destination.fd },
            { QStringLiteral("count"), int(destination.messageCount) },
            { QStringLiteral("dwords"), int(destination.dwordCount) },
        });
    }
    return forwards;
}

QJsonObject receiveJson(const RxMessagePtr &message)
{
    QJsonObject object = messageFields(*message);
    QJsonArray ids;
    // Only ids are listed here; the full layout of each signal is in the top-level "signals"
    // table, which the ids refer to.
    for (const QSharedPointer<RXSignal> &signal : message->signalList())
        ids.append(signal->id());
    object.insert(QStringLiteral("signals"), ids);
    object.insert(QStringLiteral("forwards"), forwardsJson(message));
    return object;
}

QJsonObject transmitJson(const TxMessagePtr &message)
{
    QJsonObject object = messageFields(*message);
    QJsonArray list;
    for (const QSharedPointer<TXSignal> &signal : message->signalList()) {
        // A transmit signal without a source signal writes -1 as its source, a value no signal id
        // is expected to take.
        list.append(QJsonObject {
            { QStringLiteral("source"), signal->source() ? signal->source()->id() : -1 },
            { QStringLiteral("offset"), qint64(signal->offset()) },
            { QStringLiteral("length"), qint64(signal->length()) },
            { QStringLiteral("mask"), maskText(signal->mask()) },
            { QStringLiteral("shift"), qint64(signal->shift()) },
            { QStringLiteral("swap"), signal->swap() },
        });
    }
    object.insert(QStringLiteral("signals"), list);
    return object;
}

QJsonObject busJson(const Bus &bus)
{
    const BusSettings &settings = bus.settings();
    QJsonArray rx, tx, forwardedIn;
    for (const RxMessagePtr &message : bus.receiveMessages())
        rx.append(receiveJson(message));
    for (const TxMessagePtr &message : bus.transmitMessages())
        tx.append(transmitJson(message));
    // Forwarded-in frames are written with id, type, dlc and fd only, in the order the bus holds
    // them.
    for (const CANMessage &frame : bus.forwardedIn())
        forwardedIn.append(frameFields(frame));
    return QJsonObject {
        { QStringLiteral("index"), bus.index() },
        { QStringLiteral("mode"), settings.modeText() },
        { QStringLiteral("rate"), settings.rateText() },
        { QStringLiteral("termination"), settings.termination() },
        { QStringLiteral("sendStats"), settings.sendStats() },
        { QStringLiteral("statsId"), qint64(settings.statsId()) },
        { QStringLiteral("txEnable"), settings.txEnable() },
        { QStringLiteral("busLoad"), settings.busLoad() },
        { QStringLiteral("name"), settings.name() },
        { QStringLiteral("watermark"), settings.watermarkText() },
        { QStringLiteral("rx"), rx },
        { QStringLiteral("tx"), tx },
        { QStringLiteral("forwardedIn"), forwardedIn },
    };
}

} // namespace

QJsonObject configurationToJson(const DeviceConfiguration &configuration)
{
    QJsonArray signalList;
    for (const QSharedPointer<RXSignal> &signal : configuration.rxSignals()) {
        // A signal no message has taken belongs to no bus yet.
        const bool assigned = signal->isAssigned();
        signalList.append(QJsonObject {
            { QStringLiteral("id"), signal->id() },
            { QStringLiteral("name"), signal->name() },
            { QStringLiteral("bus"), assigned ? signal->bus() : 0 },
            { QStringLiteral("message"), assigned ? signal->messageText() : QString() },
            { QStringLiteral("offset"), qint64(signal->offset()) },
            { QStringLiteral("length"), qint64(signal->length()) },
            { QStringLiteral("mask"), maskText(signal->mask()) },
            { QStringLiteral("shift"), qint64(signal->shift()) },
            { QStringLiteral("swap"), signal->swap() },
        });
    }
    QJsonArray buses;
    // Buses are written in the order the configuration lists them, each carrying its own "index".
    for (const BusPtr &bus : configuration.buses())
        buses.append(busJson(*bus));
    return QJsonObject {
        { QStringLiteral("name"), configuration.name() },
        { QStringLiteral("serial"), qint64(configuration.serial()) },
        { QStringLiteral("signals"), signalList },
        { QStringLiteral("buses"), buses },
    };
}

} // namespace vx::cli
