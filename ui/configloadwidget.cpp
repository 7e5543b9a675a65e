/*
 * Runs one configuration send or retrieval inside a progress dialog. Each constructor creates its
 * activity and keeps typed pointers to it: m_send or m_retrieve, plus m_transfer for the start,
 * stop and timer calls both modes share. It then builds the widgets and wires the activity's
 * progress, completion, error and time-out signals. The transfer starts the first time the dialog
 * is shown. Every handler checks m_done, so only the first ending (completion, error, time-out or
 * Cancel) stops the transfer and records the outcome.
 */
#include "ui/configloadwidget.h"

#include "ops/retrieveconfig.h"
#include "ops/sendconfig.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>

namespace vx {

namespace {
// A progress bar counts in int.
int barValue(quint64 value)
{
    // Clamps to the int range so a large size cannot wrap to a negative bar value; for example
    // 3,000,000,000 becomes 2,147,483,647.
    return int(std::min<quint64>(value, quint64(std::numeric_limits<int>::max())));
}
} // namespace

ConfigLoadWidget::ConfigLoadWidget(const QByteArray &userConfig, const QByteArray &deviceConfig,
    TCPClient *connection, QWidget *parent, int timeoutMs)
    : QDialog(parent)
    , m_mode(Mode::Send)
{
    // m_activity owns the activity through a shared pointer; m_send and m_transfer are plain
    // pointers to the same object and live as long as the dialog holds it.
    auto send = makeActivity<act::SendConfig>(userConfig, deviceConfig, connection, timeoutMs);
    m_send = send.data();
    m_transfer = m_send;
    m_activity = send;
    build();
    // Set after build() because the bar exists only then; it starts at both padded blocks
    // together.
    _progress->setMaximum(sendMaximum());
    connectActivity();
}

ConfigLoadWidget::ConfigLoadWidget(TCPClient *connection, QWidget *parent, int timeoutMs)
    : QDialog(parent)
    , m_mode(Mode::Retrieve)
{
    auto retrieve = makeActivity<act::RetrieveConfig>(connection, timeoutMs);
    m_retrieve = retrieve.data();
    m_transfer = m_retrieve;
    m_activity = retrieve;
    build();
    // The bar counts to 100 until the activity reports totalSize; the lambda then sets the maximum
    // to that size, clamped.
    _progress->setMaximum(100);
    connect(m_retrieve, &act::RetrieveConfig::totalSize, this,
        [this](uint32_t total) { _progress->setMaximum(barValue(total)); });
    connectActivity();
}

// Only a transfer that started and has not ended is stopped, so stop() is never called twice or
// before start().
ConfigLoadWidget::~ConfigLoadWidget()
{
    // A dialog that goes away with its transfer still running ends it on the device.
    if (m_started && !m_done)
        m_transfer->stop();
}

void ConfigLoadWidget::build()
{
    setObjectName(QStringLiteral("ConfigLoadWidget"));
    setWindowTitle(QStringLiteral("Load Configuration"));
    resize(600, 101);
    _txtStatus = new QLabel(QStringLiteral("Click Start to begin."), this);
    _txtStatus->setObjectName(QStringLiteral("_txtStatus"));
    _progress = new QProgressBar(this);
    _progress->setObjectName(QStringLiteral("_progress"));
    _progress->setAccessibleName(QStringLiteral("Transfer progress"));
    _progress->setTextVisible(true);
    _progress->setAlignment(Qt::AlignCenter);
    _progress->setValue(0);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("_pbCancel"));
    // Not auto-default, so Return does not press Cancel even when it has focus.
    cancel->setAutoDefault(false);
    // Cancel goes through the overridden reject(), which stops a running transfer.
    connect(cancel, &QPushButton::clicked, this, &ConfigLoadWidget::reject);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(6);
    layout->setContentsMargins(11, 11, 11, 11);
    layout->addWidget(_txtStatus);
    layout->addWidget(_progress);
    layout->addLayout(row);
}

void ConfigLoadWidget::connectActivity()
{
    IActivity *activity = m_activity.data();
    connect(activity, &IActivity::progress, this, &ConfigLoadWidget::onProgress);
    connect(activity, &IActivity::completed, this, &ConfigLoadWidget::onCompleted);
    connect(activity, &IActivity::error, this, &ConfigLoadWidget::onError);
    connect(activity, &IActivity::timedOut, this, &ConfigLoadWidget::onTimedOut);
}

int ConfigLoadWidget::sendMaximum() const
{
    // Summed in 64 bits so two large blocks cannot overflow before barValue clamps them.
    const quint64 total = quint64(m_send->userPaddedSize()) + m_send->devicePaddedSize();
    return barValue(total);
}

quint32 ConfigLoadWidget::crc() const
{
    // m_retrieve is null in send mode, hence 0 here and an empty buffer below.
    return m_retrieve ? m_retrieve->crc() : 0;
}

quint32 ConfigLoadWidget::retrievedSize() const
{
    return m_retrieve ? m_retrieve->size() : 0;
}

QByteArray ConfigLoadWidget::buffer() const
{
    return m_retrieve ? m_retrieve->buffer() : QByteArray();
}

void ConfigLoadWidget::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Shown again (after being hidden, or minimised and restored): the transfer goes on.
    if (m_started)
        return;
    // m_started also tells the destructor that a transfer may need stopping.
    m_started = true;
    _txtStatus->setText(QStringLiteral("Preparing..."));
    m_transfer->start();
}

void ConfigLoadWidget::onProgress(int value, const QString &text)
{
    // Progress that arrives after an ending is ignored, so the final text and bar stay.
    if (m_done)
        return;
    if (!text.isEmpty())
        _txtStatus->setText(text);
    // Each progress report restarts the transfer's timer.
    m_transfer->restartTimer();
    if (m_send) {
        // While the send is preparing the bar counts against the device maximum, afterwards
        // against both padded blocks, so the maximum can change between reports.
        const int maximum = m_send->preparing() ? barValue(m_send->deviceMaximum()) : sendMaximum();
        _progress->setMaximum(maximum);
    }
    // QProgressBar ignores values above its maximum; capping shows a full bar instead.
    _progress->setValue(std::min(value, _progress->maximum()));
}

void ConfigLoadWidget::onCompleted()
{
    if (m_done)
        return;
    _txtStatus->setText(QStringLiteral("Finished"));
    m_transfer->stop();
    m_done = true;
    // m_completed tells a completed transfer apart from an error or time-out, which also set
    // m_done.
    m_completed = true;
    accept();
}

void ConfigLoadWidget::onError(const QString &message)
{
    if (m_done)
        return;
    // The dialog stays open with the message; m_done now lets a close through.
    m_error = message;
    _txtStatus->setText(message);
    m_transfer->stop();
    m_done = true;
}

void ConfigLoadWidget::onTimedOut()
{
    if (m_done)
        return;
    // Like an error: the text stays and the dialog can now be closed.
    _txtStatus->setText(QStringLiteral("Device unresponsive."));
    m_transfer->stop();
    m_done = true;
}

void ConfigLoadWidget::reject()
{
    // Set even after an error or time-out, so every end other than completion reads as cancelled.
    m_cancelled = true;
    if (!m_done) {
        m_done = true;
        m_transfer->stop();
    }
    QDialog::reject();
}

void ConfigLoadWidget::closeEvent(QCloseEvent *event)
{
    // While the transfer runs the window's close button does nothing; once done, the base close
    // path ends in reject().
    if (!m_done) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace vx
