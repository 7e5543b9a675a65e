#pragma once

#include "app/prompt.h"

class QWidget;

namespace vx {

// Answers prompts with a modal QMessageBox over the given window.
class MessageBoxPrompter : public Prompter
{
public:
    explicit MessageBoxPrompter(QWidget *parent = nullptr)
        : m_parent(parent)
    {
    }
    void setParent(QWidget *parent) { m_parent = parent; }
    int ask(const Prompt &prompt) override;

private:
    QWidget *m_parent;
};

} // namespace vx
