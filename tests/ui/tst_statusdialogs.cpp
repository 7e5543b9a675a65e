/*
 * Drives the status window, the bus page, the reconnect, new-configuration and about dialogs and
 * the logo menu bar, finding each widget by its object name and comparing the texts, sizes, flags
 * and results it shows. Each data-driven slot pairs with a *_data table whose columns it fetches,
 * so every table row runs as its own case. Most label reads go through the file-local text()
 * helper.
 */
#include "app/version.h"
#include "link/firmwarepackage.h"
#include "ui/aboutdialog.h"
#include "ui/busstatswidget.h"
#include "ui/logomenubar.h"
#include "ui/newconfigdialog.h"
#include "ui/reconnectdialog.h"
#include "ui/systemstatsdialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

using vx::SystemStats;

// Registers SystemStats with Qt's metatype system so that QTest::addColumn<SystemStats> and QFETCH
// can carry it as a test-data column.
Q_DECLARE_METATYPE(vx::SystemStats)

namespace {

// Reads a label's text by object name. A missing label yields "<no name>" instead of a null
// dereference, so the comparison fails and shows which label is absent.
QString text(const QWidget &parent, const char *objectName)
{
    const auto *label = parent.findChild<QLabel *>(QLatin1String(objectName));
    return label ? label->text() : QStringLiteral("<no %1>").arg(QLatin1String(objectName));
}

} // namespace

// The device status window, the reconnect, new-configuration and about dialogs and the
// logo menu bar: texts, formats and results, without a device.
class TestStatusDialogs : public QObject
{
    Q_OBJECT
private slots:
    void systemRows_data();
    void systemRows();
    void busTabs_data();
    void busTabs();
    void busRows_data();
    void busRows();
    void reconnectDialog();
    void newConfigEdition_data();
    void newConfigEdition();
    void aboutShowsBothVersions();
    void logoMenuBar();
};

// Each row lists the seven expected texts in the order systemRows reads them: CPU load, uptime,
// temperature, thread heap, stack heap, logging, RAM.
void TestStatusDialogs::systemRows_data()
{
    QTest::addColumn<SystemStats>("stats");
    QTest::addColumn<QStringList>("rows");

    SystemStats typical;
    typical.cpuLoad = 12.5f;
    typical.temperature = 25;
    // 3661 s = 1 h + 1 m + 1 s, and 25 °C = 25 × 9 / 5 + 32 = 77 °F.
    typical.uptime = 3661;
    typical.ramUsed = 65536;
    typical.ramTotal = 131072;
    // 1000 stays in bytes. 2000 / 1024 ≈ 1.95 shows as 2.0 kB, and 1000 / 2000 gives 50.0%.
    typical.threadHeapUsed = 1000;
    typical.threadHeapTotal = 2000;
    // Units step by 1024, so 3 × 1024 × 1024 and 4 × 1024 × 1024 show as 3.0 mB and 4.0 mB at
    // 75.0%. RAM used keeps three decimals (64.000 kB) while its total keeps one (128.0 kB).
    typical.loggingUsed = 3 * 1024 * 1024;
    typical.loggingTotal = 4 * 1024 * 1024;
    // The stack heap fields stay zero; a zero total must show 0.0% rather than the result of
    // dividing by zero.
    QTest::newRow("typical, an empty stack heap without nan%")
        << typical
        << QStringList { "12.50%", "1 h 1 m 1 s", "25 °C [77 °F]", "1000.0 bytes / 2.0 kB [50.0%]",
               "0.0 bytes / 0.0 bytes [0.0%]", "3.0 mB / 4.0 mB [75.0%]", "64.000 kB / 128.0 kB [50.0%]" };

    SystemStats minute;
    minute.uptime = 60;
    minute.temperature = -40;
    // 1023 is one short of the 1024 step, so it stays in bytes, and 1023 / 1024 = 99.9%.
    minute.ramUsed = 1023;
    minute.ramTotal = 1024;
    // Exactly 60 s is not carried into a minute. −40 is where both scales meet: −40 × 9 / 5 + 32 =
    // −40.
    QTest::newRow("60 s stays seconds, -40 is -40 in both")
        << minute
        << QStringList { "0.00%", "0 h 0 m 60 s", "-40 °C [-40 °F]", "0.0 bytes / 0.0 bytes [0.0%]",
               "0.0 bytes / 0.0 bytes [0.0%]", "0.0 bytes / 0.0 bytes [0.0%]",
               "1023.000 bytes / 1.0 kB [99.9%]" };

    SystemStats hour;
    hour.uptime = 3600;
    // −1 °C is 30.2 °F, but the expected 31 is what integer math gives: −9 / 5 truncates to −1,
    // plus 32 makes 31.
    hour.temperature = -1;
    // 99.999 rounds to 100.00 at two decimals. Exactly 3600 s shows as 60 minutes, not as an hour.
    hour.cpuLoad = 99.999f;
    QTest::newRow("3600 s is 60 minutes, Fahrenheit in integers")
        << hour
        << QStringList { "100.00%", "0 h 60 m 0 s", "-1 °C [31 °F]", "0.0 bytes / 0.0 bytes [0.0%]",
               "0.0 bytes / 0.0 bytes [0.0%]", "0.0 bytes / 0.0 bytes [0.0%]",
               "0.000 bytes / 0.0 bytes [0.0%]" };
}

void TestStatusDialogs::systemRows()
{
    QFETCH(SystemStats, stats);
    QFETCH(QStringList, rows);
    // The dialog is built with empty stats and three buses and only then updated, so the rows must
    // follow update() rather than the constructor's values.
    vx::SystemStatsDialog dialog(SystemStats(), 3, nullptr);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("System Stats"));
    QCOMPARE(dialog.size(), QSize(674, 201));
    dialog.update(stats);
    // The order of these names must match the order of the rows column.
    const char *labels[] = { "lblCpuLoad", "lblUptime", "lblTemperature", "lblThreadHeap", "lblStackHeap",
        "lblLogging", "lblRam" };
    QStringList shown;
    for (const char *label : labels)
        shown << text(dialog, label);
    QCOMPARE(shown, rows);
    // The rows in their order, with their names.
    const auto *form = dialog.findChild<QLabel *>(QStringLiteral("lblCpuLoad"))
                           ->parentWidget()
                           ->findChild<QFormLayout *>();
    // The form is reached through the CPU label's parent widget, because the layout is a child of
    // the widget holding the rows. Each row's label-role item is cast to QLabel to read its
    // caption.
    QStringList names;
    for (int row = 0; row < form->rowCount(); ++row)
        names << qobject_cast<QLabel *>(form->itemAt(row, QFormLayout::LabelRole)->widget())->text();
    QCOMPARE(names,
        QStringList(
            { "CPU Load:", "Uptime:", "Temperature:", "Thread Heap:", "Stack Heap:", "Logging:", "RAM:" }));
}

void TestStatusDialogs::busTabs_data()
{
    QTest::addColumn<int>("busCount");
    QTest::addColumn<int>("tabs");
    // Lumo and Varo give their editions' bus counts. 20 asks for more tabs than there are records,
    // and the tab count stops at 8.
    QTest::newRow("Lumo") << 3 << 3;
    QTest::newRow("Varo") << 8 << 8;
    QTest::newRow("no bus") << 0 << 0;
    QTest::newRow("more than the records") << 20 << 8;
}

void TestStatusDialogs::busTabs()
{
    QFETCH(int, busCount);
    QFETCH(int, tabs);
    SystemStats stats;
    // Each record gets a distinct RX count of 100 + index, so tab t can be checked against its own
    // bus, which shows 100 + t.
    for (size_t b = 0; b < stats.buses.size(); ++b)
        stats.buses[b].rxFrames = quint32(100 + b);
    vx::SystemStatsDialog dialog(stats, busCount, nullptr);
    auto *tabWidget = dialog.findChild<QTabWidget *>(QStringLiteral("tabBuses"));
    QCOMPARE(tabWidget->count(), tabs);
    for (int t = 0; t < tabs; ++t) {
        // Tabs are numbered from 1 while records are indexed from 0.
        QCOMPARE(tabWidget->tabText(t), QStringLiteral("Bus %1").arg(t + 1));
        QCOMPARE(text(*tabWidget->widget(t), "lblRxCount"), QString::number(100 + t));
    }
}

void TestStatusDialogs::busRows_data()
{
    // The state byte is a bit mask: bit 0 is warning, bit 1 passive and bit 2 bus off, so 7 sets
    // all three.
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("passive");
    QTest::addColumn<bool>("warning");
    QTest::addColumn<bool>("busOff");
    QTest::newRow("none") << 0 << false << false << false;
    QTest::newRow("bit 0: warning") << 1 << false << true << false;
    QTest::newRow("bit 1: passive") << 2 << true << false << false;
    QTest::newRow("bit 2: bus off only") << 4 << false << false << true;
    QTest::newRow("all") << 7 << true << true << true;
}

void TestStatusDialogs::busRows()
{
    QFETCH(int, state);
    QFETCH(bool, passive);
    QFETCH(bool, warning);
    QFETCH(bool, busOff);
    vx::BusStatsWidget widget;
    SystemStats::Bus bus;
    bus.rxErrors = 3;
    bus.txErrors = 250;
    bus.state = quint8(state);
    // 1234 shows as 12.34: the value is divided by 100 and printed with two decimals.
    bus.load = 1234;
    // 4000000000 is above the signed 32-bit range, so it prints unchanged only if it is read as
    // unsigned.
    bus.rxFrames = 4000000000u;
    bus.txFrames = 7;
    bus.lostCycles = 9;
    widget.update(bus);
    QCOMPARE(text(widget, "lblRxErrors"), QStringLiteral("3"));
    QCOMPARE(text(widget, "lblTxErrors"), QStringLiteral("250"));
    QCOMPARE(widget.findChild<QCheckBox *>(QStringLiteral("chkErrorPassive"))->isChecked(), passive);
    QCOMPARE(widget.findChild<QCheckBox *>(QStringLiteral("chkErrorWarning"))->isChecked(), warning);
    QCOMPARE(widget.findChild<QCheckBox *>(QStringLiteral("chkBusOff"))->isChecked(), busOff);
    QCOMPARE(text(widget, "lblBusLoad"), QStringLiteral("12.34"));
    QCOMPARE(text(widget, "lblRxCount"), QStringLiteral("4000000000"));
    QCOMPARE(text(widget, "lblTxCount"), QStringLiteral("7"));
    // isVisible() only tells anything once the widget is shown. The lost-cycles row stays hidden
    // even though update() set its text.
    widget.show();
    QVERIFY(!widget.findChild<QLabel *>(QStringLiteral("lblLostCycles"))->isVisible());
}

void TestStatusDialogs::reconnectDialog()
{
    vx::ReconnectDialog dialog(4321);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Reconnecting..."));
    QCOMPARE(dialog.size(), QSize(443, 83));
    QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(dialog.windowModality(), Qt::ApplicationModal);
    QCOMPARE(text(dialog, "lblInfo"), QStringLiteral("Reconnecting to device 4321"));
    // The spy counts rejected() emissions; clicking Cancel must reject exactly once.
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    dialog.show();
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("pbCancel")), Qt::LeftButton);
    QCOMPARE(rejected.size(), 1);
}

void TestStatusDialogs::newConfigEdition_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("edition");
    QTest::addColumn<int>("buses");
    QTest::newRow("Lumo") << 0 << "Lumo" << 3;
    QTest::newRow("Varo") << 1 << "Varo" << 8;
    // With no row chosen (−1), the dialog falls back to Varo with 8 buses.
    QTest::newRow("no row chosen") << -1 << "Varo" << 8;
}

void TestStatusDialogs::newConfigEdition()
{
    QFETCH(int, row);
    QFETCH(QString, edition);
    QFETCH(int, buses);
    vx::NewConfigDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("New Config"));
    QCOMPARE(dialog.size(), QSize(269, 157));
    auto *list = dialog.findChild<QListWidget *>(QStringLiteral("lstDevice"));
    QCOMPARE(list->count(), 2);
    // Selecting the row is enough: edition() and busCount() are read without accepting the dialog.
    list->setCurrentRow(row);
    QCOMPARE(dialog.edition(), edition);
    QCOMPARE(dialog.busCount(), buses);
}

void TestStatusDialogs::aboutShowsBothVersions()
{
    vx::AboutDialog about;
    QCOMPARE(about.windowTitle(), QStringLiteral("About"));
    QCOMPARE(text(about, "lblApplicationVersion"), QStringLiteral("1.0.1"));
    QCOMPARE(text(about, "lblApplicationBuild"), QStringLiteral("4"));
    // The expected firmware numbers come from the carried-version constant, while the dialog reads
    // them from the carried package file, so the two must agree.
    const vx::FirmwareVersion &fw = vx::CarriedFirmwareVersion;
    QCOMPARE(text(about, "lblFirmwareVersion"),
        QStringLiteral("%1.%2.%3").arg(fw.major).arg(fw.minor).arg(fw.patch));
    QCOMPARE(text(about, "lblFirmwareBuild"), QString::number(fw.build));
    // A null pixmap here means the device image did not load from resources.
    QVERIFY(!about.findChild<QLabel *>(QStringLiteral("lblPicture"))->pixmap().isNull());
}

void TestStatusDialogs::logoMenuBar()
{
    vx::LogoMenuBar bar;
    QVERIFY(!bar.logo().isNull());
    bar.addMenu(QStringLiteral("&File"));
    bar.resize(600, 24);
    const QImage shot = bar.grab().toImage();
    // The right end carries the logo: pixels unlike the bar's empty middle.
    const QRgb empty = shot.pixel(300, 12);
    int drawn = 0;
    // Scans a strip as wide as the logo at the right edge and counts the pixels that differ from
    // that background; more than 50 means something was drawn there.
    for (int x = 600 - bar.logo().width(); x < 600; ++x) {
        for (int y = 0; y < shot.height(); ++y)
            drawn += shot.pixel(x, y) != empty ? 1 : 0;
    }
    QVERIFY(drawn > 50);
}

QTEST_MAIN(TestStatusDialogs)
#include "tst_statusdialogs.moc"
