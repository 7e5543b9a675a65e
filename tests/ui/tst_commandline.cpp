/*
 * Checks vx::parseCommandLine, which takes the arguments after the program name and returns either
 * an absolute, cleaned configuration path or an error text in CommandLine. The first test compares
 * both fields row by row. The second runs the built program named by VX_GUI with bad arguments. It
 * expects exit code 2, the error and a usage line on standard error, and nothing on standard
 * output.
 */
#include "ui/commandline.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// "vxcangw [FILE]": the file a file manager opens, made absolute; anything else is refused
// before a window opens.
class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void programRefusesBadArguments_data();
    void programRefusesBadArguments();
};

void TestCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("configPath"); // "%cwd" stands for the current folder
    QTest::addColumn<QString>("error");

    // With no arguments there is neither a path nor an error.
    QTest::newRow("nothing") << QStringList() << QString() << QString();
    QTest::newRow("absolute path") << QStringList { "/srv/configs/plant.vxwcfg" }
                                   << QStringLiteral("/srv/configs/plant.vxwcfg") << QString();
    QTest::newRow("relative path") << QStringList { "configs/plant.vxwcfg" }
                                   << QStringLiteral("%cwd/configs/plant.vxwcfg") << QString();
    // The path is cleaned as well as made absolute, so ./configs/../ collapses away.
    QTest::newRow("dots in the path")
        << QStringList { "./configs/../plant.vxwcfg" } << QStringLiteral("%cwd/plant.vxwcfg") << QString();
    QTest::newRow("name with blanks") << QStringList { "/srv/my configs/plant 2.vxwcfg" }
                                      << QStringLiteral("/srv/my configs/plant 2.vxwcfg") << QString();
    // After -- every argument is a file, even one starting with a dash.
    QTest::newRow("name beginning with a dash, after --")
        << QStringList { "--", "-plant.vxwcfg" } << QStringLiteral("%cwd/-plant.vxwcfg") << QString();
    QTest::newRow("long option") << QStringList { "--help" } << QString()
                                 << QStringLiteral("unknown option --help");
    // Options are refused wherever they stand, and a refusal leaves configPath empty even when a
    // file was given.
    QTest::newRow("short option before a file")
        << QStringList { "-x", "plant.vxwcfg" } << QString() << QStringLiteral("unknown option -x");
    QTest::newRow("option after a file")
        << QStringList { "plant.vxwcfg", "-x" } << QString() << QStringLiteral("unknown option -x");
    // A lone dash counts as an unknown option, not as a file name.
    QTest::newRow("dash alone") << QStringList { "-" } << QString() << QStringLiteral("unknown option -");
    // The message lists the files in the order given.
    QTest::newRow("two files") << QStringList { "a.vxwcfg", "b.vxwcfg" } << QString()
                               << QStringLiteral(
                                      "one configuration file at a time: a.vxwcfg, b.vxwcfg were given");
    QTest::newRow("empty name") << QStringList { QString() } << QString()
                                << QStringLiteral("the file name is empty");
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, configPath);
    QFETCH(QString, error);
    const vx::CommandLine line = vx::parseCommandLine(arguments);
    // %cwd is swapped for QDir::currentPath() so that expected paths are absolute, like the parsed
    // ones.
    QCOMPARE(line.configPath, QString(configPath).replace(QLatin1String("%cwd"), QDir::currentPath()));
    QCOMPARE(line.error, error);
}

void TestCommandLine::programRefusesBadArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::newRow("option") << QStringList { "--version" }
                            << QStringLiteral("vxcangw: unknown option --version\nusage: vxcangw [FILE]\n");
    QTest::newRow("two files") << QStringList { "a.vxwcfg", "b.vxwcfg" }
                               << QStringLiteral("vxcangw: one configuration file at a time: a.vxwcfg, "
                                                 "b.vxwcfg were given\nusage: vxcangw [FILE]\n");
}

// The program itself says what is wrong and ends before it opens a window (or the network).
void TestCommandLine::programRefusesBadArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    // Qt's own warning about a missing runtime folder would come before ours.
    QTemporaryDir runtime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    QProcess program;
    program.setProcessEnvironment(environment);
    // VX_GUI names the built program; the test holds no path of its own.
    program.start(qEnvironmentVariable("VX_GUI"), arguments);
    // Thirty seconds bounds the wait; if the program fails to start or finish, the message carries
    // the reason from QProcess.
    QVERIFY2(program.waitForFinished(30000), qPrintable(program.errorString()));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    // A refusal ends with exit code 2 through a normal exit, not a crash.
    QCOMPARE(program.exitCode(), 2);
    // Standard error holds the program name, the same error text the first test expects, and a
    // usage line, each line ending in a newline.
    QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()), error);
    QCOMPARE(program.readAllStandardOutput(), QByteArray());
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
