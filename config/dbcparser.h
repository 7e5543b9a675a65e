#pragma once

#include "config/dbcmessage.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringView>

#include <functional>

namespace vx {

// Reads the messages and signals of a DBC file. Three kinds of line are read, each by one
// regular expression (case-insensitive), tried in this order; everything else is ignored:
//
//   message    BO_ <raw id> <name> ... <size in bytes>
//   signal     one blank, SG_ <name> : <start>|<length>@<0|1><+|-> (<factor>,<offset>) ...
//   attribute  BA_ "VFrameFormat" BO_ <raw id> <format>   (14 and 15 mean CAN FD)
//
// A signal belongs to the message read last before it. A message whose size has no DLC
// code makes no entry, and its signals are dropped; so are the signals after a "BO_" line
// that the message pattern does not accept (rather than landing in the message before).
// A later message with the same key replaces the earlier one.
class DBCParser
{
public:
    static constexpr int ProgressIntervalMs = 74;
    // Called when more than the interval has passed since the last call (or the start),
    // with the message and signal lines read so far; false stops the parse as cancelled.
    using Progress = std::function<bool(int messageLines, int signalLines)>;

    void setProgress(Progress progress, int intervalMs = ProgressIntervalMs);

    // Parses the text (UTF-8); false when cancelled. Each call starts afresh.
    bool parse(const QByteArray &text);
    // Reads the file and parses it; false with error() when it cannot be read or when
    // cancelled (then error() is empty).
    bool parseFile(const QString &path);

    const DBCMessageTable &messages() const { return m_messages; }
    DBCMessageTable takeMessages() { return std::exchange(m_messages, {}); }
    bool isCancelled() const { return m_cancelled; }
    const QString &error() const { return m_error; }

    // "BO_" lines the message pattern accepted (with or without an entry).
    int messageLines() const { return m_messageLines; }
    // Signal lines attached to an entry.
    int signalLines() const { return m_signalLines; }
    // "SG_" lines left out: not accepted by the signal pattern, or without an entry.
    int skippedSignalLines() const { return m_skippedSignalLines; }

private:
    void reset();
    void readLine(QStringView line);
    void readMessage(QStringView raw, QStringView name, QStringView size);
    bool readSignal(QStringView line);
    void readAttribute(QStringView raw, QStringView format);

    Progress m_progress;
    int m_intervalMs = ProgressIntervalMs;
    DBCMessageTable m_messages;
    // Keys named CAN FD by a frame format attribute.
    QSet<quint32> m_fdKeys;
    // The entry that signal lines go to; end() when there is none.
    DBCMessageTable::iterator m_current = m_messages.end();
    bool m_cancelled = false;
    QString m_error;
    int m_messageLines = 0;
    int m_signalLines = 0;
    int m_skippedSignalLines = 0;
};

} // namespace vx
