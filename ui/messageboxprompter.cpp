/*
 * Answers a Prompt with a modal QMessageBox over the stored window: the icon is mapped, and the
 * buttons and default button are cast straight to QMessageBox::StandardButton, so Prompt's button
 * values must match Qt's.
 */
#include "ui/messageboxprompter.h"

#include <QMessageBox>

namespace vx {

namespace {
QMessageBox::Icon toIcon(PromptIcon icon)
{
    switch (icon) {
    case PromptIcon::NoIcon:
        return QMessageBox::NoIcon;
    case PromptIcon::Information:
        return QMessageBox::Information;
    case PromptIcon::Warning:
        return QMessageBox::Warning;
    case PromptIcon::Critical:
        return QMessageBox::Critical;
    case PromptIcon::Question:
        return QMessageBox::Question;
    }
    // Reached only for a value outside the enumerators, which then gets no icon.
    return QMessageBox::NoIcon;
}
} // namespace

int MessageBoxPrompter::ask(const Prompt &prompt)
{
    QMessageBox box(toIcon(prompt.icon), prompt.title, prompt.text,
        QMessageBox::StandardButtons(prompt.buttons), m_parent);
    if (prompt.defaultButton != NoButton)
        box.setDefaultButton(QMessageBox::StandardButton(prompt.defaultButton));
    // exec returns the StandardButton value of the button pressed.
    return box.exec();
}

} // namespace vx
