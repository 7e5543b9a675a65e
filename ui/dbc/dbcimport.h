#pragma once

#include "config/dbcparser.h"
#include "config/dbcselection.h"

#include <QDialog>
#include <QStringList>

class QComboBox;
class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QTreeView;

namespace vx {

class DeviceConfiguration;

// The "DBC Import" dialog: reads a DBC file (with a progress dialog that can cancel), lists
// its messages and the signals of the current one with check boxes, and adds what the user
// checked to the chosen bus. The selection rules live in DBCSelection; the check boxes show
// its flags. Nothing reaches the configuration before import().
class DBCImport : public QDialog
{
    Q_OBJECT
public:
    // Column of the messages view and of the signals view.
    enum MessageColumn { IdColumn, NameColumn, DlcColumn, FdColumn, MessageColumnCount };
    enum SignalColumn {
        ImportColumn,
        SignalNameColumn,
        StartColumn,
        LengthColumn,
        EndianColumn,
        SignedColumn,
        FactorColumn,
        OffsetColumn,
        MinColumn,
        MaxColumn,
        SignalColumnCount
    };

    // Parses the file while the progress dialog runs; an unreadable file leaves the lists
    // empty. progressIntervalMs: how often the progress dialog is updated (and Cancel seen).
    DBCImport(int busCount, const QString &path, QWidget *parent = nullptr,
        int progressIntervalMs = DBCParser::ProgressIntervalMs);

    bool isCancelled() const { return m_cancelled; }
    // The preselected bus; ignored when out of range.
    void setBus(int index);
    int bus() const;
    const DBCSelection &selection() const { return m_selection; }

    // Adds the selected messages to the bus; returns the problems (DBC import report).
    QStringList import(DeviceConfiguration &configuration, int bus) const;

public slots:
    void on__pbSelectAllMsg_pressed();
    void on__pbSelectNoneMsg_pressed();
    void on__pbSelectAllSig_pressed();
    void on__pbSelectNoneSig_pressed();
    void onChannelModelItemChanged(QStandardItem *item);
    void onMessageModelItemChanged(QStandardItem *item);
    void onMessageSelectionChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void parse(const QString &path, int progressIntervalMs);
    void buildLayout(int busCount);
    void fillMessages();
    void rebuildSignals();
    // Check boxes from the selection's flags, without counting as user changes.
    void showMessageChecks();
    void showSignalChecks();
    QStandardItem *messageItem(quint32 key) const;

    DBCSelection m_selection;
    bool m_cancelled = false;
    // Set while the views are written from the selection: their changes are not the user's.
    bool m_syncing = false;
    QTreeView *m_messages = nullptr;
    QTreeView *m_signals = nullptr;
    QStandardItemModel *m_messageModel = nullptr;
    QStandardItemModel *m_signalModel = nullptr;
    QComboBox *m_bus = nullptr;
};

} // namespace vx
