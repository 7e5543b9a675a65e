/*
 * Answers the GUI's modal prompts from a scripted queue of expected steps. The constructor
 * installs this object as both prompter and modal runner, and the destructor reinstalls whatever
 * was there before. Each of ask, exec and fileName first logs what was shown in m_seen. It then
 * pops the front step through takeStep, which checks kind and title, and applies checks specific
 * to that kind. Steps are consumed strictly in order, so a script must list them in the order the
 * GUI raises them. Any mismatch fails the running test and returns a refusing answer instead of
 * leaving a window open.
 */
#include "support/gui/modalscript.h"

#include <QTest>

namespace vx::test {

namespace {

// The table order follows Kind's order Box, Dialog, File, so Kind::File (2) prints as "file
// dialog".
QString kindName(int kind)
{
    static const char *const names[] = { "box", "dialog", "file dialog" };
    return QString::fromLatin1(names[kind]);
}

} // namespace

// The values returned when this object is installed are kept so the destructor can put them back.
ModalScript::ModalScript()
    : m_previousPrompter(setPrompter(this))
    , m_previousRunner(setModalRunner(this))
{
}

ModalScript::~ModalScript()
{
    setPrompter(m_previousPrompter);
    setModalRunner(m_previousRunner);
    // Left-over steps are reported only if the test has not already failed, so a first failure is
    // not followed by a second, derived message.
    if (!m_steps.isEmpty() && !QTest::currentTestFailed())
        fail(QStringLiteral("%1 scripted step(s) never asked, the first a %2 \"%3\"")
                 .arg(m_steps.size())
                 .arg(kindName(int(m_steps.first().kind)), m_steps.first().title));
}

ModalScript &ModalScript::box(const QString &title, const QString &text, int button, int buttons)
{
    // Buttons left at NoButton means ask does not check the offered buttons; the empty pattern
    // means the text is compared exactly.
    m_steps.append(Step { Kind::Box, title, text, button, buttons, {}, FileRequest::Open, {}, {}, {} });
    return *this;
}

ModalScript &ModalScript::box(const QString &title, const QString &text, BoxHandler handler, int buttons)
{
    // The answer stays NoButton because ask returns the handler's result whenever a handler is
    // set.
    Step step { Kind::Box, title, text, NoButton, buttons, {}, FileRequest::Open, std::move(handler), {},
        {} };
    m_steps.append(step);
    return *this;
}

ModalScript &ModalScript::boxMatching(
    const QString &title, const QRegularExpression &pattern, int button, int buttons)
{
    // The text stays empty because ask matches the pattern instead whenever the pattern string is
    // non-empty.
    m_steps.append(Step { Kind::Box, title, {}, button, buttons, {}, FileRequest::Open, {}, {}, pattern });
    return *this;
}

ModalScript &ModalScript::boxMatching(
    const QString &title, const QRegularExpression &pattern, BoxHandler handler, int buttons)
{
    m_steps.append(Step {
        Kind::Box, title, {}, NoButton, buttons, {}, FileRequest::Open, std::move(handler), {}, pattern });
    return *this;
}

ModalScript &ModalScript::dialog(const QString &title, DialogHandler handler)
{
    // The answer and buttons are unused for dialogs; exec only runs the handler.
    m_steps.append(
        Step { Kind::Dialog, title, {}, 0, NoButton, std::move(handler), FileRequest::Open, {}, {}, {} });
    return *this;
}

ModalScript &ModalScript::file(
    FileRequest::Kind kind, const QString &title, const QString &path, const QString &selectedFilter)
{
    // The path is stored as the step's text, which fileName returns as the chosen file; an empty
    // path therefore reads as a cancelled dialog.
    m_steps.append(Step { Kind::File, title, path, 0, NoButton, {}, kind, {}, selectedFilter, {} });
    return *this;
}

void ModalScript::fail(const QString &what)
{
    // The failure is recorded on the running test; the caller then gets the safe answer.
    QTest::qFail(qPrintable(QStringLiteral("modal script: ") + what), __FILE__, __LINE__);
}

// On a kind or title mismatch the whole remaining script is dropped, since later steps would no
// longer line up and the destructor would report them as well.
bool ModalScript::takeStep(Kind kind, const QString &title, Step &step)
{
    if (m_steps.isEmpty()) {
        fail(QStringLiteral("unexpected %1 \"%2\"").arg(kindName(int(kind)), title));
        return false;
    }
    step = m_steps.takeFirst();
    if (step.kind != kind || step.title != title) {
        fail(QStringLiteral("expected a %1 \"%2\", got a %3 \"%4\"")
                 .arg(kindName(int(step.kind)), step.title, kindName(int(kind)), title));
        m_steps.clear();
        return false;
    }
    return true;
}

int ModalScript::ask(const Prompt &prompt)
{
    m_seen.append(QStringLiteral("box: %1 | %2").arg(prompt.title, prompt.text));
    Step step;
    // The refusing answer is Cancel if offered, else No if offered, else Ok. For example, a Yes|No
    // box gives No and an Ok-only box gives Ok.
    const int safe = (prompt.buttons & Cancel) ? Cancel : (prompt.buttons & No) ? No : Ok;
    if (!takeStep(Kind::Box, prompt.title, step))
        return safe;
    if (!step.pattern.pattern().isEmpty()) {
        if (!step.pattern.match(prompt.text).hasMatch()) {
            fail(QStringLiteral("box \"%1\": text \"%2\" does not match \"%3\"")
                     .arg(prompt.title, prompt.text, step.pattern.pattern()));
            return safe;
        }
    } else if (step.text != prompt.text) {
        fail(QStringLiteral("box \"%1\": expected text \"%2\", got \"%3\"")
                 .arg(prompt.title, step.text, prompt.text));
        return safe;
    }
    // The check is made only when the step named its buttons; the message prints both sets in
    // hexadecimal.
    if (step.buttons != NoButton && step.buttons != prompt.buttons) {
        fail(QStringLiteral("box \"%1\": expected buttons 0x%2, got 0x%3")
                 .arg(prompt.title)
                 .arg(step.buttons, 0, 16)
                 .arg(prompt.buttons, 0, 16));
        return safe;
    }
    // A handler, when present, decides the answer while the box is notionally open; otherwise the
    // scripted button is returned.
    return step.boxHandler ? step.boxHandler() : step.answer;
}

int ModalScript::exec(QDialog *dialog)
{
    const QString title = dialog->windowTitle();
    m_seen.append(QStringLiteral("dialog: ") + title);
    Step step;
    if (!takeStep(Kind::Dialog, title, step))
        return QDialog::Rejected;
    // The typed dialog<T> wrapper ORs WrongClass into the result when the cast fails, so that bit
    // is tested before the value is used as a dialog result.
    const int result = step.handler(dialog);
    if (result & WrongClass) {
        fail(QStringLiteral("dialog \"%1\" is a %2, not the class scripted")
                 .arg(title, dialog->metaObject()->className()));
        return QDialog::Rejected;
    }
    // Stored on the dialog so that code reading dialog->result() after exec sees the same value.
    dialog->setResult(result);
    return result;
}

QString ModalScript::fileName(const FileRequest &request)
{
    // Recorded before any check, so lastFileRequest also shows a request that was unexpected or
    // refused.
    m_lastFile = request;
    m_seen.append(QStringLiteral("file: ") + request.title);
    Step step;
    if (!takeStep(Kind::File, request.title, step))
        return QString();
    if (step.fileKind != request.kind) {
        fail(QStringLiteral("file dialog \"%1\": expected the other kind (open / save)").arg(request.title));
        return QString();
    }
    if (!step.selectedFilter.isEmpty()) {
        // The offered filters are separated by ";;". For example, "Text (*.txt);;All (*)" offers
        // two, and the scripted filter must equal one of them exactly.
        if (!request.filter.split(QStringLiteral(";;")).contains(step.selectedFilter)) {
            fail(QStringLiteral("file dialog \"%1\": no filter \"%2\" offered")
                     .arg(request.title, step.selectedFilter));
            return QString();
        }
        // The picked filter is written back only when the caller supplied a place for it.
        if (request.selectedFilter)
            *request.selectedFilter = step.selectedFilter;
    }
    return step.text;
}

} // namespace vx::test
