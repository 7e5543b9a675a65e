/*
 * Keeps a bus's settings consistent. Index setters ignore out-of-range values, and text setters
 * look the text up in the static lists and pass the index on. The mode and rate setters adjust
 * each other so that the rate suits the mode.
 */
#include "config/bussettings.h"

namespace vx {

const QStringList &BusSettings::modeTexts()
{
    // Each list is built once on first use. Its positions are the values of its enum, so the two
    // orders must stay in step.
    static const QStringList texts { QStringLiteral("Disabled"), QStringLiteral("CAN 2.0B"),
        QStringLiteral("ISO CANFD") };
    return texts;
}

const QStringList &BusSettings::rateTexts()
{
    static const QStringList texts { QStringLiteral("100K"), QStringLiteral("250K"), QStringLiteral("500K"),
        QStringLiteral("1M"), QStringLiteral("500K Nominal/2M Data"),
        QStringLiteral("500K Nominal/5M Data") };
    return texts;
}

const QStringList &BusSettings::watermarkTexts()
{
    static const QStringList texts { QStringLiteral("Half"), QStringLiteral("Quarter"),
        QStringLiteral("Off") };
    return texts;
}

quint16 BusSettings::watermarkCode(int index)
{
    // Any other index, including out-of-range ones, gives the Half code 4.
    switch (index) {
    case Quarter:
        return 2;
    case Off:
        return 1;
    default:
        return 4;
    }
}

void BusSettings::setMode(int index)
{
    if (index < 0 || index >= modeTexts().size())
        return;
    m_mode = index;
    // The rate is reset even when the mode is unchanged: setting ISO CANFD again turns 500K/5M (5)
    // into 500K/2M (4). Switching to CAN 2.0B with rate 3 (1M) keeps that rate.
    if (m_mode == Disabled)
        m_rate = Rate250K;
    else if (m_mode == ISOCANFD)
        m_rate = Rate500K2M;
    else if (m_rate == Rate500K2M || m_rate == Rate500K5M)
        m_rate = Rate500K;
}

bool BusSettings::setModeText(const QString &text)
{
    const qsizetype index = modeTexts().indexOf(text);
    if (index < 0)
        return false;
    setMode(int(index));
    return true;
}

void BusSettings::setRate(int index)
{
    if (index < 0 || index >= rateTexts().size() || m_mode == Disabled)
        return;
    m_rate = index;
    // For example, rate 4 on a CAN 2.0B bus switches the bus to ISO CANFD.
    m_mode = index <= Rate1M ? CAN20B : ISOCANFD;
}

bool BusSettings::setRateText(const QString &text)
{
    const qsizetype index = rateTexts().indexOf(text);
    if (index < 0)
        return false;
    setRate(int(index));
    return true;
}

void BusSettings::setWatermark(int index)
{
    if (index < 0 || index >= watermarkTexts().size())
        return;
    m_watermark = index;
}

bool BusSettings::setWatermarkText(const QString &text)
{
    const qsizetype index = watermarkTexts().indexOf(text);
    if (index < 0)
        return false;
    m_watermark = int(index);
    return true;
}

bool BusSettings::setStatsId(quint32 id)
{
    if (id >= 0x800u)
        return false;
    m_statsId = id;
    return true;
}

} // namespace vx
