// The main window's file commands: new, open, save, save as, closing a configuration and
// the backup made before a firmware update.
#include "ui/mainwindow.h"

#include "app/paths.h"
#include "app/prompt.h"
#include "config/configfile.h"
#include "link/firmwarepackage.h"
#include "link/gateway.h"
#include "ui/configform.h"
#include "ui/modal.h"
#include "ui/newconfigdialog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QFileInfo>
#include <QToolBar>

namespace vx {

namespace {

const char ConfigFilter[] = "Velantrix GW Config (*.vxwcfg)";

// A name that came from a file or the device, reduced to a plain file name: no folders, no
// characters that a file name cannot carry.
QString plainFileName(const QString &name)
{
    QString plain = QFileInfo(name).fileName();
    plain.remove(QLatin1Char('\0'));
    if (plain == QLatin1String(".") || plain == QLatin1String(".."))
        return QString();
    return plain;
}

// After an edition conversion the configuration belongs to no file: saving it must ask
// for one, and it has changes to save.
void markConverted(DeviceConfiguration &configuration)
{
    const QString name = configuration.name();
    configuration.setFilePath(QString());
    configuration.setName(name);
    for (const BusPtr &bus : configuration.buses())
        bus->setModified();
}

} // namespace

void MainWindow::setConfiguration(const DeviceConfigurationPtr &configuration)
{
    m_configuration = configuration;
    if (m_gateway)
        m_gateway->setConfiguration(configuration);
}

bool MainWindow::closeConfiguration()
{
    if (m_configuration && m_configuration->isModified()) {
        const bool save = confirm(QStringLiteral("Confirm?"),
            QStringLiteral("Do you wish to save the current open configuration?"));
        // Asked to save and not saved (cancelled or failed): nothing is dropped.
        if (save && !saveConfiguration(false))
            return false;
    }
    m_configuration.reset();
    if (m_gateway)
        m_gateway->setConfiguration({});
    updateTitle(QString());
    setConfigurationUiEnabled(false);
    removeForm();
    for (QAbstractButton *button : m_busButtons->buttons()) {
        m_busButtons->removeButton(button);
        delete button;
    }
    m_busToolBar->hide();
    updateCounters();
    return true;
}

void MainWindow::on_actFileNew_triggered()
{
    // The edition is chosen before anything is closed: a cancelled choice changes nothing.
    int busCount = 0;
    if (m_gateway) {
        busCount = m_gateway->busCount();
    } else {
        NewConfigDialog dialog(this);
        if (execModal(&dialog) != QDialog::Accepted)
            return;
        busCount = dialog.busCount();
    }
    if (!closeConfiguration())
        return;
    // A gateway connected by now decides the size.
    setConfiguration(m_gateway ? newGatewayConfiguration() : DeviceConfigurationPtr::create(busCount));
    showConfiguration();
    updateModified();
    updateCounters();
    updateTitle(QString());
}

void MainWindow::on_actFileOpen_triggered()
{
    const QString path
        = openFileName(this, QStringLiteral("Open Config"), configFolder(), QLatin1String(ConfigFilter));
    if (path.isEmpty())
        return;
    openConfigurationFile(path);
}

void MainWindow::openWhenShown(const QString &path)
{
    m_fileToOpen = path;
    // Already on screen: the next paint comes at once.
    update();
}

void MainWindow::openConfigurationFile(const QString &path)
{
    ConfigFile file(path);
    const DeviceConfigurationPtr configuration = file.read();
    if (!configuration) {
        inform(QStringLiteral("Error"), QStringLiteral("Failed to load configuration: %1").arg(file.error()));
        return;
    }
    configuration->setFilePath(path);
    bool converted = false;
    if (m_gateway && configuration->busCount() != m_gateway->busCount()) {
        const int answer = ask(Prompt { QStringLiteral("Load Config"),
            QStringLiteral(
                "The loaded configuration is not for this device (Varo/Lumo). Do you want to convert "
                "this to be usable on this device?"),
            Yes | No, PromptIcon::Information, No });
        if (answer != Yes)
            return;
        configuration->convertEdition();
        markConverted(*configuration);
        converted = true;
    }
    if (!closeConfiguration())
        return;
    setConfiguration(configuration);
    updateTitle(converted ? QString() : path);
    updateModified();
    showConfiguration();
    updateCounters();
}

void MainWindow::on_actFileSave_triggered()
{
    saveConfiguration(false);
}

void MainWindow::on_actFileSaveAs_triggered()
{
    saveConfiguration(true);
}

bool MainWindow::saveConfiguration(bool saveAs)
{
    const DeviceConfigurationPtr configuration = m_configuration;
    if (!configuration)
        return false;
    QString path = configuration->filePath();
    if (path.isEmpty() || saveAs) {
        path = saveFileName(this, QStringLiteral("Save Config"),
            configFolder() + QLatin1Char('/') + configuration->name(), QLatin1String(ConfigFilter));
        if (path.isEmpty())
            return false;
        // The file dialog does not add it; without it the Open dialog would not list the file.
        if (QFileInfo(path).suffix().isEmpty())
            path += QLatin1String(ConfigExtension);
    }
    // The name written into the file follows the path; both go back when the write fails.
    const QString oldPath = configuration->filePath();
    const QString oldName = configuration->name();
    configuration->setFilePath(path);
    ConfigFile file(path);
    if (!file.save(configuration)) {
        configuration->setFilePath(oldPath);
        configuration->setName(oldName);
        inform(QStringLiteral("Error"), QStringLiteral("Failed to save configuration: %1").arg(file.error()));
        return false;
    }
    configuration->clearModified();
    if (configuration == m_configuration) {
        updateModified();
        updateTitle(path);
    }
    return true;
}

void MainWindow::backupConfiguration()
{
    const DeviceConfigurationPtr configuration = m_configuration;
    if (!configuration)
        return;
    QString name = plainFileName(configuration->name());
    if (name.isEmpty())
        name = QStringLiteral("backup_%1_v%2")
                   .arg(m_device.serialNumber)
                   .arg(FirmwarePackage::load(QLatin1String(FirmwarePackage::CarriedPath)).versionText());
    // A backup never replaces a file: a name that is taken gets a counter.
    QString path = configFilePath(name);
    for (int counter = 1; QFileInfo::exists(path); ++counter)
        path = configFilePath(QStringLiteral("%1_%2").arg(name).arg(counter));
    // The configuration keeps its own path and name: the backup is only a copy.
    ConfigFile file(path);
    if (file.save(configuration)) {
        inform(QStringLiteral("Information"), QStringLiteral("Configuration backed up as %1.").arg(path));
        return;
    }
    ask(Prompt { QStringLiteral("Error"),
        QStringLiteral(
            "Tried to back up configuration to %1. Error writing to this location. You will need to save "
            "the configuration manually by using the Save option in the File menu.")
            .arg(path),
        Ok, PromptIcon::Warning, Ok });
}

} // namespace vx
