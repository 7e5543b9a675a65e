/*
 * Shows one CAN bus's counters, state bits and load in a form. The constructor builds the value
 * labels and read-only check boxes once, and update() rewrites all of them from a SystemStats::Bus
 * record. The lost-cycles row is built and updated but kept hidden.
 */
#include "ui/busstatswidget.h"
#include "ui/statvaluelabel.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>

namespace vx {

namespace {

// A check box that only shows a state bit: the user cannot change it.
QCheckBox *stateBox(const QString &objectName, const QString &row)
{
    auto *box = new QCheckBox;
    box->setObjectName(objectName);
    box->setAccessibleName(row);
    // Mouse events pass through and the box takes no focus, so neither a click nor the space key
    // can toggle it; only setChecked changes it.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->setFocusPolicy(Qt::NoFocus);
    return box;
}

} // namespace

BusStatsWidget::BusStatsWidget(QWidget *parent)
    : QWidget(parent)
    , m_rxErrors(statValueLabel(QStringLiteral("lblRxErrors"), QStringLiteral("RX Error Counter")))
    , m_txErrors(statValueLabel(QStringLiteral("lblTxErrors"), QStringLiteral("TX Error Counter")))
    , m_errorPassive(stateBox(QStringLiteral("chkErrorPassive"), QStringLiteral("Error Passive")))
    , m_errorWarning(stateBox(QStringLiteral("chkErrorWarning"), QStringLiteral("Error Warning")))
    , m_busOff(stateBox(QStringLiteral("chkBusOff"), QStringLiteral("Bus Off")))
    , m_busLoad(statValueLabel(QStringLiteral("lblBusLoad"), QStringLiteral("Bus Load")))
    , m_rxCount(statValueLabel(QStringLiteral("lblRxCount"), QStringLiteral("RX Count")))
    , m_txCount(statValueLabel(QStringLiteral("lblTxCount"), QStringLiteral("TX Count")))
    , m_lostCycles(statValueLabel(QStringLiteral("lblLostCycles"), QStringLiteral("Lost Cycles")))
{
    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("RX Error Counter:"), m_rxErrors);
    form->addRow(QStringLiteral("TX Error Counter:"), m_txErrors);
    form->addRow(QStringLiteral("Error Passive:"), m_errorPassive);
    form->addRow(QStringLiteral("Error Warning"), m_errorWarning);
    form->addRow(QStringLiteral("Bus Off"), m_busOff);
    form->addRow(QStringLiteral("Bus Load"), m_busLoad);
    form->addRow(QStringLiteral("RX Count:"), m_rxCount);
    form->addRow(QStringLiteral("TX Count:"), m_txCount);
    form->addRow(QStringLiteral("Lost Cycles:"), m_lostCycles);
    // setRowVisible hides both the row's label and its field; update() still writes the field's
    // text.
    form->setRowVisible(m_lostCycles, false);
}

void BusStatsWidget::update(const SystemStats::Bus &bus)
{
    m_rxErrors->setText(QString::number(bus.rxErrors));
    m_txErrors->setText(QString::number(bus.txErrors));
    // Each box reflects one bit of the state mask: state 7 checks all three boxes, and state 4
    // checks only Bus Off.
    m_errorPassive->setChecked(bus.state & SystemStats::ErrorPassive);
    m_errorWarning->setChecked(bus.state & SystemStats::ErrorWarning);
    m_busOff->setChecked(bus.state & SystemStats::BusOff);
    // busLoadText turns the raw load into text: 1234 shows as 12.34.
    m_busLoad->setText(SystemStats::busLoadText(bus.load));
    // Frame counts are printed from the record's own field type, so 4000000000 appears unchanged.
    m_rxCount->setText(QString::number(bus.rxFrames));
    m_txCount->setText(QString::number(bus.txFrames));
    m_lostCycles->setText(QString::number(bus.lostCycles));
}

} // namespace vx
