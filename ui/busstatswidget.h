#pragma once

#include "link/systemstats.h"

#include <QWidget>

class QCheckBox;
class QLabel;

namespace vx {

// One bus of the device status window: error counters, error state, load, frame counts.
class BusStatsWidget : public QWidget
{
    Q_OBJECT
public:
    explicit BusStatsWidget(QWidget *parent = nullptr);

    void update(const SystemStats::Bus &bus);

private:
    QLabel *m_rxErrors;
    QLabel *m_txErrors;
    QCheckBox *m_errorPassive;
    QCheckBox *m_errorWarning;
    QCheckBox *m_busOff;
    QLabel *m_busLoad;
    QLabel *m_rxCount;
    QLabel *m_txCount;
    QLabel *m_lostCycles;
};

} // namespace vx
