#pragma once

#include "config/dbcmessage.h"

#include <optional>

namespace vx {

// What the user picks for import in a DBC file: the selected flag of each message and the
// import flag of each signal, changed by the rules of the import dialog. The dialog's check
// boxes show these flags; the rules never need pixels, so tests drive them as tables.
class DBCSelection
{
public:
    explicit DBCSelection(DBCMessageTable messages = {});

    const DBCMessageTable &messages() const { return m_messages; }
    // The message whose signals the signals view shows (none at first).
    std::optional<quint32> current() const { return m_current; }
    const DBCMessage *currentMessage() const;
    // Ignored for a key that is not in the table.
    void setCurrent(quint32 key);

    // A message's check box: the message and every one of its signals take the state.
    void setMessageChecked(quint32 key, bool checked);
    // A signal's check box (index into the current message's signals): the signal takes the
    // state, and the current message is selected exactly when one of its signals is. Never
    // cascades back to the other signals.
    void setSignalChecked(int index, bool checked);
    // Select All / None under the messages: every message and every signal.
    void setAllMessages(bool checked);
    // Select All / None under the signals (keys A and N): the current message's signals and
    // the message itself.
    void setAllSignals(bool checked);

private:
    DBCMessageTable m_messages;
    std::optional<quint32> m_current;
};

} // namespace vx
