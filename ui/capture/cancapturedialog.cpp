/*
 * Builds the capture window around a CANMessageListView and turns the selected captured frame into
 * a Receive or Forward request. The filter text goes straight to the view. Each selection change,
 * and each finished update batch, checks the selected frame again to enable or disable both
 * buttons. Callers wrap a burst of frame updates in beginUpdate and endUpdate, and the buttons are
 * refreshed at endUpdate once the rows have settled.
 */
#include "ui/capture/cancapturedialog.h"

#include "config/dlctable.h"
#include "ui/capture/canmessagelistview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vx {

CANCaptureDialog::CANCaptureDialog(QWidget *parent)
    : QDialog(parent)
    , m_view(new CANMessageListView(this))
    , m_filter(new QLineEdit(this))
    , m_receive(new QPushButton(QStringLiteral("Receive"), this))
    , m_forward(new QPushButton(QStringLiteral("Forward"), this))
{
    setWindowTitle(QStringLiteral("CAN Capture"));
    resize(737, 300);
    m_view->setObjectName(QStringLiteral("_view"));
    m_filter->setObjectName(QStringLiteral("_leFilter"));
    m_filter->setAccessibleName(QStringLiteral("Filter"));
    m_filter->setPlaceholderText(QStringLiteral("Filter by ID or bus"));
    m_filter->setToolTip(
        QStringLiteral("Shows the rows whose ID contains the text, or whose bus is the number"));
    m_filter->setClearButtonEnabled(true);
    m_receive->setObjectName(QStringLiteral("_pbReceive"));
    m_forward->setObjectName(QStringLiteral("_pbForward"));
    // Turning off auto-default keeps the Enter key from pressing either button.
    for (QPushButton *button : { m_receive, m_forward }) {
        button->setAutoDefault(false);
        button->setToolTip(QStringLiteral("Select a captured frame with data"));
    }
    auto *filterLabel = new QLabel(QStringLiteral("&Filter:"), this);
    filterLabel->setBuddy(m_filter);

    auto *row = new QHBoxLayout;
    row->addWidget(filterLabel);
    row->addWidget(m_filter);
    row->addStretch();
    row->addWidget(m_receive);
    row->addWidget(m_forward);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_view, 1);
    layout->addLayout(row);

    connect(m_filter, &QLineEdit::textChanged, m_view, &CANMessageListView::setFilterText);
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &CANCaptureDialog::updateButtons);
    connect(m_receive, &QPushButton::clicked, this, [this] { request(false); });
    connect(m_forward, &QPushButton::clicked, this, [this] { request(true); });
    // No row is selected yet, so this leaves both buttons disabled.
    updateButtons();
}

void CANCaptureDialog::beginUpdate()
{
    m_view->beginUpdate();
}

void CANCaptureDialog::endUpdate()
{
    m_view->endUpdate();
    // During the batch the selected row's latest frame, and with it its DLC code, may have
    // changed, so the buttons are checked again.
    updateButtons();
}

bool CANCaptureDialog::selectedFrame(CANFrameRecord &record) const
{
    return m_view->selected(record);
}

CANMessage CANCaptureDialog::messageFor(const CANFrameRecord &record)
{
    // For example, an extended record 0x18FEF100 gives CANID(0x18FEF100, Extended); the DLC code
    // and the FD flag are copied as they are.
    const CANID id(record.identifier(), record.isExtended() ? CANID::Extended : CANID::Standard);
    return CANMessage(id, record.dlc(), 0, record.isFD());
}

bool CANCaptureDialog::canBecomeMessage(const CANFrameRecord &record)
{
    // A DLC code of 0 is refused, and so is one at or past DLCTable::CodeCount.
    return record.dlc() >= 1 && record.dlc() < DLCTable::CodeCount;
}

void CANCaptureDialog::updateButtons()
{
    CANFrameRecord record;
    const bool usable = selectedFrame(record) && canBecomeMessage(record);
    m_receive->setEnabled(usable);
    m_forward->setEnabled(usable);
}

void CANCaptureDialog::request(bool forward)
{
    CANFrameRecord record;
    // This repeats the rule that enables the buttons, so a click can never emit a frame that
    // cannot become a message.
    if (!selectedFrame(record) || !canBecomeMessage(record))
        return;
    if (forward)
        emit forwardRequested(record, record.bus());
    else
        emit receiveRequested(record, record.bus());
}

} // namespace vx
