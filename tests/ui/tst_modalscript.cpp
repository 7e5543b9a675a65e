/*
 * Qt Test cases for ModalScript itself: a script is queued with the answers for boxes, file
 * requests and dialogs, then the application's prompt calls are made and the answers, the recorded
 * requests and the log of seen windows are compared. Entries are consumed in order, and a window
 * that does not match the next entry fails the running test but still gets an answer.
 */
#include "support/gui/modalscript.h"

#include "app/prompt.h"
#include "ui/modal.h"

#include <QComboBox>
#include <QDialog>
#include <QTest>

using vx::FileRequest;
using vx::test::ModalScript;

// The scripted answers GUI tests rely on: each kind of modal window is answered in order,
// and anything off script fails the running test instead of waiting on a window.
class TestModalScript : public QObject
{
    Q_OBJECT
private slots:
    void answersInOrder();
    void dialogHandlerSetsWidgets();
    void offScriptFailsWithSafeAnswer_data();
    void offScriptFailsWithSafeAnswer();
};

void TestModalScript::answersInOrder()
{
    ModalScript script;
    // box, file and box calls chain, queuing three entries; the first answers Yes and expects the
    // Yes and No buttons.
    script.box(QStringLiteral("Confirm?"), QStringLiteral("Sure?"), vx::Yes, vx::Yes | vx::No)
        .file(FileRequest::Save, QStringLiteral("Save Config"), QStringLiteral("/tmp/x.vxwcfg"))
        .box(QStringLiteral("Error"), QStringLiteral("Bad."));
    QCOMPARE(vx::ask(vx::Prompt { QStringLiteral("Confirm?"), QStringLiteral("Sure?"), vx::Yes | vx::No }),
        int(vx::Yes));
    QCOMPARE(vx::saveFileName(nullptr, QStringLiteral("Save Config"), QStringLiteral("/docs/a"),
                 QStringLiteral("F (*.x)")),
        QStringLiteral("/tmp/x.vxwcfg"));
    // The script records the directory and filter of the last file request, which the answer
    // itself does not show.
    QCOMPARE(script.lastFileRequest().directory, QStringLiteral("/docs/a"));
    QCOMPARE(script.lastFileRequest().filter, QStringLiteral("F (*.x)"));
    QCOMPARE(vx::inform(QStringLiteral("Error"), QStringLiteral("Bad.")), int(vx::Ok));
    QCOMPARE(script.pending(), 0);
    // The log reads "box: title | text" for boxes and "file: title" for file requests, in the
    // order seen.
    QCOMPARE(script.seen(),
        QStringList({ QStringLiteral("box: Confirm? | Sure?"), QStringLiteral("file: Save Config"),
            QStringLiteral("box: Error | Bad.") }));
}

void TestModalScript::dialogHandlerSetsWidgets()
{
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("CAN Bus"));
    auto *combo = new QComboBox(&dialog);
    combo->addItems({ QStringLiteral("Bus 1"), QStringLiteral("Bus 2") });
    ModalScript script;
    // The handler is matched by window title and gets the dialog as the stated type; its return
    // value becomes the result of execModal.
    script.dialog<QDialog>(QStringLiteral("CAN Bus"), [](QDialog *d) {
        d->findChild<QComboBox *>()->setCurrentIndex(1);
        return int(QDialog::Accepted);
    });
    QCOMPARE(vx::execModal(&dialog), int(QDialog::Accepted));
    QCOMPARE(combo->currentIndex(), 1);
}

void TestModalScript::offScriptFailsWithSafeAnswer_data()
{
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("safe");
    // The safe answer is the refusing button when there is one (No, Cancel), otherwise the only
    // button.
    QTest::newRow("yes/no gets No") << int(vx::Yes | vx::No) << int(vx::No);
    QTest::newRow("ok/cancel gets Cancel") << int(vx::Ok | vx::Cancel) << int(vx::Cancel);
    QTest::newRow("ok gets Ok") << int(vx::Ok) << int(vx::Ok);
}

void TestModalScript::offScriptFailsWithSafeAnswer()
{
    QFETCH(int, buttons);
    QFETCH(int, safe);
    ModalScript script;
    script.box(QStringLiteral("Confirm?"), QStringLiteral("Expected text"), vx::Yes);
    // Continue lets the case go on past the expected failure, so the answer given to the
    // off-script box is still checked.
    QEXPECT_FAIL("", "a box whose text differs from the script fails the test", Continue);
    const int answer
        = vx::ask(vx::Prompt { QStringLiteral("Confirm?"), QStringLiteral("Other text"), buttons });
    QCOMPARE(answer, safe);
}

QTEST_MAIN(TestModalScript)
#include "tst_modalscript.moc"
