/*
 * Exercises BusSettingsWidget and ConfigForm by finding their controls by object name, changing
 * them as a user would, and checking both the BusSettings record and the settingChanged reports.
 * Spies are created after the page is built, so only changes caused by the test's own action are
 * counted. Tests that type into the statistics ID field show the page and wait until it is active,
 * so key clicks reach the focused field. They also hold a ModalScript, so any message box is
 * answered or fails the test instead of blocking it.
 */
#include "config/deviceconfiguration.h"
#include "support/gui/modalscript.h"
#include "support/tempenv.h"
#include "ui/configform.h"
#include "ui/form/bussettingswidget.h"
#include "ui/form/hexedit.h"
#include "ui/form/statsidinput.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using vx::BusSettings;
using vx::BusSettingsWidget;
using vx::HexEdit;
using vx::StatsIdInput;
using vx::test::ModalScript;

namespace {
// Must equal the box text exactly, because ModalScript::box compares the text without a pattern.
const QString InvalidIdText
    = QStringLiteral("Please enter an ID from 0x000 to 0x7FF for the statistic transmit.");

// Takes the first argument of each caught signal, the setting kind, in the order the signals were
// emitted.
QList<int> kinds(const QSignalSpy &spy)
{
    QList<int> result;
    for (const QList<QVariant> &arguments : spy)
        result.append(arguments.at(0).toInt());
    return result;
}

QStringList items(const QComboBox *box)
{
    QStringList result;
    for (int i = 0; i < box->count(); ++i)
        result.append(box->itemText(i));
    return result;
}
} // namespace

// The Settings page: every control writes into the bus's settings record and reports which
// setting changed; mode and rate follow each other; the statistics CAN ID field keeps only
// complete standard identifiers.
class TestBusSettings : public QObject
{
    Q_OBJECT
private slots:
    void showsTheRecord();
    void modeSelectsRate_data();
    void modeSelectsRate();
    void rateSelectsMode_data();
    void rateSelectsMode();
    void checkBoxesAndName_data();
    void checkBoxesAndName();
    void statsIdInput_data();
    void statsIdInput();
    void statsIdEntry_data();
    void statsIdEntry();
    void partlyTypedIdIsRestored();
    void oneBoxPerEntry();
    void watermark_data();
    void watermark();

private:
    // Lives as long as the test object, so HOME stays redirected for every test function.
    vx::test::TempHome m_home;
};

void TestBusSettings::showsTheRecord()
{
    BusSettings settings;
    settings.setMode(BusSettings::CAN20B);
    settings.setRate(BusSettings::Rate1M);
    settings.setSendStats(true);
    settings.setStatsId(0x1A);
    settings.setName(QStringLiteral("Chassis"));
    settings.setWatermark(BusSettings::Quarter);
    BusSettingsWidget page(settings);
    // Lists are compared by visible text. The rate list puts the classic rates at indexes 0 to 3
    // and the two FD rates at 4 and 5.
    QCOMPARE(items(page.findChild<QComboBox *>(QStringLiteral("_mode"))),
        QStringList({ "Disabled", "CAN 2.0B", "ISO CANFD" }));
    QCOMPARE(items(page.findChild<QComboBox *>(QStringLiteral("_baud"))),
        QStringList({ "100K", "250K", "500K", "1M", "500K Nominal/2M Data", "500K Nominal/5M Data" }));
    QCOMPARE(page.findChild<QComboBox *>(QStringLiteral("_baud"))->currentText(), QStringLiteral("1M"));
    QVERIFY(page.findChild<QComboBox *>(QStringLiteral("_baud"))->isEnabled());
    // Statistics ID 0x1A is shown as three lower-case hex digits, "01a".
    QCOMPARE(page.findChild<HexEdit *>(QStringLiteral("_canId"))->text(), QStringLiteral("01a"));
    QVERIFY(!page.findChild<HexEdit *>(QStringLiteral("_canId"))->isHidden());
    QCOMPARE(page.findChild<QLineEdit *>(QStringLiteral("_leName"))->text(), QStringLiteral("Chassis"));
    QVERIFY(page.findChild<QCheckBox *>(QStringLiteral("_txEnable"))->isChecked());
    QCOMPARE(items(page.findChild<QComboBox *>(QStringLiteral("_watermark"))),
        QStringList({ "Half", "Quarter", "Off" }));
    // Index 1 of Half, Quarter, Off is Quarter, the stored watermark.
    QCOMPARE(page.findChild<QComboBox *>(QStringLiteral("_watermark"))->currentIndex(), 1);

    // A record left at its defaults gets a disabled rate box and a hidden ID field.
    BusSettings disabled;
    BusSettingsWidget disabledPage(disabled);
    QVERIFY(!disabledPage.findChild<QComboBox *>(QStringLiteral("_baud"))->isEnabled());
    QVERIFY(disabledPage.findChild<HexEdit *>(QStringLiteral("_canId"))->isHidden());
}

void TestBusSettings::modeSelectsRate_data()
{
    QTest::addColumn<int>("fromMode");
    QTest::addColumn<int>("fromRate");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("rate");
    QTest::addColumn<bool>("rateEnabled");
    // Columns are combo indexes. Modes are 0 Disabled, 1 CAN 2.0B and 2 ISO CANFD; rate 4 is 500K
    // Nominal/2M Data and rate 2 is 500K.
    QTest::newRow("ISO CANFD selects 2M") << 1 << int(BusSettings::Rate1M) << 2 << 4 << true;
    QTest::newRow("CAN 2.0B from an FD rate selects 500K")
        << 2 << int(BusSettings::Rate500K5M) << 1 << 2 << true;
    QTest::newRow("CAN 2.0B from Disabled keeps 250K") << 0 << int(BusSettings::Rate250K) << 1 << 1 << true;
    // Disabling also moves the rate to index 1, 250K, and greys out the rate box.
    QTest::newRow("Disabled selects 250K") << 1 << int(BusSettings::Rate1M) << 0 << 1 << false;
}

void TestBusSettings::modeSelectsRate()
{
    QFETCH(int, fromMode);
    QFETCH(int, fromRate);
    QFETCH(int, mode);
    QFETCH(int, rate);
    QFETCH(bool, rateEnabled);
    BusSettings settings;
    settings.setMode(fromMode);
    settings.setRate(fromRate);
    BusSettingsWidget page(settings);
    // Created after the page so that filling the controls from the record is not counted.
    QSignalSpy changed(&page, &BusSettingsWidget::settingChanged);
    page.findChild<QComboBox *>(QStringLiteral("_mode"))->setCurrentIndex(mode);
    QCOMPARE(settings.mode(), mode);
    QCOMPARE(settings.rate(), rate);
    auto *baud = page.findChild<QComboBox *>(QStringLiteral("_baud"));
    QCOMPARE(baud->currentIndex(), rate);
    QCOMPARE(baud->isEnabled(), rateEnabled);
    // One report: re-showing the rate is not a second change.
    QCOMPARE(kinds(changed), QList<int>({ BusSettings::Mode }));
}

void TestBusSettings::rateSelectsMode_data()
{
    QTest::addColumn<int>("fromMode");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("mode");
    // Rate 0 is 100K, a classic rate, so an FD bus falls back to CAN 2.0B (1). Rate 5 is the 5M
    // data rate, which forces ISO CANFD (2).
    QTest::newRow("100K on an FD bus sets CAN 2.0B") << int(BusSettings::ISOCANFD) << 0 << 1;
    QTest::newRow("5M on a classic bus sets ISO CANFD") << int(BusSettings::CAN20B) << 5 << 2;
}

void TestBusSettings::rateSelectsMode()
{
    QFETCH(int, fromMode);
    QFETCH(int, rate);
    QFETCH(int, mode);
    BusSettings settings;
    settings.setMode(fromMode);
    BusSettingsWidget page(settings);
    QSignalSpy changed(&page, &BusSettingsWidget::settingChanged);
    QSignalSpy edited(&page, &BusSettingsWidget::settingsEdited);
    page.findChild<QComboBox *>(QStringLiteral("_baud"))->setCurrentIndex(rate);
    QCOMPARE(settings.rate(), rate);
    QCOMPARE(settings.mode(), mode);
    QCOMPARE(page.findChild<QComboBox *>(QStringLiteral("_mode"))->currentIndex(), mode);
    // The mode that follows the rate is not reported on its own: there is one Rate report and
    // exactly one settingsEdited.
    QCOMPARE(kinds(changed), QList<int>({ BusSettings::Rate }));
    QCOMPARE(edited.count(), 1);
}

void TestBusSettings::checkBoxesAndName_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("kind");
    QTest::newRow("termination") << "_termination" << int(BusSettings::Termination);
    QTest::newRow("send stats") << "_sendStats" << int(BusSettings::SendStats);
    QTest::newRow("tx enable") << "_txEnable" << int(BusSettings::TxEnable);
    QTest::newRow("bus load") << "_busLoad" << int(BusSettings::BusLoad);
}

void TestBusSettings::checkBoxesAndName()
{
    QFETCH(QString, control);
    QFETCH(int, kind);
    BusSettings settings;
    settings.setMode(BusSettings::CAN20B);
    BusSettingsWidget page(settings);
    QSignalSpy changed(&page, &BusSettingsWidget::settingChanged);
    auto *box = page.findChild<QCheckBox *>(control);
    // click() toggles from whatever the default is, so the checked state is read back rather than
    // assumed.
    box->click();
    QCOMPARE(kinds(changed), QList<int>({ kind }));
    const bool on = box->isChecked();
    switch (kind) {
    case BusSettings::Termination:
        QCOMPARE(settings.termination(), on);
        break;
    case BusSettings::SendStats:
        QCOMPARE(settings.sendStats(), on);
        // The ID field is visible exactly while sending statistics is on.
        QCOMPARE(page.findChild<HexEdit *>(QStringLiteral("_canId"))->isHidden(), !on);
        break;
    case BusSettings::TxEnable:
        QCOMPARE(settings.txEnable(), on);
        break;
    default:
        QCOMPARE(settings.busLoad(), on);
    }

    auto *name = page.findChild<QLineEdit *>(QStringLiteral("_leName"));
    name->setText(QStringLiteral("Body"));
    // The name is taken on editingFinished, which is emitted by hand because setText does not emit
    // it.
    emit name->editingFinished();
    QCOMPARE(settings.name(), QStringLiteral("Body"));
    // Only the last report is checked, because the check box report comes before it.
    QCOMPARE(kinds(changed).last(), int(BusSettings::Name));
}

void TestBusSettings::statsIdInput_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<quint32>("value");
    // Valid IDs run from 0x000 to 0x7FF; a single digit or empty text is Incomplete rather than
    // out of range.
    QTest::newRow("three digits") << "7ff" << int(StatsIdInput::Valid) << 0x7FFu;
    QTest::newRow("upper case") << "1AB" << int(StatsIdInput::Valid) << 0x1ABu;
    QTest::newRow("800 is out of range") << "800" << int(StatsIdInput::OutOfRange) << 0u;
    QTest::newRow("fff is out of range") << "fff" << int(StatsIdInput::OutOfRange) << 0u;
    QTest::newRow("one digit") << "7" << int(StatsIdInput::Incomplete) << 0u;
    QTest::newRow("empty") << "" << int(StatsIdInput::Incomplete) << 0u;
}

void TestBusSettings::statsIdInput()
{
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(quint32, value);
    const StatsIdInput input(text);
    QCOMPARE(int(input.kind()), kind);
    // The value only means something for Valid input, so it is compared only then.
    if (kind == StatsIdInput::Valid)
        QCOMPARE(input.value(), value);
}

void TestBusSettings::statsIdEntry_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<quint32>("stored");
    QTest::newRow("7ff is taken") << "7ff" << false << 0x7FFu;
    // A refused ID leaves 0x123, the value the page started with.
    QTest::newRow("800 shows Invalid ID and keeps the old one") << "800" << true << 0x123u;
}

void TestBusSettings::statsIdEntry()
{
    QFETCH(QString, typed);
    QFETCH(bool, refused);
    QFETCH(quint32, stored);
    BusSettings settings;
    settings.setMode(BusSettings::CAN20B);
    settings.setSendStats(true);
    settings.setStatsId(0x123);
    BusSettingsWidget page(settings);
    page.show();
    // Key clicks go to the focus widget, which needs the window to be active.
    QVERIFY(QTest::qWaitForWindowActive(&page));
    auto *id = page.findChild<HexEdit *>(QStringLiteral("_canId"));
    id->setFocus(Qt::TabFocusReason);
    QSignalSpy changed(&page, &BusSettingsWidget::settingChanged);
    // Created before typing so the Invalid ID box raised on Return gets answered; with no step
    // scripted, any box fails the test.
    ModalScript script;
    if (refused)
        script.box(QStringLiteral("Invalid ID"), InvalidIdText);
    QTest::keyClicks(id, typed);
    QTest::keyClick(id, Qt::Key_Return);
    QCOMPARE(settings.statsId(), stored);
    QCOMPARE(id->value(), stored);
    // Reported in both cases.
    QCOMPARE(kinds(changed), QList<int>({ BusSettings::StatsId }));
}

void TestBusSettings::partlyTypedIdIsRestored()
{
    BusSettings settings;
    settings.setMode(BusSettings::CAN20B);
    settings.setSendStats(true);
    settings.setStatsId(0x123);
    BusSettingsWidget page(settings);
    page.show();
    QVERIFY(QTest::qWaitForWindowActive(&page));
    auto *id = page.findChild<HexEdit *>(QStringLiteral("_canId"));
    id->setFocus(Qt::TabFocusReason);
    ModalScript script;
    // A single digit is Incomplete: Return leaves the text as typed and raises no box, which the
    // empty script would catch.
    QTest::keyClicks(id, QStringLiteral("7"));
    QTest::keyClick(id, Qt::Key_Return);
    QCOMPARE(id->text(), QStringLiteral("7"));
    // Moving focus away puts the stored ID back in place of the partial text.
    page.findChild<QLineEdit *>(QStringLiteral("_leName"))->setFocus(Qt::TabFocusReason);
    QCOMPARE(id->text(), QStringLiteral("123"));
    QCOMPARE(settings.statsId(), 0x123u);
}

void TestBusSettings::oneBoxPerEntry()
{
    BusSettings settings;
    settings.setMode(BusSettings::CAN20B);
    settings.setSendStats(true);
    BusSettingsWidget page(settings);
    page.show();
    QVERIFY(QTest::qWaitForWindowActive(&page));
    auto *id = page.findChild<HexEdit *>(QStringLiteral("_canId"));
    id->setFocus(Qt::TabFocusReason);
    ModalScript script;
    // Exactly one box is scripted, so a second box would fail as unexpected.
    script.box(QStringLiteral("Invalid ID"), InvalidIdText);
    QTest::keyClicks(id, QStringLiteral("900"));
    QTest::keyClick(id, Qt::Key_Return);
    // Leaving the field after the refused entry asks nothing more.
    page.findChild<QLineEdit *>(QStringLiteral("_leName"))->setFocus(Qt::TabFocusReason);
    // seen lists every box shown, so a size of 1 confirms the single refusal.
    QCOMPARE(script.seen().size(), 1);
    // 0x900 is out of range, so the ID the page started with, 0, stays.
    QCOMPARE(settings.statsId(), 0u);
}

void TestBusSettings::watermark_data()
{
    QTest::addColumn<int>("bus");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("choose");
    QTest::addColumn<int>("result");
    const QStringList three { "Half", "Quarter", "Off" };
    const QStringList two { "On", "Off" };
    // Bus names count from 1 and the column from 0. Bus 3 (index 2) offers three choices; bus 4
    // (index 3) offers only On and Off.
    QTest::newRow("bus 3 Quarter") << 2 << 1 << three << 1 << 2 << 2;
    // On the two-item box, stored Half (0) shows as On and Quarter (1) shows as Off. Choosing Off
    // stores 2 and choosing On stores 0.
    QTest::newRow("bus 4 Half shows On, Off stores 2") << 3 << 0 << two << 0 << 1 << 2;
    QTest::newRow("bus 4 Quarter shows Off, On stores 0") << 3 << 1 << two << 1 << 0 << 0;
}

void TestBusSettings::watermark()
{
    QFETCH(int, bus);
    QFETCH(int, stored);
    QFETCH(QStringList, offered);
    QFETCH(int, shown);
    QFETCH(int, choose);
    QFETCH(int, result);
    auto configuration = vx::DeviceConfigurationPtr::create(8);
    configuration->bus(bus)->settings().setWatermark(stored);
    // The form reports settingChanged with the bus index and the kind, both checked below.
    vx::ConfigForm form(configuration, bus);
    QSignalSpy changed(&form, &vx::ConfigForm::settingChanged);
    auto *box = form.findChild<QComboBox *>(QStringLiteral("_watermark"));
    QCOMPARE(items(box), offered);
    QCOMPARE(box->currentIndex(), shown);
    box->setCurrentIndex(choose);
    QCOMPARE(configuration->bus(bus)->settings().watermark(), result);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0), QList<QVariant>({ bus, int(BusSettings::Watermark) }));
}

QTEST_MAIN(TestBusSettings)
#include "tst_bussettings.moc"
