/*
 * Edits one BusSettings record held by reference, writing each control's new value into it as soon
 * as the control changes. Qt connects the slots by object name, so every on__<name>_<signal> slot
 * depends on the name set in the constructor. After a write, a slot re-reads the fields the record
 * may have changed with it and shows them again. report then emits settingChanged every time and
 * settingsEdited only when the record really differs. The show methods push record values into the
 * combo boxes while this widget's signals are blocked. The combo slots test signalsBlocked() and
 * return, so these updates do not write back into the record.
 */
#include "ui/form/bussettingswidget.h"

#include "app/prompt.h"
#include "ui/form/hexedit.h"
#include "ui/form/statsidinput.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QLineEdit>

namespace vx {

namespace {
// "On" stores the watermark index 0 ("Half"), "Off" stores 2 ("Off").
enum OnOffItem { OnItem, OffItem };
} // namespace

BusSettingsWidget::BusSettingsWidget(BusSettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_form(new QFormLayout(this))
    , _mode(new QComboBox(this))
    , _baud(new QComboBox(this))
    , _txEnable(new QCheckBox(this))
    , _termination(new QCheckBox(this))
    , _sendStats(new QCheckBox(this))
    , _canId(new HexEdit(this))
    , _busLoad(new QCheckBox(this))
    , _leName(new QLineEdit(this))
    , _watermark(new QComboBox(this))
{
    // The names below must match the slot names exactly; if one is renamed, connectSlotsByName
    // leaves its slot unconnected with no error.
    setObjectName(QStringLiteral("BusSettingsWidget"));
    _mode->setObjectName(QStringLiteral("_mode"));
    _baud->setObjectName(QStringLiteral("_baud"));
    _txEnable->setObjectName(QStringLiteral("_txEnable"));
    _termination->setObjectName(QStringLiteral("_termination"));
    _sendStats->setObjectName(QStringLiteral("_sendStats"));
    _canId->setObjectName(QStringLiteral("_canId"));
    _busLoad->setObjectName(QStringLiteral("_busLoad"));
    _leName->setObjectName(QStringLiteral("_leName"));
    _watermark->setObjectName(QStringLiteral("_watermark"));
    // A combo box reads out its current item; the name says what it chooses.
    _mode->setAccessibleName(QStringLiteral("Mode"));
    _baud->setAccessibleName(QStringLiteral("Rate"));
    _watermark->setAccessibleName(QStringLiteral("Fifo WM"));

    m_form->addRow(QStringLiteral("Mode:"), _mode);
    m_form->addRow(QStringLiteral("Rate:"), _baud);
    m_form->addRow(QStringLiteral("Tx Enable:"), _txEnable);
    m_form->addRow(QStringLiteral("Termination:"), _termination);
    m_form->addRow(QStringLiteral("Send Stats:"), _sendStats);
    m_form->addRow(QStringLiteral("CAN ID:"), _canId);
    m_form->addRow(QStringLiteral("Bus Load"), _busLoad);
    m_form->addRow(QStringLiteral("Name:"), _leName);
    m_form->addRow(QStringLiteral("Fifo WM:"), _watermark);
    m_form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    _leName->setMinimumWidth(240);
    // The field width and its maximum length both follow StatsIdInput::Digits, so the mask and the
    // parser agree on the number of digits.
    _canId->setDigits(StatsIdInput::Digits);
    _canId->setMaxLength(StatsIdInput::Digits);
    // The filter watches the identifier field for FocusOut; see eventFilter.
    _canId->installEventFilter(this);

    {
        const QSignalBlocker blocker(this);
        // The items are added before the show calls, because setCurrentIndex can only pick rows
        // that already exist.
        _mode->addItems(BusSettings::modeTexts());
        _baud->addItems(BusSettings::rateTexts());
        _watermark->addItems(BusSettings::watermarkTexts());
        showMode();
        showRate();
        _termination->setChecked(settings.termination());
        _sendStats->setChecked(settings.sendStats());
        _canId->setValue(settings.statsId());
        _txEnable->setChecked(settings.txEnable());
        _busLoad->setChecked(settings.busLoad());
        _leName->setText(settings.name());
        showWatermark();
    }
    // The identifier row is shown only while statistics sending is on; the sendStats slot keeps it
    // in step afterwards.
    m_form->setRowVisible(_canId, settings.sendStats());
    // The connections are made last, after every control shows the record, so filling the controls
    // runs no slot.
    QMetaObject::connectSlotsByName(this);
}

void BusSettingsWidget::useOnOffWatermark()
{
    // clear moves the box to index -1 and addItems moves it to 0. The watermark slot ignores both,
    // because of the blocker and its idx < 0 test.
    const QSignalBlocker blocker(this);
    m_onOffWatermark = true;
    _watermark->clear();
    _watermark->addItems({ QStringLiteral("On"), QStringLiteral("Off") });
    showWatermark();
}

void BusSettingsWidget::showMode()
{
    _mode->setCurrentIndex(m_settings.mode());
}

void BusSettingsWidget::showRate()
{
    _baud->setCurrentIndex(m_settings.rate());
    _baud->setEnabled(m_settings.isEnabled());
}

void BusSettingsWidget::showWatermark()
{
    // Only Half shows as "On"; every other stored watermark shows as "Off".
    if (m_onOffWatermark)
        _watermark->setCurrentIndex(m_settings.watermark() == BusSettings::Half ? OnItem : OffItem);
    else
        _watermark->setCurrentIndex(m_settings.watermark());
}

void BusSettingsWidget::report(BusSettings::Setting set, bool changed)
{
    // settingChanged is sent even when nothing changed, for example after a refused identifier.
    emit settingChanged(set);
    if (changed)
        emit settingsEdited();
}

void BusSettingsWidget::on__mode_currentIndexChanged(int idx)
{
    // This returns when showMode or showRate changed the index from inside another slot or the
    // constructor.
    if (signalsBlocked())
        return;
    // Both fields are captured because the record ties them: setMode may also change the rate.
    const int mode = m_settings.mode();
    const int rate = m_settings.rate();
    m_settings.setMode(idx);
    {
        const QSignalBlocker blocker(this);
        // The rate is shown again because setMode may change it or whether the rate box is
        // enabled; the blocker makes the resulting baud index change return early.
        showRate();
    }
    report(BusSettings::Mode, mode != m_settings.mode() || rate != m_settings.rate());
}

void BusSettingsWidget::on__baud_currentIndexChanged(int idx)
{
    if (signalsBlocked())
        return;
    const int mode = m_settings.mode();
    const int rate = m_settings.rate();
    m_settings.setRate(idx);
    {
        const QSignalBlocker blocker(this);
        // setRate may move the mode as well, so both boxes are refreshed.
        showMode();
        showRate();
    }
    report(BusSettings::Rate, mode != m_settings.mode() || rate != m_settings.rate());
}

void BusSettingsWidget::on__watermark_currentIndexChanged(int idx)
{
    // idx is -1 while the box is cleared in useOnOffWatermark.
    if (signalsBlocked() || idx < 0)
        return;
    const int watermark = m_settings.watermark();
    // In On/Off mode, OffItem stores Off and any other index stores Half.
    if (m_onOffWatermark)
        m_settings.setWatermark(idx == OffItem ? BusSettings::Off : BusSettings::Half);
    else
        m_settings.setWatermark(idx);
    report(BusSettings::Watermark, watermark != m_settings.watermark());
}

void BusSettingsWidget::on__termination_stateChanged(int)
{
    const bool before = m_settings.termination();
    m_settings.setTermination(_termination->isChecked());
    report(BusSettings::Termination, before != m_settings.termination());
}

void BusSettingsWidget::on__txEnable_stateChanged(int)
{
    const bool before = m_settings.txEnable();
    m_settings.setTxEnable(_txEnable->isChecked());
    report(BusSettings::TxEnable, before != m_settings.txEnable());
}

void BusSettingsWidget::on__sendStats_stateChanged(int)
{
    const bool before = m_settings.sendStats();
    m_settings.setSendStats(_sendStats->isChecked());
    // The identifier row appears or disappears with the flag.
    m_form->setRowVisible(_canId, m_settings.sendStats());
    report(BusSettings::SendStats, before != m_settings.sendStats());
}

void BusSettingsWidget::on__canId_editingFinished()
{
    const quint32 before = m_settings.statsId();
    const StatsIdInput input(_canId->text());
    // Only a Valid input is stored. An OutOfRange input also warns the user; any other kind is
    // dropped silently.
    if (input.kind() == StatsIdInput::Valid) {
        m_settings.setStatsId(input.value());
    } else {
        if (input.kind() == StatsIdInput::OutOfRange) {
            inform(QStringLiteral("Invalid ID"),
                QStringLiteral("Please enter an ID from 0x000 to 0x7FF for the statistic transmit."));
        }
        // The field goes back to the stored identifier, so it never shows a refused value.
        _canId->setValue(m_settings.statsId());
    }
    report(BusSettings::StatsId, before != m_settings.statsId());
}

void BusSettingsWidget::on__busLoad_stateChanged(int)
{
    const bool before = m_settings.busLoad();
    m_settings.setBusLoad(_busLoad->isChecked());
    report(BusSettings::BusLoad, before != m_settings.busLoad());
}

void BusSettingsWidget::on__leName_editingFinished()
{
    const QString before = m_settings.name();
    m_settings.setName(_leName->text());
    report(BusSettings::Name, before != m_settings.name());
}

bool BusSettingsWidget::eventFilter(QObject *watched, QEvent *event)
{
    // A partly typed identifier is never taken: leaving the field shows the stored one.
    if (watched == _canId && event->type() == QEvent::FocusOut
        && StatsIdInput(_canId->text()).kind() == StatsIdInput::Incomplete)
        _canId->setValue(m_settings.statsId());
    // The event is not consumed, so the HexEdit still handles its own focus loss.
    return QWidget::eventFilter(watched, event);
}

} // namespace vx
