#pragma once

#include "app/prompt.h"
#include "ui/modal.h"

#include <QDialog>
#include <QList>
#include <QRegularExpression>
#include <QStringList>

#include <functional>

namespace vx::test {

// Answers every message box, modal dialog and file dialog the GUI shows during a test, in the
// order the test scripted them. Anything unexpected or different from the script fails the
// running test and gets the safe answer (Cancel or No, Rejected, no file), so that a test
// never waits on a window. Installed for its lifetime; what is left unanswered when it goes
// away fails the test too.
class ModalScript : public Prompter, public ModalRunner
{
public:
    using DialogHandler = std::function<int(QDialog *)>;
    using BoxHandler = std::function<int()>;

    ModalScript();
    ~ModalScript() override;
    ModalScript(const ModalScript &) = delete;
    ModalScript &operator=(const ModalScript &) = delete;

    // A message box with exactly this title and text, answered with button. With buttons
    // given (not NoButton), the box must offer exactly those.
    ModalScript &box(const QString &title, const QString &text, int button = Ok, int buttons = NoButton);
    // The same box, answered by what handler returns; the handler runs while the box is open
    // (as the user could wait, and the program's event loop runs on meanwhile).
    ModalScript &box(const QString &title, const QString &text, BoxHandler handler, int buttons = NoButton);
    // A box whose text holds what only the run decides (a file name with the time in it):
    // the whole text must match pattern.
    ModalScript &boxMatching(
        const QString &title, const QRegularExpression &pattern, int button = Ok, int buttons = NoButton);
    ModalScript &boxMatching(
        const QString &title, const QRegularExpression &pattern, BoxHandler handler, int buttons = NoButton);
    // A modal dialog with this window title; handler checks and sets its widgets and returns
    // QDialog::Accepted or QDialog::Rejected. To run the dialog's own checks, the handler
    // presses its buttons (QTest::mouseClick) and returns dialog->result().
    ModalScript &dialog(const QString &title, DialogHandler handler);
    // The same for a dialog of class T (fails when the dialog is of another class).
    template <class T> ModalScript &dialog(const QString &title, std::function<int(T *)> handler)
    {
        return dialog(title, [handler](QDialog *d) {
            T *typed = qobject_cast<T *>(d);
            if (!typed)
                return int(QDialog::Rejected) | WrongClass;
            return handler(typed);
        });
    }
    // A file dialog of that kind and title, answered with path (empty: cancelled) and, when
    // given, the filter the user picked (which must be one of those offered).
    ModalScript &file(FileRequest::Kind kind, const QString &title, const QString &path,
        const QString &selectedFilter = QString());

    // How many scripted steps have not been asked yet.
    int pending() const { return int(m_steps.size()); }
    // One line per box, dialog or file dialog shown so far: "box: <title> | <text>",
    // "dialog: <title>", "file: <title>".
    const QStringList &seen() const { return m_seen; }
    // The last file request (its folder and filter).
    const FileRequest &lastFileRequest() const { return m_lastFile; }

    // Prompter and ModalRunner.
    int ask(const Prompt &prompt) override;
    int exec(QDialog *dialog) override;
    QString fileName(const FileRequest &request) override;

    static constexpr int WrongClass = 0x10000;

private:
    enum class Kind { Box, Dialog, File };
    struct Step {
        Kind kind;
        QString title;
        QString text;
        int answer = 0;
        int buttons = NoButton;
        DialogHandler handler;
        FileRequest::Kind fileKind = FileRequest::Open;
        BoxHandler boxHandler;
        QString selectedFilter;
        QRegularExpression pattern;
    };

    bool takeStep(Kind kind, const QString &title, Step &step);
    void fail(const QString &what);

    QList<Step> m_steps;
    QStringList m_seen;
    FileRequest m_lastFile;
    Prompter *m_previousPrompter;
    ModalRunner *m_previousRunner;
};

} // namespace vx::test
