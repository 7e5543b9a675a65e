#pragma once

#include "config/signal.h"

namespace vx {

// A value that the device extracts from a received frame. The configuration keeps
// one numbered list of them; each belongs to at most one receive message.
//
// Image forms: with the record flag, the signal record followed by the id (u32,
// the signal table); without it, the id alone (4 bytes, in a receive message).
class RXSignal : public Signal
{
public:
    RXSignal() = default;

    // Column 0 is "bus<bus+1>.<message text>.<name or id>".
    QString text(int column) const override;
    // The part of the name after the last ".".
    QString shortName() const override;
    void writeXml(QXmlStreamWriter &writer) const override;
    // Version 1.1 names made of exactly three "."-separated parts keep the third.
    bool readXml(QXmlStreamReader &reader, QString &error, int version) override;
    QByteArray toImage(bool withRecord) const override;

    // Names the signal and ties it to the message (by its ID text) on a bus.
    void attach(int bus, const QString &messageText, const QString &name);

    const QString &messageText() const { return m_messageText; }
    void setMessageText(const QString &text) { m_messageText = text; }
    int bus() const { return m_bus; }
    void setBus(int bus) { m_bus = bus; }
    bool isAssigned() const { return m_assigned; }
    void setAssigned(bool assigned) { m_assigned = assigned; }

private:
    QString m_messageText;
    int m_bus = 0;
    bool m_assigned = false;
};

} // namespace vx
