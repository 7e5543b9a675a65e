/*
 * Checks how DeviceVersion parses text of the form major.minor.patch, then a lower-case b and a
 * build number. It also checks how two versions are ordered and how a version is built from the
 * carried firmware version. Each *_data slot fills a table whose rows compare() and parse() fetch
 * by column name. On every compare row, compareVersions and operator== must agree with each other.
 */
#include "link/deviceversion.h"

#include <QTest>

using vx::DeviceVersion;
using vx::VersionOrder;

// VersionOrder is used as a column type in compare_data, and QTest::addColumn needs the type
// registered with the meta-type system.
Q_DECLARE_METATYPE(vx::VersionOrder)

class TestDeviceVersion : public QObject
{
    Q_OBJECT

private slots:
    void compare_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("package");
        QTest::addColumn<VersionOrder>("order");
        QTest::newRow("older build") << "1.2.3b4"
                                     << "1.2.3b5" << VersionOrder::DeviceOlder;
        // The order is settled field by field from major down: the minor 3 against 2 decides this
        // row, even though the package's patch 9 and build 99 are larger.
        QTest::newRow("newer minor beats a lower patch and build") << "1.3.0b0"
                                                                   << "1.2.9b99" << VersionOrder::DeviceNewer;
        QTest::newRow("same") << "2.4.1b317"
                              << "2.4.1b317" << VersionOrder::Same;
        QTest::newRow("older major") << "1.9.9b999"
                                     << "2.0.0b0" << VersionOrder::DeviceOlder;
        QTest::newRow("newer patch") << "2.4.2b0"
                                     << "2.4.1b317" << VersionOrder::DeviceNewer;
        QTest::newRow("newer build") << "2.4.1b318"
                                     << "2.4.1b317" << VersionOrder::DeviceNewer;
        // 2147483648 is 2^31, so a signed 32-bit comparison would read it as negative and call the
        // device older; the row expects DeviceNewer instead.
        QTest::newRow("compared unsigned") << "2147483648.0.0b0"
                                           << "1.0.0b0" << VersionOrder::DeviceNewer;
        // 4294967295 is the largest 32-bit unsigned value, so the build field must hold the whole
        // unsigned range.
        QTest::newRow("largest build") << "0.0.0b4294967295"
                                       << "0.0.0b0" << VersionOrder::DeviceNewer;
    }

    void compare()
    {
        QFETCH(QString, device);
        QFETCH(QString, package);
        QFETCH(VersionOrder, order);
        DeviceVersion d;
        DeviceVersion p;
        QVERIFY(DeviceVersion::parse(device, d));
        QVERIFY(DeviceVersion::parse(package, p));
        QCOMPARE(vx::compareVersions(d, p), order);
        // operator== must give true on the Same row and false on every other row.
        QCOMPARE(d == p, order == VersionOrder::Same);
    }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "2.4.1b317" << true;
        QTest::newRow("zeros") << "0.0.0b0" << true;
        // Each field at the 32-bit unsigned maximum is accepted; the next row, one above it, must
        // be refused rather than wrap to 0.
        QTest::newRow("largest") << "4294967295.4294967295.4294967295b4294967295" << true;
        QTest::newRow("too large") << "4294967296.0.0b0" << false;
        QTest::newRow("no build") << "2.4.1" << false;
        QTest::newRow("two parts") << "2.4b1" << false;
        QTest::newRow("negative") << "-1.0.0b0" << false;
        QTest::newRow("spaces") << " 2.4.1b317" << false;
        QTest::newRow("capital B") << "2.4.1B317" << false;
        QTest::newRow("empty") << "" << false;
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        // The version starts at 9.9.9b9 so the check below can show that a refused parse leaves it
        // untouched rather than partly filled.
        DeviceVersion v { 9, 9, 9, 9 };
        QCOMPARE(DeviceVersion::parse(text, v), valid);
        // Valid text must come back unchanged from toString, which pins the exact format,
        // including the lower-case b.
        QCOMPARE(v.toString(), valid ? text : QStringLiteral("9.9.9b9"));
    }

    void fromCarriedFirmware()
    {
        // fromFirmware must carry each of the four fields across unchanged; the expected text is
        // built field by field in the same format that parse accepts.
        const DeviceVersion v = DeviceVersion::fromFirmware(vx::CarriedFirmwareVersion);
        QCOMPARE(v.toString(),
            QStringLiteral("%1.%2.%3b%4")
                .arg(vx::CarriedFirmwareVersion.major)
                .arg(vx::CarriedFirmwareVersion.minor)
                .arg(vx::CarriedFirmwareVersion.patch)
                .arg(vx::CarriedFirmwareVersion.build));
    }
};

QTEST_GUILESS_MAIN(TestDeviceVersion)
#include "tst_deviceversion.moc"
