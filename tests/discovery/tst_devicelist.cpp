/*
 * Drives the DeviceList dialog through its widgets. fill() puts one row per Device into the
 * QListWidget named _lstAvailable, with the device's label as the row text and its name under
 * Qt::UserRole. Pressing OK accepts and records selectedName, taking the first row when none is
 * selected, but on an empty list it rejects. Cancel rejects and leaves no name. Refilling keeps
 * the selection on the same device name and drops it when that name is gone.
 */
#include "ui/devicelist.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using vx::Device;
using vx::DeviceList;

namespace {

// An empty version leaves Device's own default version text, which the labels show as 0.0.
Device device(const QString &name, quint32 serial, bool needsFirmware = false,
    const QString &version = QString(), quint16 build = 0)
{
    Device d;
    d.name = name;
    d.serialNumber = serial;
    d.needsFirmware = needsFirmware;
    if (!version.isEmpty())
        d.versionText = version;
    d.build = build;
    return d;
}

QListWidget *listOf(DeviceList &dialog)
{
    // The list is looked up by its object name, so renaming that widget breaks these tests.
    return dialog.findChild<QListWidget *>(QStringLiteral("_lstAvailable"));
}

void pressOk(DeviceList &dialog)
{
    auto *buttons = dialog.findChild<QDialogButtonBox *>();
    QVERIFY(buttons);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
}

} // namespace

class TestDeviceList : public QObject
{
    Q_OBJECT
private slots:
    void titleAndList();
    void labels_data();
    void labels();
    void okChooses_data();
    void okChooses();
    void emptyListOkRejects();
    void cancelChoosesNothing();
    void refillKeepsSelection();
};

void TestDeviceList::titleAndList()
{
    DeviceList dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Devices"));
    QVERIFY(listOf(dialog));
    auto *buttons = dialog.findChild<QDialogButtonBox *>();
    QVERIFY(buttons);
    QCOMPARE(buttons->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
}

void TestDeviceList::labels_data()
{
    // Labels read Serial: n followed by either [Needs Firmware] or [version Build b]. 0xFFFFFFFF
    // turns into [No Serial] only for a device that needs firmware; an application prints it as a
    // number.
    QTest::addColumn<Device>("record");
    QTest::addColumn<QString>("label");
    QTest::newRow("boot loader without serial")
        << device(QStringLiteral("a"), 0xFFFFFFFF, true) << "[No Serial] [Needs Firmware]";
    QTest::newRow("boot loader with serial")
        << device(QStringLiteral("a"), 1234, true) << "Serial: 1234 [Needs Firmware]";
    QTest::newRow("application") << device(QStringLiteral("a"), 1234, false, QStringLiteral("1.2.3"), 45)
                                 << "Serial: 1234 [1.2.3 Build 45]";
    QTest::newRow("application with defaults")
        << device(QStringLiteral("a"), 0xFFFF) << "Serial: 65535 [0.0 Build 0]";
    QTest::newRow("application without serial") << device(QStringLiteral("a"), 0xFFFFFFFF, false,
        QStringLiteral("2.0"), 1) << "Serial: 4294967295 [2.0 Build 1]";
}

void TestDeviceList::labels()
{
    QFETCH(Device, record);
    QFETCH(QString, label);
    DeviceList dialog;
    dialog.fill({ record });
    QListWidget *list = listOf(dialog);
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->text(), label);
    QCOMPARE(list->item(0)->data(Qt::UserRole).toString(), record.name);
}

void TestDeviceList::okChooses_data()
{
    QTest::addColumn<int>("selectedRow"); // -1: nothing selected
    QTest::addColumn<QString>("chosen");
    QTest::newRow("nothing selected: the first") << -1 << "alpha";
    QTest::newRow("first selected") << 0 << "alpha";
    QTest::newRow("second selected") << 1 << "beta";
}

void TestDeviceList::okChooses()
{
    QFETCH(int, selectedRow);
    QFETCH(QString, chosen);
    DeviceList dialog;
    dialog.fill({ device(QStringLiteral("alpha"), 1), device(QStringLiteral("beta"), 2) });
    dialog.show();
    QListWidget *list = listOf(dialog);
    // Clears whatever fill selected, so that the -1 row really has no selection and tests the
    // fallback to the first row.
    list->clearSelection();
    if (selectedRow >= 0)
        list->item(selectedRow)->setSelected(true);
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    pressOk(dialog);
    QCOMPARE(accepted.size(), 1);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.selectedName(), chosen);
}

// OK on an empty list emits rejected instead of accepted and leaves selectedName empty.
void TestDeviceList::emptyListOkRejects()
{
    DeviceList dialog;
    dialog.fill({});
    dialog.show();
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    pressOk(dialog);
    QCOMPARE(accepted.size(), 0);
    QCOMPARE(rejected.size(), 1);
    QVERIFY(dialog.selectedName().isEmpty());
}

void TestDeviceList::cancelChoosesNothing()
{
    DeviceList dialog;
    dialog.fill({ device(QStringLiteral("alpha"), 1) });
    dialog.show();
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    auto *buttons = dialog.findChild<QDialogButtonBox *>();
    QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    QCOMPARE(rejected.size(), 1);
    QVERIFY(dialog.selectedName().isEmpty());
}

// Rows are matched by the name kept under Qt::UserRole, which is how the selection is found again
// after a refill.
void TestDeviceList::refillKeepsSelection()
{
    DeviceList dialog;
    dialog.fill({ device(QStringLiteral("alpha"), 1), device(QStringLiteral("beta"), 2) });
    QListWidget *list = listOf(dialog);
    list->item(1)->setSelected(true);
    // A gateway appears ahead of the selected one, another one expires.
    dialog.fill({ device(QStringLiteral("aaa"), 3), device(QStringLiteral("beta"), 2) });
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->selectedItems().size(), 1);
    QCOMPARE(list->selectedItems().first()->data(Qt::UserRole).toString(), QStringLiteral("beta"));
    // The selected one expires: nothing is selected any more.
    dialog.fill({ device(QStringLiteral("aaa"), 3) });
    QVERIFY(list->selectedItems().isEmpty());
}

QTEST_MAIN(TestDeviceList)
#include "tst_devicelist.moc"
