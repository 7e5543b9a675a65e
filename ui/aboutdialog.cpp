/*
 * Builds the About dialog in its constructor. A scaled device picture sits on the left; on the
 * right, the bold product name sits above two version groups. One group shows the program's
 * compiled version, the other the version read from the firmware package loaded from its carried
 * path. Each value is a selectable label whose object name joins a prefix with Version or Build,
 * which is how tests find them.
 */
#include "ui/aboutdialog.h"

#include "app/version.h"
#include "link/firmwarepackage.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace vx {

namespace {

// objectName serves lookups, name becomes the accessible description, and mouse selection lets the
// user copy the value.
QLabel *valueLabel(const QString &objectName, const QString &name, const QString &text)
{
    auto *label = new QLabel(text);
    label->setObjectName(objectName);
    label->setAccessibleDescription(name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Object names are prefix + Version or Build, so prefix lblFirmware gives lblFirmwareVersion and
// lblFirmwareBuild. Accessible descriptions use the title, as in "Firmware version".
QGroupBox *versionGroup(
    const QString &title, const QString &prefix, const QString &version, const QString &build)
{
    auto *group = new QGroupBox(title);
    auto *form = new QFormLayout(group);
    form->addRow(QStringLiteral("Version:"),
        valueLabel(prefix + QStringLiteral("Version"), title + QStringLiteral(" version"), version));
    form->addRow(QStringLiteral("Build:"),
        valueLabel(prefix + QStringLiteral("Build"), title + QStringLiteral(" build"), build));
    return group;
}

} // namespace

AboutDialog::AboutDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutDialog"));
    setWindowTitle(QStringLiteral("About"));

    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("lblPicture"));
    // scaledToWidth keeps the aspect ratio, and smooth transformation avoids jagged edges at 160
    // px.
    picture->setPixmap(
        QPixmap(QStringLiteral(":/img/device.png")).scaledToWidth(160, Qt::SmoothTransformation));
    picture->setAccessibleName(QStringLiteral("Device picture"));
    auto *name = new QLabel(QStringLiteral("RU VER Ureridi CAN / CAN FD Gateway Configuration Tool"), this);
    name->setObjectName(QStringLiteral("lblProduct"));
    name->setWordWrap(true);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);

    const ProgramVersion &app = ApplicationVersion;
    auto *application = versionGroup(QStringLiteral("Application"), QStringLiteral("lblApplication"),
        QStringLiteral("%1.%2.%3").arg(app.major).arg(app.minor).arg(app.patch), QString::number(app.build));
    // The package is loaded each time the dialog is built. If it is not valid, both firmware
    // values are empty strings, so no version numbers are shown.
    const FirmwarePackage package = FirmwarePackage::load(QLatin1String(FirmwarePackage::CarriedPath));
    const DeviceVersion &fw = package.version();
    const bool valid = package.isValid();
    auto *firmware = versionGroup(QStringLiteral("Firmware"), QStringLiteral("lblFirmware"),
        valid ? QStringLiteral("%1.%2.%3").arg(fw.major).arg(fw.minor).arg(fw.patch) : QString(),
        valid ? QString::number(fw.build) : QString());

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto *details = new QVBoxLayout;
    details->addWidget(name);
    details->addWidget(application);
    details->addWidget(firmware);
    details->addStretch();
    auto *top = new QHBoxLayout;
    // The picture is pinned to the top. The details get stretch factor 1 so they take the extra
    // width, and the stretch added to them keeps the groups packed at the top.
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addLayout(details, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
}

} // namespace vx
