/*
 * Drives the configuration editors end to end on one shared three-bus DeviceConfiguration. Three
 * ConfigForm instances run in turn: one adds a receive message with two signals on bus index 0,
 * one adds a transmit message carrying one of those signals on bus index 1, and one adds a forward
 * from the first bus to the second. Modal dialogs are answered by handlers queued on a ModalScript
 * before each action that opens them. The result is saved, dumped by the command-line tool, and
 * checked field by field in the JSON it prints.
 */
#include "config/configfile.h"
#include "config/deviceconfiguration.h"
#include "support/clirun.h"
#include "support/gui/modalscript.h"
#include "support/tempenv.h"
#include "ui/configform.h"
#include "ui/form/hexedit.h"
#include "ui/form/messageforwardwidget.h"
#include "ui/form/rxmessagewidget.h"
#include "ui/form/selectsignalwidget.h"
#include "ui/form/signalwidget.h"
#include "ui/form/txmessagewidget.h"

#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

using vx::ConfigForm;
using vx::DeviceConfigurationPtr;
using vx::test::ModalScript;

namespace {

// Fills the message dialog's identifier and picks the DLC and, when given, the cycle time by their
// displayed text. findText gives -1 for text that is not listed, which clears the selection
// instead of failing. Accepted is returned as the dialog result.
int newMessage(QDialog *dialog, const QString &id, const QString &dlc, const QString &cycle = QString())
{
    dialog->findChild<vx::HexEdit *>(QStringLiteral("leID"))->setText(id);
    auto *dlcBox = dialog->findChild<QComboBox *>(QStringLiteral("cmbDLC"));
    dlcBox->setCurrentIndex(dlcBox->findText(dlc));
    if (!cycle.isEmpty()) {
        auto *cycleBox = dialog->findChild<QComboBox *>(QStringLiteral("cmbCycleTime"));
        cycleBox->setCurrentIndex(cycleBox->findText(cycle));
    }
    return QDialog::Accepted;
}

// Sets a bus's mode by combo index and renames the bus on the settings tab. QLineEdit::setText
// does not emit editingFinished, so the signal is emitted by hand; the dump later expects the name
// set here.
void setMode(ConfigForm &form, int mode, const QString &name)
{
    form.selectTab(ConfigForm::SettingsTab);
    form.findChild<QComboBox *>(QStringLiteral("_mode"))->setCurrentIndex(mode);
    auto *nameEdit = form.findChild<QLineEdit *>(QStringLiteral("_leName"));
    nameEdit->setText(name);
    emit nameEdit->editingFinished();
}

} // namespace

// A configuration built through the editors alone (messages, signals, a transmit signal from
// a receive signal, a forward), saved and read back by vxgw dump.
class TestEditorFlow : public QObject
{
    Q_OBJECT
private slots:
    void buildSaveAndDump();

private:
    // The saved configuration file is written under this temporary home's documents directory.
    vx::test::TempHome m_home;
};

void TestEditorFlow::buildSaveAndDump()
{
    // Three buses. Every form below edits this same object, so each scope's changes outlive its
    // form.
    const auto config = DeviceConfigurationPtr::create(3);
    // Each dialog() call queues a handler for the next modal dialog with that title. The handler
    // has to be queued before the action that opens that dialog.
    ModalScript script;

    // Bus 1: CAN 2.0B, receive 0x100 with "speed" (bits 4..11 of two bytes) and "gear".
    {
        ConfigForm form(config, 0);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Mode index 1 is what the dump later reports as "CAN 2.0B".
        setMode(form, 1, QStringLiteral("Powertrain"));
        form.selectTab(ConfigForm::ReceiveTab);
        script.dialog(QStringLiteral("CAN Message"),
            [](QDialog *d) { return newMessage(d, QStringLiteral("100"), QStringLiteral("8")); });
        // Insert on the message list opens the "CAN Message" dialog queued just above.
        QTest::keyClick(form.receivePage()->messageList(), Qt::Key_Insert);
        QVERIFY(form.receivePage()->hasMessage());
        // Both signals use length index 1 and mask 0ff0; only the offset and name differ. The dump
        // expects the mask back as ff0 with shift 4, which is the number of zero bits below the
        // mask, and the second signal at offset 2.
        for (const auto &[name, offset] : { std::pair { "speed", 0 }, std::pair { "gear", 2 } }) {
            script.dialog(
                QStringLiteral("Signal"), [name = QString::fromLatin1(name), offset = offset](QDialog *d) {
                    d->findChild<QComboBox *>(QStringLiteral("cmbLength"))->setCurrentIndex(1);
                    d->findChild<vx::HexEdit *>(QStringLiteral("leMask"))->setText(QStringLiteral("0ff0"));
                    d->findChild<QSpinBox *>(QStringLiteral("sbOffset"))->setValue(offset);
                    d->findChild<QLineEdit *>(QStringLiteral("leName"))->setText(name);
                    return int(QDialog::Accepted);
                });
            form.addSignal();
        }
        QCOMPARE(form.receivePage()->signalList()->topLevelItemCount(), 2);
    }

    // Bus 2: ISO CANFD, transmit 0x200 at 100Hz carrying speed at byte 5.
    {
        ConfigForm form(config, 1);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Mode index 2 is dumped as "ISO CANFD".
        setMode(form, 2, QStringLiteral("Body"));
        form.selectTab(ConfigForm::TransmitTab);
        script.dialog(QStringLiteral("CAN Message"), [](QDialog *d) {
            return newMessage(d, QStringLiteral("200"), QStringLiteral("8"), QStringLiteral("100Hz"));
        });
        form.addMessage();
        // Adding a transmit signal opens two dialogs in order. First the chooser, where filtering
        // on "speed" leaves the wanted receive signal as row 0. Then the signal dialog, where only
        // the byte offset changes.
        script.dialog<vx::SelectSignalWidget>(
            QStringLiteral("Select Signal"), [](vx::SelectSignalWidget *chooser) {
                chooser->findChild<QLineEdit *>(QStringLiteral("leFilter"))->setText(QStringLiteral("speed"));
                auto *list = chooser->findChild<QTreeView *>(QStringLiteral("lstSignals"));
                list->setCurrentIndex(list->model()->index(0, 0));
                return int(QDialog::Accepted);
            });
        script.dialog(QStringLiteral("Signal"), [](QDialog *d) {
            d->findChild<QSpinBox *>(QStringLiteral("sbOffset"))->setValue(5);
            return int(QDialog::Accepted);
        });
        form.addSignal();
        // Transmit signals are listed by their source's bus, message and name.
        QCOMPARE(
            form.transmitPage()->signalList()->topLevelItem(0)->text(0), QStringLiteral("bus1.0x100.speed"));
    }

    // Back on bus 1: forward 0x100 onto bus 2 from 0x300.
    {
        ConfigForm form(config, 0);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTreeWidget *list = form.receivePage()->messageList();
        list->setCurrentItem(list->topLevelItem(0));
        // The forward editor opens without blocking, so it is found and driven as a child widget.
        // Its destination is left at the default, which the dump reports as bus 1.
        form.forwardMessage();
        auto *editor = form.findChild<vx::MessageForwardWidget *>();
        QVERIFY(editor);
        editor->findChild<vx::HexEdit *>(QStringLiteral("_baseId"))->setText(QStringLiteral("300"));
        QTest::mouseClick(editor->findChild<QPushButton *>(QStringLiteral("_add")), Qt::LeftButton);
        // The editor is not gone as soon as close returns, so QTRY_VERIFY polls until findChild no
        // longer finds it.
        editor->close();
        QTRY_VERIFY(!form.findChild<vx::MessageForwardWidget *>());
        QVERIFY(form.receivePage()->current()->isForward());
    }
    // Every queued handler was used, so each expected dialog did appear.
    QCOMPARE(script.pending(), 0);

    const QString path = QDir(m_home.documents()).filePath(QStringLiteral("built.vxwcfg"));
    vx::ConfigFile file(path);
    QVERIFY2(file.save(config), qPrintable(file.error()));
    // The dump runs as a separate process. It must finish with exit code 0 before its output is
    // parsed as JSON.
    const vx::test::CliResult dump = vx::test::runCli({ QStringLiteral("dump"), path });
    QVERIFY2(dump.finished && dump.exitCode == 0, qPrintable(dump.describe()));
    const QJsonObject json = QJsonDocument::fromJson(dump.out.toUtf8()).object();

    // Signals form one global array, and messages refer to them by index. Speed, added first, is
    // index 0, so rx lists 0 and 1 and the transmit signal's source is 0.
    const QJsonArray signalList = json.value(QStringLiteral("signals")).toArray();
    QCOMPARE(signalList.size(), 2);
    const QJsonObject speed = signalList.at(0).toObject();
    QCOMPARE(speed.value(QStringLiteral("name")).toString(), QStringLiteral("speed"));
    QCOMPARE(speed.value(QStringLiteral("message")).toString(), QStringLiteral("0x100"));
    QCOMPARE(speed.value(QStringLiteral("mask")).toString(), QStringLiteral("ff0"));
    QCOMPARE(speed.value(QStringLiteral("shift")).toInt(), 4);
    QCOMPARE(signalList.at(1).toObject().value(QStringLiteral("offset")).toInt(), 2);

    const QJsonArray buses = json.value(QStringLiteral("buses")).toArray();
    const QJsonObject bus1 = buses.at(0).toObject();
    QCOMPARE(bus1.value(QStringLiteral("mode")).toString(), QStringLiteral("CAN 2.0B"));
    QCOMPARE(bus1.value(QStringLiteral("name")).toString(), QStringLiteral("Powertrain"));
    const QJsonObject received = bus1.value(QStringLiteral("rx")).toArray().at(0).toObject();
    QCOMPARE(received.value(QStringLiteral("id")).toString(), QStringLiteral("0x100"));
    QCOMPARE(received.value(QStringLiteral("signals")).toArray(), QJsonArray({ 0, 1 }));
    const QJsonObject forward = received.value(QStringLiteral("forwards")).toArray().at(0).toObject();
    // The destination is a zero-based bus index, so 1 is the second bus. An 8-byte message needs
    // one identifier there, hence count 1.
    QCOMPARE(forward.value(QStringLiteral("bus")).toInt(), 1);
    QCOMPARE(forward.value(QStringLiteral("id")).toString(), QStringLiteral("0x300"));
    QCOMPARE(forward.value(QStringLiteral("count")).toInt(), 1);

    const QJsonObject bus2 = buses.at(1).toObject();
    QCOMPARE(bus2.value(QStringLiteral("mode")).toString(), QStringLiteral("ISO CANFD"));
    // The rate was never chosen in the editor, so this checks the value the bus carries after the
    // mode switch.
    QCOMPARE(bus2.value(QStringLiteral("rate")).toString(), QStringLiteral("500K Nominal/2M Data"));
    const QJsonObject sent = bus2.value(QStringLiteral("tx")).toArray().at(0).toObject();
    QCOMPARE(sent.value(QStringLiteral("id")).toString(), QStringLiteral("0x200"));
    // The dialog picked "100Hz" by its text, but the dump stores the cycle as an integer.
    QCOMPARE(sent.value(QStringLiteral("cycle")).toInt(), 7);
    // fd is expected to be true even though no script step touched an FD control.
    QCOMPARE(sent.value(QStringLiteral("fd")).toBool(), true);
    const QJsonObject placed = sent.value(QStringLiteral("signals")).toArray().at(0).toObject();
    QCOMPARE(placed.value(QStringLiteral("source")).toInt(), 0);
    QCOMPARE(placed.value(QStringLiteral("offset")).toInt(), 5);
    QCOMPARE(placed.value(QStringLiteral("length")).toInt(), 2);
    // The receiving bus also lists the forward's identifier among the frames forwarded into it.
    QCOMPARE(bus2.value(QStringLiteral("forwardedIn"))
                 .toArray()
                 .at(0)
                 .toObject()
                 .value(QStringLiteral("id"))
                 .toString(),
        QStringLiteral("0x300"));
}

QTEST_MAIN(TestEditorFlow)
#include "tst_editorflow.moc"
