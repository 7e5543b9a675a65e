#pragma once

#include <QByteArray>
#include <QDialog>
#include <QSharedPointer>

class QLabel;
class QProgressBar;

namespace vx {

class IActivity;
class TCPClient;

namespace act {
class ConfigActItf;
class RetrieveConfig;
class SendConfig;
} // namespace act

// "Load Configuration": the transfer dialog of a configuration send or retrieval. It owns
// its activity (the main window registers it with the connection before showing the
// dialog), starts it the first time it is shown, follows its progress and closes itself
// as accepted when it completes. After an error or a time-out it stays open with the text
// until the user closes it; closing (Cancel, Escape, the window's close button) is refused
// while the transfer runs, except through Cancel, which stops it. Only a completed
// transfer is accepted: any other end counts as cancelled.
class ConfigLoadWidget : public QDialog
{
    Q_OBJECT
public:
    enum class Mode { Send, Retrieve };

    // Send mode: block 1 the configuration file text (may be empty), block 2 the image.
    ConfigLoadWidget(const QByteArray &userConfig, const QByteArray &deviceConfig, TCPClient *connection,
        QWidget *parent = nullptr, int timeoutMs = 5000);
    // Retrieve mode.
    explicit ConfigLoadWidget(TCPClient *connection, QWidget *parent = nullptr, int timeoutMs = 5000);
    ~ConfigLoadWidget() override;

    Mode mode() const { return m_mode; }
    QSharedPointer<IActivity> activity() const { return m_activity; }

    bool isDone() const { return m_done; }
    bool isCancelled() const { return m_cancelled; }
    bool isCompleted() const { return m_completed; }
    QString errorText() const { return m_error; }

    // What a retrieval fetched; 0, 0 and empty in send mode.
    quint32 crc() const;
    quint32 retrievedSize() const;
    QByteArray buffer() const;

public slots:
    // Cancel, Escape and an allowed close all end here: the transfer is stopped.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void build();
    void connectActivity();
    void onProgress(int value, const QString &text);
    void onCompleted();
    void onError(const QString &message);
    void onTimedOut();
    int sendMaximum() const;

    Mode m_mode;
    QSharedPointer<IActivity> m_activity;
    act::ConfigActItf *m_transfer = nullptr;
    act::SendConfig *m_send = nullptr;
    act::RetrieveConfig *m_retrieve = nullptr;
    QLabel *_txtStatus = nullptr;
    QProgressBar *_progress = nullptr;
    bool m_started = false;
    bool m_done = false;
    bool m_cancelled = false;
    bool m_completed = false;
    QString m_error;
};

} // namespace vx
