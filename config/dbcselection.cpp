/*
 * Holds a DBC message table and changes each message's selected flag and each signal's import flag
 * as check boxes are toggled. A current key, accepted only when it is present in the table, picks
 * the message that signal-level calls act on. With no current key, those calls do nothing.
 */
#include "config/dbcselection.h"

#include <algorithm>

namespace vx {

namespace {

void setMessage(DBCMessage &message, bool checked)
{
    message.selected = checked;
    for (DBCSignal &signal : message.signalList)
        signal.import = checked;
}

} // namespace

DBCSelection::DBCSelection(DBCMessageTable messages)
    : m_messages(std::move(messages))
{
}

const DBCMessage *DBCSelection::currentMessage() const
{
    if (!m_current)
        return nullptr;
    const auto entry = m_messages.constFind(*m_current);
    return entry == m_messages.cend() ? nullptr : &entry.value();
}

void DBCSelection::setCurrent(quint32 key)
{
    if (m_messages.contains(key))
        m_current = key;
}

void DBCSelection::setMessageChecked(quint32 key, bool checked)
{
    const auto entry = m_messages.find(key);
    if (entry != m_messages.end())
        setMessage(entry.value(), checked);
}

void DBCSelection::setSignalChecked(int index, bool checked)
{
    if (!m_current)
        return;
    // The key was checked by setCurrent, and nothing here removes entries, so operator[] finds the
    // entry and creates none.
    DBCMessage &message = m_messages[*m_current];
    if (index < 0 || index >= message.signalList.size())
        return;
    message.signalList[index].import = checked;
    // Worked out again from every signal, so unchecking the last checked signal deselects the
    // message and checking any one selects it.
    message.selected = std::any_of(message.signalList.cbegin(), message.signalList.cend(),
        [](const DBCSignal &signal) { return signal.import; });
}

void DBCSelection::setAllMessages(bool checked)
{
    for (DBCMessage &message : m_messages)
        setMessage(message, checked);
}

void DBCSelection::setAllSignals(bool checked)
{
    if (m_current)
        setMessage(m_messages[*m_current], checked);
}

} // namespace vx
