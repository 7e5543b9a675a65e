#pragma once

#include "config/bussettings.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLineEdit;

namespace vx {

class HexEdit;

// The Settings page: every setting of one bus, written into the bus's settings record as
// soon as a control changes, with settingChanged naming the setting (BusSettings::Setting).
// Mode and rate follow each other as the record ties them.
class BusSettingsWidget : public QWidget
{
    Q_OBJECT
public:
    BusSettingsWidget(BusSettings &settings, QWidget *parent = nullptr);

    // Buses 4 and up: the watermark box offers "On" and "Off" only.
    void useOnOffWatermark();

signals:
    void settingChanged(int set);
    // The record really changed (settingChanged also reports a refused identifier).
    void settingsEdited();

private slots:
    void on__mode_currentIndexChanged(int idx);
    void on__baud_currentIndexChanged(int idx);
    void on__watermark_currentIndexChanged(int idx);
    void on__termination_stateChanged(int state);
    void on__txEnable_stateChanged(int state);
    void on__sendStats_stateChanged(int state);
    void on__canId_editingFinished();
    void on__busLoad_stateChanged(int state);
    void on__leName_editingFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showRate();
    void showMode();
    void showWatermark();
    void report(BusSettings::Setting set, bool changed);

    BusSettings &m_settings;
    bool m_onOffWatermark = false;
    QFormLayout *m_form;
    QComboBox *_mode;
    QComboBox *_baud;
    QCheckBox *_txEnable;
    QCheckBox *_termination;
    QCheckBox *_sendStats;
    HexEdit *_canId;
    QCheckBox *_busLoad;
    QLineEdit *_leName;
    QComboBox *_watermark;
};

} // namespace vx
