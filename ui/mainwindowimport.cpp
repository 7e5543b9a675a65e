// The main window's DBC import: from the Config menu or a ".dbc" file dropped on the window,
// into a bus of the open configuration.
#include "ui/mainwindow.h"

#include "app/prompt.h"
#include "ui/dbc/dbcimport.h"
#include "ui/modal.h"
#include "ui/reportwidget.h"

#include <QButtonGroup>
#include <QStandardPaths>

namespace vx {

void MainWindow::on_actImportDBC_triggered()
{
    const DeviceConfigurationPtr configuration = m_configuration;
    if (!configuration)
        return;
    const QString path = openFileName(this, QStringLiteral("Import DBC"),
        QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).value(0),
        QStringLiteral("DBC Files (*.dbc)"));
    if (path.isEmpty() || configuration != m_configuration)
        return;
    importDbc(path);
}

void MainWindow::importDroppedDbc(const QString &path, const QWeakPointer<DeviceConfiguration> &target)
{
    // Only into the configuration the file was dropped on: one closed or replaced since
    // gets nothing.
    const DeviceConfigurationPtr configuration = target.toStrongRef();
    if (!configuration || configuration != m_configuration)
        return;
    importDbc(path);
}

void MainWindow::importDbc(const QString &path)
{
    const DeviceConfigurationPtr configuration = m_configuration;
    if (!configuration)
        return;
    // Reading the file lets the event loop run (its progress dialog): the configuration is
    // checked again afterwards, and after the dialog.
    DBCImport dialog(configuration->busCount(), path, this);
    if (dialog.isCancelled() || configuration != m_configuration)
        return;
    dialog.setBus(m_busButtons->checkedId());
    if (execModal(&dialog) != QDialog::Accepted || configuration != m_configuration)
        return;
    const int bus = dialog.bus();
    const QStringList report = dialog.import(*configuration, bus);
    if (bus == m_busButtons->checkedId())
        showBus(bus);
    updateModified();
    updateCounters();
    if (report.isEmpty())
        return;
    auto *window = new ReportWidget(report);
    // A report left open does not keep the program running once the main window closes.
    window->setAttribute(Qt::WA_QuitOnClose, false);
    window->show();
}

} // namespace vx
