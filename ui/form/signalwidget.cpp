/*
 * Builds one form whose visible rows depend on the mode. With a source signal, the length comes
 * from the source and is fixed, mask and name are hidden, and shifts stop at ReceiveModeMaxShift;
 * without one, every field shows and the length combo offers the sizes that fit the message.
 * Changing the length resets the offset range, shift range, mask width and mask, and a mask edit
 * recomputes the shift, so the order of calls matters when an existing signal's values are loaded.
 * signalLayout and name read the fields back for the caller.
 */
#include "ui/form/signalwidget.h"

#include "app/prompt.h"
#include "ui/form/hexedit.h"
#include "ui/form/selectsignalwidget.h"
#include "ui/modal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace vx {

namespace {
constexpr int ReceiveModeMaxShift = 7;

quint32 allOnes(quint32 length)
{
    // Mask with length bytes all set: 1 gives 0xFF and 3 gives 0xFFFFFF. Lengths of 4 or more
    // return the full word directly, because shifting a 32-bit 1 by 32 is undefined.
    return length >= 4 ? 0xFFFFFFFFu : (1u << (8 * length)) - 1;
}
} // namespace

SignalWidget::SignalWidget(const CANMessage &message, const QSharedPointer<RXSignal> &source,
    const Signal *existing, const QList<QSharedPointer<RXSignal>> &choices, QWidget *parent)
    : QDialog(parent)
    , m_message(message)
    , m_source(source)
    , m_choices(choices)
    , m_receiveMode(!source.isNull())
    , m_form(new QFormLayout)
    , m_signalRow(new QWidget(this))
    , m_signalText(new QLabel(m_signalRow))
    , btnSelect(new QPushButton(QStringLiteral("Select..."), m_signalRow))
    , sbOffset(new QSpinBox(this))
    , cmbLength(new QComboBox(this))
    , leMask(new HexEdit(this))
    , sbShift(new QSpinBox(this))
    , chkSwap(new QCheckBox(this))
    , leName(new QLineEdit(this))
{
    setObjectName(QStringLiteral("SignalWidget"));
    setWindowTitle(QStringLiteral("Signal"));
    setMinimumWidth(320);
    m_signalText->setObjectName(QStringLiteral("lblSignal"));
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    sbOffset->setObjectName(QStringLiteral("sbOffset"));
    cmbLength->setObjectName(QStringLiteral("cmbLength"));
    leMask->setObjectName(QStringLiteral("leMask"));
    sbShift->setObjectName(QStringLiteral("sbShift"));
    chkSwap->setObjectName(QStringLiteral("chkSwap"));
    leName->setObjectName(QStringLiteral("leName"));
    cmbLength->setAccessibleName(QStringLiteral("Length"));

    auto *signalRowLayout = new QHBoxLayout(m_signalRow);
    signalRowLayout->setContentsMargins(0, 0, 0, 0);
    signalRowLayout->addWidget(m_signalText, 1);
    signalRowLayout->addWidget(btnSelect);
    m_form->addRow(QStringLiteral("Signal:"), m_signalRow);
    m_form->addRow(QStringLiteral("Offset:"), sbOffset);
    m_form->addRow(QStringLiteral("Length:"), cmbLength);
    m_form->addRow(QStringLiteral("Mask:"), leMask);
    m_form->addRow(QStringLiteral("Shift:"), sbShift);
    m_form->addRow(QStringLiteral("Swap:"), chkSwap);
    m_form->addRow(QStringLiteral("Name:"), leName);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(m_form);
    layout->addWidget(buttons);

    m_form->setRowVisible(m_signalRow, m_receiveMode);
    m_form->setRowVisible(leMask, !m_receiveMode);
    m_form->setRowVisible(leName, !m_receiveMode);
    cmbLength->setEnabled(!m_receiveMode);
    connect(cmbLength, &QComboBox::currentIndexChanged, this, &SignalWidget::onLengthChanged);
    connect(leMask, &QLineEdit::textChanged, this, &SignalWidget::onMaskChanged);
    connect(btnSelect, &QPushButton::clicked, this, &SignalWidget::selectSource);

    // Offset first: a hidden "Select..." ahead of it would hand the focus to OK.
    const QList<QWidget *> order { sbOffset, cmbLength, leMask, sbShift, chkSwap, leName, btnSelect };
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
    sbOffset->setFocus();

    if (m_receiveMode) {
        showSource();
    } else {
        // A new signal edited without a source starts at one byte.
        const quint32 length = existing ? existing->length() : 1;
        fillLengths(length);
        selectLength(length);
    }
    if (!existing)
        return;
    // Set after the length so that onLengthChanged's all-ones mask does not overwrite the stored
    // mask; the shift comes after the mask so the stored value wins over any shift derived from
    // the mask.
    leMask->setValue(existing->mask());
    // Clamped to the spin box's maximum before the int cast: a stored shift of 40 with maximum 7
    // shows 7.
    sbShift->setValue(int(qMin<quint32>(existing->shift(), quint32(sbShift->maximum()))));
    sbOffset->setValue(int(qMin<quint32>(existing->offset(), quint32(sbOffset->maximum()))));
    chkSwap->setChecked(existing->swap());
    leName->setText(existing->name());
}

// The lengths that fit the message, and the one a signal already has even when the
// message has since become too short for it (so that editing never changes it silently).
void SignalWidget::fillLengths(quint32 required)
{
    // A 3-byte payload offers 1 and 2; a signal of length 4 in that message adds 4, giving 1, 2,
    // 4. Other required values, such as 0 or 3, are never added.
    const quint32 bytes = m_message.payloadLength();
    QList<quint32> lengths { 1 };
    if (bytes > 1)
        lengths.append(2);
    if (bytes > 3)
        lengths.append(4);
    if ((required == 2 || required == 4) && !lengths.contains(required))
        lengths.append(required);
    // Blocked so rebuilding the items does not run onLengthChanged for each intermediate index;
    // selectLength runs it once.
    const QSignalBlocker blocker(cmbLength);
    cmbLength->clear();
    for (quint32 length : std::as_const(lengths))
        cmbLength->addItem(QString::number(length), length);
}

void SignalWidget::selectLength(quint32 length)
{
    {
        const QSignalBlocker blocker(cmbLength);
        cmbLength->setCurrentIndex(cmbLength->findData(length));
    }
    // Called explicitly, because a blocked change, or setting the index the combo already has,
    // emits nothing.
    onLengthChanged();
}

quint32 SignalWidget::currentLength() const
{
    // 0 when no item matches, as for a source of length 0 or 3 in receive signal mode.
    return cmbLength->currentIndex() < 0 ? 0 : cmbLength->currentData().toUInt();
}

void SignalWidget::onLengthChanged()
{
    const quint32 length = currentLength();
    const int bytes = int(m_message.payloadLength());
    // An 8-byte message with length 4 allows offsets 0 to 4; a length longer than the message
    // allows only 0.
    sbOffset->setMaximum(qMax(0, bytes - int(length)));
    // Receive signal mode, or no length, caps the shift at 7; otherwise the shift spans the
    // value's bits, e.g. 15 for length 2.
    sbShift->setMaximum(m_receiveMode || length == 0 ? ReceiveModeMaxShift : int(8 * length) - 1);
    leMask->setDigits(2 * int(qMax<quint32>(length, 1)));
    // Any length change resets the mask to all ones for the new width, with length 0 treated as
    // one byte.
    leMask->setValue(allOnes(qMax<quint32>(length, 1)));
    m_form->setRowVisible(chkSwap, length == 2 || length == 4);
}

void SignalWidget::onMaskChanged()
{
    // Trailing zero bits (32 for 0); the spin box keeps it within its maximum.
    sbShift->setValue(int(qCountTrailingZeroBits(leMask->value())));
}

void SignalWidget::showSource()
{
    const quint32 length = m_source ? m_source->length() : 0;
    // The warning does not stop setup: the combo then ends with no selection, and onLengthChanged
    // treats the length as 0.
    if (length == 0) {
        ask(Prompt { QStringLiteral("Invalid signal"),
            QStringLiteral("A receive signal with no length was passed. This should never happen."), Ok,
            PromptIcon::Warning, Ok });
    }
    if (m_source) {
        m_signalText->setText(
            QStringLiteral("%1 [%2 %3 bits]")
                .arg(m_source->name(), m_source->text(3), QString::number(m_source->bitCount())));
    }
    fillLengths(length);
    selectLength(length);
}

void SignalWidget::selectSource()
{
    SelectSignalWidget chooser(m_choices, this);
    if (execModal(&chooser) != QDialog::Accepted)
        return;
    const QSharedPointer<RXSignal> chosen = chooser.selectedSignal();
    if (!chosen)
        return;
    // The same check as adding a transmit signal: the frame must hold the value.
    if (m_message.payloadLength() < chosen->length()) {
        inform(QStringLiteral("Error"),
            QStringLiteral("The selected signal cannot be sent by this message as the DLC is too short."));
        return;
    }
    // Only a source that fits the message replaces m_source; showSource then rebuilds the lengths
    // for it.
    m_source = chosen;
    showSource();
}

SignalLayout SignalWidget::signalLayout() const
{
    SignalLayout result;
    const quint32 length = currentLength();
    result.setLength(length);
    result.offset = quint32(sbOffset->value());
    result.mask = leMask->value();
    result.shift = quint32(sbShift->value());
    // A hidden swap box may still be checked, so swap is set only for the lengths that show it.
    result.swap = chkSwap->isChecked() && (length == 2 || length == 4);
    return result;
}

QString SignalWidget::name() const
{
    return leName->text();
}

} // namespace vx
