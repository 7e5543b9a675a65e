#pragma once

#include "config/message.h"

#include <QList>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QXmlStreamReader>

namespace vx {

class Bus;
class DeviceConfiguration;
class ForwardDestination;

// Reads the text of a configuration file (XML document of version 1.1, 1.2 or 1.3,
// optionally followed by its integrity block; the layout is described in
// ConfigWriter) into a new DeviceConfiguration. Every failure gives a null result
// and an error text. The work stays linear in the size of the text.
class ConfigReader
{
public:
    QSharedPointer<DeviceConfiguration> read(QString text);
    const QString &error() const { return m_error; }

private:
    // What one bus element holds so far: messages in document order and the raw
    // identifiers they take (for the duplicate check without scanning the lists).
    struct BusContent {
        QList<RxMessagePtr> receive;
        QList<TxMessagePtr> transmit;
        QSet<quint32> receiveIds;
        QSet<quint32> transmitIds;
    };

    bool readHeader(int &busCount);
    bool readSignals();
    bool readBus(int index);
    bool readBusAttributes(Bus &bus);
    bool readReceive(Bus &bus, BusContent &content);
    bool readForward(quint32 &bus, ForwardDestination &destination);
    bool readTransmit(BusContent &content);
    bool readMessage(CANMessage &message);
    bool fail(const QString &text);
    // False, with the reader's text, when the XML itself is broken.
    bool wellFormed();

    QXmlStreamReader m_reader;
    QSharedPointer<DeviceConfiguration> m_configuration;
    int m_version = 0;
    QString m_error;
};

} // namespace vx
