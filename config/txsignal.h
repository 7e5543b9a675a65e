#pragma once

#include "config/rxsignal.h"

#include <QList>
#include <QSharedPointer>

namespace vx {

// A value that the device places into a transmitted frame, taken from one receive
// signal (its source) and placed by its own layout.
//
// Image form: the signal record of its own layout followed by the source's id (u32).
// XML form: <signal id="source id"> with the layout children and no name; a signal
// without a source (only while being edited) is not written.
class TXSignal : public Signal
{
public:
    TXSignal() = default;

    // Column 0 is the source's column 0 (empty without a source); the others show
    // the transmit signal's own layout.
    QString text(int column) const override;
    // Also needs a source of the same length.
    bool fits(quint32 frameLength) const override;
    void writeXml(QXmlStreamWriter &writer) const override;
    // Transmit signals are not read on their own: this returns false. The transmit
    // message reader uses Signal::readXml and then bindSource.
    bool readXml(QXmlStreamReader &reader, QString &error, int version) override;
    QByteArray toImage(bool withRecord) const override;

    const QSharedPointer<RXSignal> &source() const { return m_source; }
    // Sets the source and names the signal "TX: <source name>".
    void setSource(const QSharedPointer<RXSignal> &source);
    // Binds the source with id sourceId from the configuration's list, makes the
    // signal's id its position in the message and checks that the lengths agree.
    // Errors: "Indicated signal in transmit message does not exist.",
    // "Transmit signal length and receive signal lengths do not match.".
    bool bindSource(
        const QList<QSharedPointer<RXSignal>> &rxSignals, qint64 sourceId, int position, QString &error);

private:
    QSharedPointer<RXSignal> m_source;
};

} // namespace vx
