#pragma once

#include <QString>

// The one seam through which the program asks the user something or shows an outcome.
// The GUI installs a message-box prompter; tests install a scripted one; without any,
// every question takes its default answer and nothing is shown.
namespace vx {

// Same values as QMessageBox::StandardButton, so the GUI can pass them straight through.
enum PromptButton : int {
    NoButton = 0x00000000,
    Ok = 0x00000400,
    Yes = 0x00004000,
    No = 0x00010000,
    Cancel = 0x00400000,
};

enum class PromptIcon { NoIcon, Information, Warning, Critical, Question };

struct Prompt {
    QString title;
    QString text;
    int buttons = Ok;
    PromptIcon icon = PromptIcon::Information;
    int defaultButton = NoButton;
};

class Prompter
{
public:
    virtual ~Prompter() = default;
    virtual int ask(const Prompt &prompt) = 0;
};

// Installs p (not owned) and returns the one it replaces.
Prompter *setPrompter(Prompter *p);

// Shows the prompt and returns the button chosen.
int ask(const Prompt &prompt);
int inform(const QString &title, const QString &text);
bool confirm(const QString &title, const QString &text);

} // namespace vx
