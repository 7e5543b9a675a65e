#pragma once

#include "config/deviceconfiguration.h"

#include <QJsonObject>
#include <QStringList>

namespace vx::cli {

// Builds a configuration from the JSON object "vxgw dump" prints (the schema is in
// configjson.h). Every entry goes through the model's own operations and rules, in the
// order the file reader applies them: signals, then per bus its settings, receive and
// transmit messages, then the forwards of every bus. An entry the model refuses adds
// "<where>: <the model's text>" to the problems ("buses[0].rx[1]: Cannot add this message
// as it already exists in the receive list.") and is left out, so one run names every
// problem. The fields dump derives (a signal's bus and message, a forward's counts, the
// forwarded-in frames) are recomputed; given, they are ignored.
class ConfigBuilder
{
public:
    // Null when there were problems.
    DeviceConfigurationPtr build(const QJsonObject &root);
    const QStringList &problems() const { return m_problems; }

private:
    struct PendingForward {
        int bus;
        RxMessagePtr message;
        QJsonObject forward;
        QString where;
    };

    void readSignals(const QJsonValue &value);
    void readBus(int index, const QJsonObject &object, const QString &where);
    void readReceive(int bus, const QJsonObject &object, const QString &where);
    void readTransmit(int bus, const QJsonObject &object, const QString &where);
    void placeForward(PendingForward &pending);
    bool readMessage(const QJsonObject &object, CANMessage &message, const QString &where);
    bool readLayout(const QJsonObject &object, Signal &signal, const QString &where);
    // False after a problem when the object has a field that is not in the list.
    bool knownFields(const QJsonObject &object, const QStringList &fields, const QString &where);
    bool problem(const QString &where, const QString &text);

    DeviceConfigurationPtr m_configuration;
    QList<PendingForward> m_forwards;
    QStringList m_problems;
};

} // namespace vx::cli
