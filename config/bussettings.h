#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace vx {

// The settings of one bus. Mode and rate are tied together: a rate implies the
// classic or the FD mode, and changing the mode picks a rate that suits it.
class BusSettings
{
public:
    // Which setting the user changed (carried by the settings page's signal).
    enum Setting { Mode, Rate, Termination, SendStats, StatsId, TxEnable, BusLoad, Name, Watermark };

    enum ModeIndex { Disabled = 0, CAN20B = 1, ISOCANFD = 2 };
    enum RateIndex {
        Rate100K = 0,
        Rate250K = 1,
        Rate500K = 2,
        Rate1M = 3,
        Rate500K2M = 4,
        Rate500K5M = 5,
    };
    enum WatermarkIndex { Half = 0, Quarter = 1, Off = 2 };

    // "Disabled", "CAN 2.0B", "ISO CANFD".
    static const QStringList &modeTexts();
    // "100K", "250K", "500K", "1M", "500K Nominal/2M Data", "500K Nominal/5M Data".
    static const QStringList &rateTexts();
    // "Half", "Quarter", "Off".
    static const QStringList &watermarkTexts();
    // The image's FIFO watermark code of a watermark index: 4 Half, 2 Quarter, 1 Off.
    static quint16 watermarkCode(int index);

    int mode() const { return m_mode; }
    // Ignored out of range. Disabled sets rate "250K", ISO CANFD "500K Nominal/2M
    // Data"; CAN 2.0B turns an FD rate into "500K" and keeps a classic one.
    void setMode(int index);
    bool setModeText(const QString &text);
    QString modeText() const { return modeTexts().at(m_mode); }
    bool isEnabled() const { return m_mode != Disabled; }
    bool isFD() const { return m_mode == ISOCANFD; }

    int rate() const { return m_rate; }
    // Ignored out of range or on a Disabled bus; otherwise also sets the mode the
    // rate implies (CAN 2.0B for 0..3, ISO CANFD for 4 and 5).
    void setRate(int index);
    // False only when the text is not a rate (a Disabled bus accepts it unchanged).
    bool setRateText(const QString &text);
    QString rateText() const { return rateTexts().at(m_rate); }

    int watermark() const { return m_watermark; }
    void setWatermark(int index);
    bool setWatermarkText(const QString &text);
    QString watermarkText() const { return watermarkTexts().at(m_watermark); }
    quint16 watermarkCode() const { return watermarkCode(m_watermark); }

    bool termination() const { return m_termination; }
    void setTermination(bool on) { m_termination = on; }
    bool sendStats() const { return m_sendStats; }
    void setSendStats(bool on) { m_sendStats = on; }
    quint32 statsId() const { return m_statsId; }
    // Standard identifiers only: false (and unchanged) from 0x800 on.
    bool setStatsId(quint32 id);
    bool txEnable() const { return m_txEnable; }
    void setTxEnable(bool on) { m_txEnable = on; }
    bool busLoad() const { return m_busLoad; }
    void setBusLoad(bool on) { m_busLoad = on; }
    const QString &name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }

private:
    int m_mode = Disabled;
    int m_rate = Rate250K;
    bool m_termination = false;
    bool m_sendStats = false;
    quint32 m_statsId = 0;
    bool m_txEnable = true;
    bool m_busLoad = false;
    QString m_name;
    int m_watermark = Half;
};

} // namespace vx
