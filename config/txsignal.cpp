#include "config/txsignal.h"

#include "config/imagebytes.h"

namespace vx {

QString TXSignal::text(int column) const
{
    if (column != 0)
        return Signal::text(column);
    return m_source ? m_source->text(0) : QString();
}

bool TXSignal::fits(quint32 frameLength) const
{
    return m_source && Signal::fits(frameLength) && length() == m_source->length();
}

void TXSignal::writeXml(QXmlStreamWriter &writer) const
{
    // The id names the source: without one, any id written would bind the signal to
    // an unrelated receive signal when the file is read back.
    if (!m_source)
        return;
    writeElement(writer, m_source->id(), nullptr);
}

bool TXSignal::readXml(QXmlStreamReader &reader, QString &error, int version)
{
    Q_UNUSED(reader)
    Q_UNUSED(version)
    error = QStringLiteral("Transmit signals are read with their message.");
    return false;
}

QByteArray TXSignal::toImage(bool withRecord) const
{
    Q_UNUSED(withRecord)
    QByteArray out = layoutRecord();
    // Without a source the device check has refused the configuration already.
    image::appendU32(out, m_source ? quint32(m_source->id()) : 0xFFFFFFFFu);
    return out;
}

void TXSignal::setSource(const QSharedPointer<RXSignal> &source)
{
    m_source = source;
    setName(source ? QStringLiteral("TX: %1").arg(source->name()) : QString());
}

bool TXSignal::bindSource(
    const QList<QSharedPointer<RXSignal>> &rxSignals, qint64 sourceId, int position, QString &error)
{
    if (sourceId < 0 || sourceId >= rxSignals.size()) {
        error = QStringLiteral("Indicated signal in transmit message does not exist.");
        return false;
    }
    setSource(rxSignals.at(sourceId));
    setId(position);
    if (length() != m_source->length()) {
        error = QStringLiteral("Transmit signal length and receive signal lengths do not match.");
        return false;
    }
    return true;
}

} // namespace vx
