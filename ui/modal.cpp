/*
 * Sends every modal dialog and file dialog through one replaceable ModalRunner pointer.
 * RealDialogs runs the Qt dialogs, and setModalRunner swaps in another runner. execModal,
 * openFileName and saveFileName pack their arguments as a FileRequest for whichever runner is
 * current.
 */
#include "ui/modal.h"

#include <QDialog>
#include <QFileDialog>

namespace vx {

namespace {

class RealDialogs : public ModalRunner
{
public:
    int exec(QDialog *dialog) override { return dialog->exec(); }
    QString fileName(const FileRequest &request) override
    {
        if (request.kind == FileRequest::Save)
            return QFileDialog::getSaveFileName(
                request.parent, request.title, request.directory, request.filter, request.selectedFilter);
        return QFileDialog::getOpenFileName(request.parent, request.title, request.directory, request.filter);
    }
};

RealDialogs realDialogs;
// Never null: setModalRunner maps null back to realDialogs.
ModalRunner *currentRunner = &realDialogs;

} // namespace

ModalRunner *setModalRunner(ModalRunner *runner)
{
    ModalRunner *previous = currentRunner;
    currentRunner = runner ? runner : &realDialogs;
    // The built-in runner is reported as null, so passing the returned value back to
    // setModalRunner restores whatever was installed before.
    return previous == &realDialogs ? nullptr : previous;
}

int execModal(QDialog *dialog)
{
    return currentRunner->exec(dialog);
}

QString openFileName(QWidget *parent, const QString &title, const QString &directory, const QString &filter)
{
    return currentRunner->fileName(
        FileRequest { FileRequest::Open, parent, title, directory, filter, nullptr });
}

QString saveFileName(QWidget *parent, const QString &title, const QString &proposed, const QString &filter,
    QString *selectedFilter)
{
    return currentRunner->fileName(
        FileRequest { FileRequest::Save, parent, title, proposed, filter, selectedFilter });
}

} // namespace vx
