/*
 * Checks how the simulator's command line is parsed into SimOptions. It covers the values used
 * when only an address is given, the effect of every option, the exact error text for each kind of
 * bad input, and the help and version output. SimOptions::parse takes the argument list with the
 * program name first and fills the options. On bad input it returns false with an error message.
 * For help and version it also returns false, but leaves the error empty and puts the output in
 * its last argument.
 */
#include "app/version.h"
#include "sim/simoptions.h"

#include <QTest>

using vx::sim::SimOptions;

namespace {
// Puts the program name in front, as in a real argument list. The help text is expected to start
// with this name.
QStringList args(const QStringList &options)
{
    return QStringList { QStringLiteral("vxgw-sim") } + options;
}
} // namespace

class TestSimOptions : public QObject
{
    Q_OBJECT

private slots:
    void defaults()
    {
        SimOptions o;
        QString error;
        QString help;
        // Only an address is passed, so every other field shows its default.
        QVERIFY2(
            SimOptions::parse(args({ QStringLiteral("--address"), QStringLiteral("::1") }), o, error, help),
            qPrintable(error));
        QCOMPARE(o.identity.serial, 1234u);
        QCOMPARE(o.identity.version, vx::DeviceVersion::fromFirmware(vx::CarriedFirmwareVersion));
        QCOMPARE(o.identity.buses, quint8(8));
        // The default name is "gw-" followed by the serial, here 1234. everyOption shows the same
        // rule with 77.
        QCOMPARE(o.identity.name, QStringLiteral("gw-1234"));
        QCOMPARE(o.identity.maxTx, quint16(256));
        QCOMPARE(o.identity.maxRx, quint16(256));
        QCOMPARE(o.identity.maxSignals, quint16(4096));
        QVERIFY(!o.identity.bootloader);
        QVERIFY(!o.identity.logging);
        QCOMPARE(o.port, quint16(31415));
        QCOMPARE(o.address, QHostAddress(QStringLiteral("::1")));
        // By default no drop or stall is scheduled.
        QCOMPARE(o.faults.dropAfter(), vx::sim::FaultPlan::Never);
        QCOMPARE(o.faults.stallAfter(), vx::sim::FaultPlan::Never);
        QVERIFY(!o.faults.garbageHeader());
        QVERIFY(o.rejections.isEmpty());
    }

    void everyOption()
    {
        SimOptions o;
        QString error;
        QString help;
        const QStringList options { QStringLiteral("--serial=77"),
            QStringLiteral("--firmware-version=1.3.0b0"), QStringLiteral("--buses=3"),
            QStringLiteral("--address=fd10::2"), QStringLiteral("--port=0"), QStringLiteral("--max-tx=10"),
            QStringLiteral("--max-rx=0x20"), QStringLiteral("--max-signals=300"),
            QStringLiteral("--bootloader"), QStringLiteral("--logging"), QStringLiteral("--drop-after=3"),
            QStringLiteral("--stall-after=2"), QStringLiteral("--corrupt-crc=data"),
            QStringLiteral("--garbage-header"), QStringLiteral("--reject=0x1117:20"),
            QStringLiteral("--reject=4369:-2"), QStringLiteral("-v") };
        QVERIFY2(SimOptions::parse(args(options), o, error, help), qPrintable(error));
        QCOMPARE(o.identity.serial, 77u);
        QCOMPARE(o.identity.version.toString(), QStringLiteral("1.3.0b0"));
        QCOMPARE(o.identity.buses, quint8(3));
        QCOMPARE(o.identity.name, QStringLiteral("gw-77"));
        QCOMPARE(o.address, QHostAddress(QStringLiteral("fd10::2")));
        // Port 0 is accepted and kept as given.
        QCOMPARE(o.port, quint16(0));
        QCOMPARE(o.identity.maxTx, quint16(10));
        // Numbers may be given in hex: 0x20 becomes 32.
        QCOMPARE(o.identity.maxRx, quint16(32));
        QCOMPARE(o.identity.maxSignals, quint16(300));
        QVERIFY(o.identity.bootloader);
        QVERIFY(o.identity.logging);
        QCOMPARE(o.faults.dropAfter(), 3);
        QCOMPARE(o.faults.stallAfter(), 2);
        QVERIFY(o.faults.corrupts(18));
        QVERIFY(o.faults.garbageHeader());
        QCOMPARE(o.rejections.value(0x1117), 20);
        // Codes may also be given in decimal (4369 is 0x1111), and the error may be negative.
        QCOMPARE(o.rejections.value(0x1111), -2);
        QVERIFY(o.verbose);
    }

    void errors_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("error");
        QTest::newRow("bad serial") << QStringList { QStringLiteral("--serial=x") }
                                    << QStringLiteral("bad value \"x\" for --serial");
        // 0x100000000 is one more than the largest 32-bit value, so the serial must be refused.
        QTest::newRow("serial too big") << QStringList { QStringLiteral("--serial=0x100000000") }
                                        << QStringLiteral("bad value \"0x100000000\" for --serial");
        QTest::newRow("buses above 255") << QStringList { QStringLiteral("--buses=256") }
                                         << QStringLiteral("bad value \"256\" for --buses");
        QTest::newRow("negative count") << QStringList { QStringLiteral("--drop-after=-1") }
                                        << QStringLiteral("bad value \"-1\" for --drop-after");
        QTest::newRow("version without build") << QStringList { QStringLiteral("--firmware-version=1.2.3") }
                                               << QStringLiteral("bad version \"1.2.3\" (expected A.B.CbD)");
        QTest::newRow("corrupt unknown kind") << QStringList { QStringLiteral("--corrupt-crc=foo") }
                                              << QStringLiteral("bad message kind \"foo\" for --corrupt-crc");
        QTest::newRow("rejection without error")
            << QStringList { QStringLiteral("--reject=0x1111") }
            << QStringLiteral("bad rejection \"0x1111\" (expected CODE:ERR)");
        QTest::newRow("rejection with bad error")
            << QStringList { QStringLiteral("--reject=0x1111:x") }
            << QStringLiteral("bad rejection \"0x1111:x\" (expected CODE:ERR)");
        // A code name the parser does not know gets the same message as a malformed rejection.
        QTest::newRow("rejection of an unknown name")
            << QStringList { QStringLiteral("--reject=reboot:5") }
            << QStringLiteral("bad rejection \"reboot:5\" (expected CODE:ERR)");
        QTest::newRow("IPv4 address") << QStringList { QStringLiteral("--address=10.0.0.1") }
                                      << QStringLiteral("not an IPv6 address: \"10.0.0.1\"");
        QTest::newRow("unknown option") << QStringList { QStringLiteral("--frobnicate") }
                                        << QStringLiteral("Unknown option 'frobnicate'.");
        QTest::newRow("stray argument")
            << QStringList { QStringLiteral("extra") } << QStringLiteral("unexpected argument \"extra\"");
    }

    void errors()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, error);
        SimOptions o;
        QString text;
        QString help;
        QStringList all = options;
        // Without an address the simulator would look for one on this machine.
        if (!options.constFirst().startsWith(QLatin1String("--address")))
            all << QStringLiteral("--address=::1");
        // A row that supplies its own address gets none added. That is why the IPv4 row reaches
        // the address check with 10.0.0.1.
        QVERIFY(!SimOptions::parse(args(all), o, text, help));
        QCOMPARE(text, error);
    }

    void help()
    {
        SimOptions o;
        QString error;
        QString help;
        // Help makes parse return false but leaves the error empty; the text goes to the last
        // argument.
        QVERIFY(!SimOptions::parse(args({ QStringLiteral("--help") }), o, error, help));
        QVERIFY(error.isEmpty());
        QVERIFY(help.contains(QLatin1String("--drop-after <N>")));
        // The program's own name, the options by group, the command codes by name.
        QVERIFY(help.startsWith(QLatin1String("Usage: vxgw-sim [OPTIONS]\n")));
        qsizetype at = 0;
        // Each group heading must appear after the previous one, and the first after position 0,
        // so the groups must come in this order after the usage line.
        for (const char *group :
            { "\nIdentity:\n", "\nStored state:\n", "\nTraffic:\n", "\nFaults:\n", "\nOther:\n" }) {
            const qsizetype next = help.indexOf(QLatin1String(group));
            QVERIFY2(next > at, group);
            at = next;
        }
        // Command codes are listed by name, with their hex value in a column.
        QVERIFY(help.contains(QLatin1String("  bus-setting           0x1128\n")));
        QVERIFY(help.contains(QLatin1String("  apply-config          0x2226\n")));
    }

    void programVersion()
    {
        SimOptions o;
        QString error;
        QString text;
        // Version output also arrives through the last argument, here called text, with parse
        // returning false.
        QVERIFY(!SimOptions::parse(args({ QStringLiteral("--version") }), o, error, text));
        QVERIFY(error.isEmpty());
        QVERIFY2(text.startsWith(QLatin1String("vxgw-sim 1.0 ")), qPrintable(text));
    }

    void namedCodes()
    {
        SimOptions o;
        QString error;
        QString help;
        QVERIFY2(
            SimOptions::parse(
                args({ QStringLiteral("--address=::1"), QStringLiteral("--reject=bus-setting:err_can_no_bus"),
                    QStringLiteral("--ignore=restart"), QStringLiteral("--drop-input-on-reset") }),
                o, error, help),
            qPrintable(error));
        // Names are resolved: bus-setting is 0x1128, err_can_no_bus gives 69, and restart gives
        // 0x2225.
        QCOMPARE(o.rejections.value(0x1128), 69);
        QCOMPARE(o.ignored, QList<quint32> { 0x2225 });
        QVERIFY(o.dropInputOnReset);
    }
};

QTEST_GUILESS_MAIN(TestSimOptions)
#include "tst_simoptions.moc"
