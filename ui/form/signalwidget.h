#pragma once

#include "config/canmessage.h"
#include "config/rxsignal.h"
#include "config/signallayout.h"

#include <QDialog>
#include <QList>
#include <QSharedPointer>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace vx {

class HexEdit;

// The "Signal" editor for one message, in four uses: a new or an existing receive signal
// (name, offset, length, mask, shift, swap), or a new or an existing transmit signal
// placed from a chosen receive signal ("receive signal mode": the source's length, no
// mask and no name, shifts up to 7, "Select..." picks another source).
class SignalWidget : public QDialog
{
    Q_OBJECT
public:
    // source non-null: receive signal mode. existing: the signal whose values to show.
    // choices: the receive signals "Select..." offers.
    SignalWidget(const CANMessage &message, const QSharedPointer<RXSignal> &source, const Signal *existing,
        const QList<QSharedPointer<RXSignal>> &choices, QWidget *parent = nullptr);

    bool receiveSignalMode() const { return m_receiveMode; }
    // The edited values; swap only for lengths 2 and 4.
    SignalLayout signalLayout() const;
    QString name() const;
    // The chosen receive signal (receive signal mode).
    const QSharedPointer<RXSignal> &source() const { return m_source; }

private:
    void fillLengths(quint32 required);
    void selectLength(quint32 length);
    void onLengthChanged();
    void onMaskChanged();
    void showSource();
    void selectSource();
    quint32 currentLength() const;

    CANMessage m_message;
    QSharedPointer<RXSignal> m_source;
    QList<QSharedPointer<RXSignal>> m_choices;
    bool m_receiveMode;
    QFormLayout *m_form;
    QWidget *m_signalRow;
    QLabel *m_signalText;
    QPushButton *btnSelect;
    QSpinBox *sbOffset;
    QComboBox *cmbLength;
    HexEdit *leMask;
    QSpinBox *sbShift;
    QCheckBox *chkSwap;
    QLineEdit *leName;
};

} // namespace vx
