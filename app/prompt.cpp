/*
 * Holds the installed prompter in an atomic pointer and forwards each question to it. With none
 * installed, ask returns the prompt's default button.
 */
#include "app/prompt.h"

#include <atomic>

namespace vx {

namespace {
std::atomic<Prompter *> currentPrompter { nullptr };
}

Prompter *setPrompter(Prompter *p)
{
    return currentPrompter.exchange(p);
}

int ask(const Prompt &prompt)
{
    if (Prompter *p = currentPrompter.load())
        return p->ask(prompt);
    return prompt.defaultButton;
}

int inform(const QString &title, const QString &text)
{
    return ask(Prompt { title, text, Ok, PromptIcon::Information, Ok });
}

bool confirm(const QString &title, const QString &text)
{
    // Without a prompter this returns false.
    return ask(Prompt { title, text, Yes | No, PromptIcon::Question, No }) == Yes;
}

} // namespace vx
