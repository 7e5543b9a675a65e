#pragma once

#include "config/bus.h"
#include "config/devicelimits.h"

#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

namespace vx {

// The whole configuration of a gateway: its buses (3 for Lumo, 8 for Varo) and the
// global numbered list of receive signals. Holds the rules that keep identifiers
// unique on a bus, the forwards between buses, the removal of receive signals, the
// conversion between editions and the check against a device before sending.
//
// Operations that can fail return false or null and keep the text in error() and the
// title of the message box in errorTitle(); the model shows nothing itself, the caller
// shows them.
class DeviceConfiguration
{
public:
    static constexpr int LumoBusCount = 3;
    static constexpr int VaroBusCount = 8;

    explicit DeviceConfiguration(int busCount);

    int busCount() const { return int(m_buses.size()); }
    const QList<BusPtr> &buses() const { return m_buses; }
    // Null for an index out of range.
    BusPtr bus(int index) const;
    int enabledBusCount() const;

    const QList<QSharedPointer<RXSignal>> &rxSignals() const { return m_rxSignals; }
    // Replaces the list (file reader); ids are kept as they are.
    void setRxSignals(const QList<QSharedPointer<RXSignal>> &list) { m_rxSignals = list; }
    // Gives the signal the next id and appends it.
    void addRxSignal(const QSharedPointer<RXSignal> &signal);
    // id = list position for every receive signal.
    void renumberRxSignals();
    // Takes the signal out of its message (may be null), drops the transmit signals
    // it feeds on every bus, removes it from the list and renumbers the rest.
    void removeRxSignal(const QSharedPointer<RXSignal> &signal, const RxMessagePtr &message);

    quint32 serial() const { return m_serial; }
    void setSerial(quint32 serial) { m_serial = serial; }
    const QString &filePath() const { return m_filePath; }
    // Also sets the name to the path's complete base name.
    void setFilePath(const QString &path);
    const QString &name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    // The name followed by ".vxwcfg".
    QString backupFileName() const;

    bool isModified() const;
    void clearModified();

    // Whether a new receive message with the identifier would clash on the bus
    // (checked: transmit list and forwarded-in frames, then receive list). The text
    // is kept in error(), the title "Message Exists" in errorTitle().
    bool messageExistsOnBus(int bus, const CANID &id);
    // The same for a new transmit message (receive list first).
    bool transmitMessageExistsOnBus(int bus, const CANID &id);

    // New messages on a bus (no clash check: see messageExistsOnBus). Null for a bus
    // out of range.
    RxMessagePtr addReceiveMessage(int bus, const CANMessage &definition);
    TxMessagePtr addTransmitMessage(int bus, const CANMessage &definition);
    // Removes a receive message with its receive signals (and the transmit signals
    // they feed) and, for a forwarded one, its frames on the destination buses.
    bool removeReceiveMessage(int bus, const RxMessagePtr &message);
    bool removeTransmitMessage(int bus, const TxMessagePtr &message);

    // Applies a new identifier, DLC code, cycle and FD flag to a receive message.
    // Returns the message as it now stands in the bus (a forwarded message whose
    // every destination had to be dropped becomes a plain one), or null when the
    // identifier clashes (title "Message Exists"). Texts of forward destinations
    // that could not follow are appended to forwardErrors.
    RxMessagePtr editReceiveMessage(
        int bus, const RxMessagePtr &message, const CANMessage &definition, QStringList &forwardErrors);
    bool editTransmitMessage(int bus, const TxMessagePtr &message, const CANMessage &definition);

    // Forwards the receive message of sourceBus to destinationBus from base
    // identifier baseId of the given type. Returns the forwarded message (the
    // message itself or the one that replaced it), or null with error() and
    // errorTitle() set.
    RxForwardMessagePtr addForward(
        int sourceBus, const RxMessagePtr &message, int destinationBus, quint32 baseId, qint32 type, bool fd);
    // Removes the forward to destinationBus and its frames there. Returns the
    // message as it now stands in the bus (plain once no destination is left), or
    // null when the message is not in that bus.
    RxMessagePtr removeForward(int sourceBus, const RxMessagePtr &message, int destinationBus);
    // Recomputes the destinations of a forwarded message after its DLC or FD flag
    // changed; destinations that no longer fit are dropped with a text in errors.
    // Returns the message as it now stands in the bus.
    RxMessagePtr updateForwards(int bus, const RxForwardMessagePtr &message, QStringList &errors);
    // Lays the forwarded-in lists of every bus anew: recomputes every destination's
    // counts for its bus and puts its frames there, in bus and list order. False
    // (error set) on a destination bus that does not exist, an identifier past its
    // type's limit or one already in use. The file reader, the edition conversion and
    // the editing of forwards all place frames through ForwardPlacement.
    bool placeForwards();

    // Lumo <-> Varo: 8 buses become 3 (dropping what belonged to buses 3..7), any
    // other count gets buses up to 8 appended. False (error set) when the forwards
    // that are left cannot be placed (see placeForwards), as the saved file would
    // not load; the buses are converted all the same.
    bool convertEdition();

    // Checks against a device's limits; appends the problems to errors and returns
    // true when there are none.
    bool checkAgainstDevice(const DeviceLimits &limits, QStringList &errors) const;

    const QString &error() const { return m_error; }
    const QString &errorTitle() const { return m_errorTitle; }

private:
    bool fail(const QString &title, const QString &text);
    bool reportExists(const QString &text);
    void removeForwardFrames(int bus, const ForwardDestination &destination, quint32 sourceDlc);
    void checkBus(const Bus &bus, const DeviceLimits &limits, QStringList &errors) const;

    QList<BusPtr> m_buses;
    QList<QSharedPointer<RXSignal>> m_rxSignals;
    quint32 m_serial = 0;
    QString m_filePath;
    QString m_name;
    QString m_error;
    QString m_errorTitle;
};

using DeviceConfigurationPtr = QSharedPointer<DeviceConfiguration>;

} // namespace vx
