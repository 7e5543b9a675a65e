/*
 * A dialog that edits one CAN message definition. The constructor fills the lists from the DLC and
 * cycle tables and hides the rows that do not apply. It then loads an existing message or the
 * defaults. Changing the type resizes the identifier field. accept checks the identifier against
 * the limit for its type before closing. message() builds the result from the controls, to be read
 * after the dialog was accepted.
 */
#include "ui/form/canmessagewidget.h"

#include "app/prompt.h"
#include "config/cycletable.h"
#include "config/dlctable.h"
#include "ui/form/hexedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QVBoxLayout>

namespace vx {

namespace {
constexpr int DefaultDlcIndex = 7; // "8": a full classic frame
} // namespace

CANMessageWidget::CANMessageWidget(bool fdAllowed, bool transmit, const CANMessage *existing, QWidget *parent)
    : QDialog(parent)
    , m_fdAllowed(fdAllowed)
    , m_form(new QFormLayout)
    , leID(new HexEdit(this))
    , cmbType(new QComboBox(this))
    , cmbDLC(new QComboBox(this))
    , cmbCycleTime(new QComboBox(this))
    , chkFD(new QCheckBox(this))
{
    setObjectName(QStringLiteral("CANMessageWidget"));
    setWindowTitle(QStringLiteral("CAN Message"));
    setMinimumWidth(280);
    leID->setObjectName(QStringLiteral("leID"));
    cmbType->setObjectName(QStringLiteral("cmbType"));
    cmbDLC->setObjectName(QStringLiteral("cmbDLC"));
    cmbCycleTime->setObjectName(QStringLiteral("cmbCycleTime"));
    chkFD->setObjectName(QStringLiteral("chkFD"));
    cmbType->setAccessibleName(QStringLiteral("Type"));
    cmbDLC->setAccessibleName(QStringLiteral("DLC"));
    cmbCycleTime->setAccessibleName(QStringLiteral("Cycle Time"));

    cmbType->addItems(CANID::typeTexts());
    // The DLC list starts at code 1, so each list index is the code minus 1; for example,
    // DefaultDlcIndex 7 is code 8.
    const quint32 lastCode = fdAllowed ? DLCTable::CodeCount - 1 : DLCTable::ClassicMaxCode;
    for (quint32 code = 1; code <= lastCode; ++code)
        cmbDLC->addItem(DLCTable::text(code));
    // The list offers the periodic rates only, not the forward marker.
    for (quint32 cycle = 0; cycle < CycleTable::Forward; ++cycle)
        cmbCycleTime->addItem(CycleTable::text(cycle));

    m_form->addRow(QStringLiteral("ID:"), leID);
    m_form->addRow(QStringLiteral("Type:"), cmbType);
    m_form->addRow(QStringLiteral("DLC:"), cmbDLC);
    m_form->addRow(QStringLiteral("Cycle Time"), cmbCycleTime);
    m_form->addRow(QStringLiteral("FD:"), chkFD);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CANMessageWidget::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(m_form);
    layout->addWidget(buttons);

    m_form->setRowVisible(cmbCycleTime, transmit);
    m_form->setRowVisible(chkFD, fdAllowed);
    // When FD is not allowed, the box is hidden, unchecked and uncheckable; message() also ANDs
    // the box with m_fdAllowed.
    chkFD->setCheckable(fdAllowed);
    chkFD->setChecked(fdAllowed);
    leID->setDigits(CANID::digits(CANID::Standard));
    cmbDLC->setCurrentIndex(DefaultDlcIndex);
    // This is connected before an existing message is loaded, so setting the type runs
    // onTypeChanged. The field then gets that type's digit count before the identifier is written.
    connect(cmbType, &QComboBox::currentIndexChanged, this, &CANMessageWidget::onTypeChanged);
    if (!existing) {
        leID->setValue(0);
        return;
    }
    cmbType->setCurrentIndex(existing->id().type());
    leID->setValue(existing->id().id());
    // A code the list does not offer (an FD length on a bus that is no longer FD) shows
    // as the longest one it does; code 0 shows as no entry and stays 0.
    cmbDLC->setCurrentIndex(int(qMin(existing->dlc(), lastCode)) - 1);
    chkFD->setChecked(fdAllowed && existing->fd());
    // A cycle at or past Forward is not in the list, so the box keeps its current entry.
    if (existing->cycle() < CycleTable::Forward)
        cmbCycleTime->setCurrentIndex(int(existing->cycle()));
}

void CANMessageWidget::onTypeChanged(int type)
{
    leID->setDigits(CANID::digits(type));
}

CANMessage CANMessageWidget::message() const
{
    // qMax turns an index of -1 (no entry) into cycle 0.
    return CANMessage(CANID(leID->value(), cmbType->currentIndex()), quint32(cmbDLC->currentIndex() + 1),
        quint32(qMax(0, cmbCycleTime->currentIndex())), m_fdAllowed && chkFD->isChecked());
}

void CANMessageWidget::accept()
{
    // The identifier must stay below the limit for its type; on failure the dialog stays open for
    // correction.
    if (leID->value() >= CANID::limit(cmbType->currentIndex())) {
        inform(QStringLiteral("Error"), QStringLiteral("Invalid message ID."));
        return;
    }
    QDialog::accept();
}

} // namespace vx
