#pragma once

#include <QString>

class QDialog;
class QWidget;

namespace vx {

// The one seam through which the GUI runs anything modal apart from message boxes (those go
// through vx::ask): modal dialogs and file dialogs. The program runs them for real; tests
// install a scripted runner that receives each dialog as built, checks its title and
// widgets, sets them and answers, so that no test ever waits on a window.

struct FileRequest {
    enum Kind { Open, Save };
    Kind kind = Open;
    QWidget *parent = nullptr;
    QString title;
    QString directory; // starting folder, or the proposed file for Save
    QString filter;
    // Where the runner puts the filter the user picked (null: not wanted).
    QString *selectedFilter = nullptr;
};

class ModalRunner
{
public:
    virtual ~ModalRunner() = default;
    // Runs the dialog modally and returns its result (QDialog::Accepted or Rejected).
    virtual int exec(QDialog *dialog) = 0;
    // The chosen file's path, or an empty string when the user cancelled.
    virtual QString fileName(const FileRequest &request) = 0;
};

// Installs runner (not owned; null restores the real dialogs) and returns the one replaced.
ModalRunner *setModalRunner(ModalRunner *runner);

int execModal(QDialog *dialog);
QString openFileName(QWidget *parent, const QString &title, const QString &directory, const QString &filter);
// With several filters (separated by ";;"), selectedFilter gets the one the user picked.
QString saveFileName(QWidget *parent, const QString &title, const QString &proposed, const QString &filter,
    QString *selectedFilter = nullptr);

} // namespace vx
