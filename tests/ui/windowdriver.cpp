/*
 * Provides helpers the main-window tests call in a fixed order. connectedWindow starts the
 * simulated gateway, shows a window and queues an answer for the address chooser in the
 * ModalScript. It then calls chooseDevice, which drives Device > Connect, and waits until the
 * window holds both a configuration and a gateway. The remaining helpers find actions, labels,
 * visible reconnect dialogs and the TCP client by type or object name, optionally echo the trace
 * sink, and write configuration files.
 */
#include "windowdriver.h"

#include "app/trace.h"
#include "config/configfile.h"
#include "link/gateway.h"
#include "link/tcpclient.h"
#include "support/simprocess.h"
#include "ui/devicelist.h"
#include "ui/itemselection.h"
#include "ui/newconfigdialog.h"
#include "ui/reconnectdialog.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace vx::test {

MainWindow::Timings fastTimings()
{
    MainWindow::Timings timings;
    // With 50 ms ticks, twelve silent ticks come to 600 ms.
    timings.statusIntervalMs = 50;
    timings.systemTickMs = 50;
    return timings;
}

QAction *action(const MainWindow &window, const char *objectName)
{
    return window.findChild<QAction *>(QLatin1String(objectName));
}

void trigger(const MainWindow &window, const char *objectName)
{
    QAction *a = action(window, objectName);
    // qFail records the failure against this helper's file and line, and the action is not
    // triggered; the caller keeps running.
    if (!a) {
        QTest::qFail(
            qPrintable(QStringLiteral("no action %1").arg(QLatin1String(objectName))), __FILE__, __LINE__);
        return;
    }
    a->trigger();
}

QString labelText(const MainWindow &window, const char *objectName)
{
    const auto *label = window.findChild<QLabel *>(QLatin1String(objectName));
    return label ? label->text() : QString();
}

QString connectionText(const MainWindow &window)
{
    return labelText(window, "lblConnection");
}

ReconnectDialog *reconnectDialog(const MainWindow &window)
{
    // Closed dialogs can remain as hidden children, so only visible ones are taken.
    for (ReconnectDialog *dialog : window.findChildren<ReconnectDialog *>()) {
        if (dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

int reconnectDialogCount(const MainWindow &window)
{
    int count = 0;
    for (ReconnectDialog *dialog : window.findChildren<ReconnectDialog *>())
        count += dialog->isVisible() ? 1 : 0;
    return count;
}

TCPClient *client(const MainWindow &window)
{
    return window.findChild<TCPClient *>();
}

void expectAddressChoice(ModalScript &script)
{
    script.dialog<ItemSelection>(QStringLiteral("Item Selection"), [](ItemSelection *selection) {
        auto *list = selection->findChild<QListWidget *>();
        // MatchExactly needs the whole item text to be fd10::1. Without such an item the chooser
        // is rejected rather than accepted with some other address.
        const QList<QListWidgetItem *> found = list->findItems(QStringLiteral("fd10::1"), Qt::MatchExactly);
        if (found.isEmpty())
            return int(QDialog::Rejected);
        list->setCurrentItem(found.first());
        return int(QDialog::Accepted);
    });
}

void expectNewConfig(ModalScript &script, int row)
{
    script.dialog<NewConfigDialog>(QStringLiteral("New Config"), [row](NewConfigDialog *dialog) {
        dialog->findChild<QListWidget *>(QStringLiteral("lstDevice"))->setCurrentRow(row);
        return int(QDialog::Accepted);
    });
}

bool chooseDevice(const MainWindow &window, const QString &name, QString *label)
{
    trigger(window, "actDeviceConnect");
    DeviceList *list = window.findChild<DeviceList *>();
    if (!list)
        return false;
    auto *items = list->findChild<QListWidget *>(QStringLiteral("_lstAvailable"));
    QListWidgetItem *chosen = nullptr;
    // Polls for up to 15 s. Each poll restarts from null and matches on the item's UserRole data,
    // not its shown text; if several items match, the last one is kept.
    const bool found = QTest::qWaitFor(
        [&] {
            chosen = nullptr;
            for (int i = 0; i < items->count(); ++i) {
                if (items->item(i)->data(Qt::UserRole).toString() == name)
                    chosen = items->item(i);
            }
            return chosen != nullptr;
        },
        15000);
    if (!found) {
        // Rejecting closes the device list so that it is not left open when the helper returns
        // false.
        list->reject();
        return false;
    }
    if (label)
        *label = chosen->text();
    // The item is made both current and selected before the Ok button is clicked, as a user would
    // do.
    items->setCurrentItem(chosen);
    chosen->setSelected(true);
    QTest::mouseClick(list->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    return true;
}

std::unique_ptr<MainWindow> connectedWindow(
    SimProcess &sim, ModalScript &script, const MainWindow::Timings &timings)
{
    if (!sim.start()) {
        qWarning("%s", qPrintable(sim.errorString()));
        return nullptr;
    }
    auto window = std::make_unique<MainWindow>(timings);
    window->show();
    // The answer is queued before chooseDevice because the address chooser opens during the
    // connection that chooseDevice starts.
    expectAddressChoice(script);
    if (!chooseDevice(*window, QStringLiteral("gw-1234"))) {
        qWarning("the simulated gateway never showed up in the device list");
        return nullptr;
    }
    // Waits up to 10 s for configuration() and gateway() to both be non-null.
    if (!QTest::qWaitFor([&] { return window->configuration() && window->gateway(); }, 10000)) {
        qWarning("no configuration after connecting");
        return nullptr;
    }
    return window;
}

void echoTraceWhenAsked()
{
    // The static flag keeps repeated calls from connecting the trace signals more than once, which
    // would print every line twice. It is set only once VX_TRACE is found, so an earlier call
    // without the variable does not block a later one.
    static bool echoing = false;
    if (echoing || !qEnvironmentVariableIsSet("VX_TRACE"))
        return;
    echoing = true;
    QObject::connect(TraceSink::instance(), &TraceSink::do_log,
        [](const QString &line) { qInfo("I %s", qPrintable(traceLine(line))); });
    QObject::connect(TraceSink::instance(), &TraceSink::do_debug,
        [](const QString &line) { qInfo("D %s", qPrintable(traceLine(line))); });
}

bool writeConfiguration(const QString &path, const DeviceConfigurationPtr &configuration)
{
    // Returns ConfigFile::save's result as is.
    ConfigFile file(path);
    return file.save(configuration);
}

} // namespace vx::test
