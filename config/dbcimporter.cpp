/*
 * Turns the selected DBC messages into receive messages on one bus of a device configuration, and
 * collects one text line for each message or signal left out. Each message's signals marked for
 * import are converted to layouts first. Only when at least one conversion succeeds is the message
 * added to the bus; its signals are then registered with the configuration, appended to the
 * message, attached to the bus and identifier, and marked assigned.
 */
#include "config/dbcimporter.h"

#include "config/deviceconfiguration.h"

namespace vx {

namespace {

struct ImportedSignal {
    QString name;
    SignalLayout layout;
};

} // namespace

QStringList importDBCMessages(const DBCMessageTable &messages, DeviceConfiguration &configuration, int bus)
{
    QStringList problems;
    // A null bus means the index names no bus; the empty problem list is returned and nothing is
    // touched.
    const BusPtr target = configuration.bus(bus);
    if (!target)
        return problems;
    for (const DBCMessage &entry : messages) {
        if (!entry.selected)
            continue;
        const QString idText = entry.id.text();
        // An identifier already in use skips the whole message, signals included.
        if (target->inUse(entry.id)) {
            problems.append(QStringLiteral("Message ID exits: %1").arg(idText));
            continue;
        }
        QList<ImportedSignal> imported;
        for (const DBCSignal &signal : entry.signalList) {
            if (!signal.import)
                continue;
            SignalLayout layout;
            if (!signal.toLayout(layout)) {
                problems.append(
                    QStringLiteral("Could not import signal %1 from message %2").arg(signal.name, idText));
                continue;
            }
            imported.append({ signal.name, layout });
        }
        // Checked before the message is added, so that a message without signals never
        // touches the bus (nor marks it modified).
        if (imported.isEmpty()) {
            problems.append(QStringLiteral("Message %1 has no signals.").arg(idText));
            continue;
        }
        const RxMessagePtr message
            = configuration.addReceiveMessage(bus, CANMessage(entry.id, entry.dlc, 0, entry.fd));
        for (const ImportedSignal &source : std::as_const(imported)) {
            auto signal = QSharedPointer<RXSignal>::create();
            signal->setLayout(source.layout);
            // addRxSignal numbers the signal by its position in the configuration's signal list
            // before it joins the message.
            configuration.addRxSignal(signal);
            message->appendSignal(signal);
            signal->attach(bus, idText, source.name);
            signal->setAssigned(true);
        }
    }
    return problems;
}

} // namespace vx
