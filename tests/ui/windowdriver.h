#pragma once

#include "support/gui/modalscript.h"
#include "ui/mainwindow.h"

#include <QString>

#include <memory>

class QAction;
class QLabel;

namespace vx {
class DeviceList;
class ReconnectDialog;
class TCPClient;
} // namespace vx

// What the main window's tests share: timers short enough for tests, and the steps a user
// takes (trigger an action, pick a gateway in the device list, read the status bar).
namespace vx::test {

class SimProcess;

// The window's timers shortened: status polling and the keep-alive tick (a silent gateway
// is noticed after twelve ticks), transfers as specified.
MainWindow::Timings fastTimings();

QAction *action(const MainWindow &window, const char *objectName);
void trigger(const MainWindow &window, const char *objectName);
QString labelText(const MainWindow &window, const char *objectName);
// "Connected.", "Disconnected." or "Connection failed...".
QString connectionText(const MainWindow &window);
// The one visible reconnect dialog, or null.
ReconnectDialog *reconnectDialog(const MainWindow &window);
int reconnectDialogCount(const MainWindow &window);
TCPClient *client(const MainWindow &window);

// The local address chooser that opens before a connection (the namespace's host side has
// a global and a link-local address): answered with the global one, fd10::1.
void expectAddressChoice(ModalScript &script);

// Answers the New Config dialog with an edition: 0 Lumo, 1 Varo.
void expectNewConfig(ModalScript &script, int row);

// Device > Connect, waits for the gateway named name in the list, selects it and presses
// OK. label gets the item's text. False (with the list closed) when it never shows up.
bool chooseDevice(const MainWindow &window, const QString &name, QString *label = nullptr);

// Starts sim, shows a window with these timings and connects it to the simulated gateway
// gw-1234 (a fresh one: no question follows its capabilities), answering the address choice
// in script. Null, with a warning, when any step fails.
std::unique_ptr<MainWindow> connectedWindow(
    SimProcess &sim, ModalScript &script, const MainWindow::Timings &timings = fastTimings());

// With VX_TRACE set in the environment, the program's trace goes to the test log (Info lines
// as "I ...", Debug lines as "D ..."), for finding out why a flow stopped.
void echoTraceWhenAsked();

// Writes a configuration file; false when it cannot be written.
bool writeConfiguration(const QString &path, const DeviceConfigurationPtr &configuration);

} // namespace vx::test
