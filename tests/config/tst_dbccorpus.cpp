/*
 * Runs every DBC file of a corpus folder through DBCParser and importDBCMessages and compares a
 * text summary of the result with a golden table stored for that file. The corpus folder comes
 * from VX_DBC_DATA and the tables from the dbc subfolder of VX_TEST_DATA, each named after its DBC
 * file with .txt in place of the last suffix. A separate test fails when a table has no DBC file
 * left in the corpus.
 */
#include "config/dbcimporter.h"
#include "config/dbcparser.h"
#include "config/dbcselection.h"
#include "config/deviceconfiguration.h"
#include "config/dlctable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using vx::DBCMessage;
using vx::DBCParser;

namespace {

QString corpusFolder()
{
    // Empty when the variable is unset; corpus_data then finds too few files and fails its count
    // check.
    return QString::fromLocal8Bit(qgetenv("VX_DBC_DATA"));
}

// The golden tables live beside the configuration tests' data.
QString goldenFolder()
{
    return QString::fromLocal8Bit(qgetenv("VX_TEST_DATA")) + QStringLiteral("/dbc");
}

QString goldenPath(const QString &dbcName)
{
    // completeBaseName drops only the last suffix, so "a.b.dbc" maps to "a.b.txt".
    return goldenFolder() + u'/' + QFileInfo(dbcName).completeBaseName() + QStringLiteral(".txt");
}

// What the parser made of a file, for a reviewer to read: the counts, one row per entry,
// and the report of importing every message with every signal into an empty bus.
QString goldenTable(const QString &name, const DBCParser &parser)
{
    int attached = 0;
    int failures = 0;
    QStringList rows;
    for (const DBCMessage &entry : parser.messages()) {
        int failed = 0;
        for (const vx::DBCSignal &signal : entry.signalList) {
            vx::SignalLayout layout;
            // A signal counts as a failure when toLayout() rejects it; the layout itself is
            // discarded.
            failed += signal.toLayout(layout) ? 0 : 1;
        }
        attached += int(entry.signalList.size());
        failures += failed;
        // A negative width left-aligns: identifier in 10, payload length from the DLC code in 3,
        // FD flag in 5, signal and failure counts right-aligned in 7 and 8, and the name last with
        // no padding.
        rows << QStringLiteral("%1 %2 %3 %4 %5 %6")
                    .arg(entry.id.text(), -10)
                    .arg(vx::DLCTable::payloadLength(entry.dlc), 3)
                    .arg(entry.fd ? QStringLiteral("true") : QStringLiteral("false"), -5)
                    .arg(entry.signalList.size(), 7)
                    .arg(failed, 8)
                    .arg(entry.name);
    }
    // Every message is selected and imported into bus 0 of an empty configuration, so the report
    // shows everything the import refuses.
    vx::DBCSelection selection(parser.messages());
    selection.setAllMessages(true);
    vx::DeviceConfiguration configuration(vx::DeviceConfiguration::LumoBusCount);
    const QStringList report = vx::importDBCMessages(selection.messages(), configuration, 0);

    QString out;
    out += name + u'\n';
    out += QStringLiteral("message lines:    %1\n").arg(parser.messageLines());
    out += QStringLiteral("entries:          %1\n").arg(parser.messages().size());
    out += QStringLiteral("signals attached: %1\n").arg(attached);
    out += QStringLiteral("signals skipped:  %1\n").arg(parser.skippedSignalLines());
    out += QStringLiteral("layout failures:  %1\n").arg(failures);
    // The header uses the same widths as the rows, so the columns line up.
    out += QStringLiteral("\n%1 %2 %3 %4 %5 Name\n")
               .arg(QStringLiteral("ID"), -10)
               .arg(QStringLiteral("DLC"), 3)
               .arg(QStringLiteral("FD"), -5)
               .arg(QStringLiteral("Signals"), 7)
               .arg(QStringLiteral("Failures"), 8);
    for (const QString &row : std::as_const(rows))
        out += row + u'\n';
    out += QStringLiteral("\nImport of everything into an empty bus:\n");
    for (const QString &line : report)
        out += line + u'\n';
    return out;
}

} // namespace

// Every file of the public DBC corpus through the parser and the import: nothing crashes, and
// the result matches the checked-in golden table of the file. VX_UPDATE_GOLDEN=1 rewrites
// the tables (review the difference before committing it).
class TestDBCCorpus : public QObject
{
    Q_OBJECT
private slots:
    void corpus_data();
    void corpus();
    void noStaleGoldenTables();
};

void TestDBCCorpus::corpus_data()
{
    QTest::addColumn<QString>("path");
    const QDir folder(corpusFolder());
    const QStringList files = folder.entryList({ QStringLiteral("*.dbc") }, QDir::Files, QDir::Name);
    // At least 50 files must be found; on failure the folder path is shown, which exposes a wrong
    // VX_DBC_DATA.
    QVERIFY2(files.size() >= 50, qPrintable(folder.path()));
    for (const QString &file : files)
        QTest::newRow(qPrintable(file)) << folder.filePath(file);
}

void TestDBCCorpus::corpus()
{
    QFETCH(QString, path);
    DBCParser parser;
    QVERIFY2(parser.parseFile(path), qPrintable(parser.error()));
    const QString name = QFileInfo(path).fileName();
    const QString table = goldenTable(name, parser);
    QFile golden(goldenPath(name));
    // Update mode writes the table and returns without comparing, creating the table folder first
    // if needed.
    if (qEnvironmentVariableIntValue("VX_UPDATE_GOLDEN")) {
        QVERIFY(QDir().mkpath(goldenFolder()));
        QVERIFY(golden.open(QIODevice::WriteOnly | QIODevice::Truncate));
        golden.write(table.toUtf8());
        return;
    }
    QVERIFY2(golden.open(QIODevice::ReadOnly), qPrintable(golden.fileName()));
    const QStringList expected = QString::fromUtf8(golden.readAll()).split(u'\n');
    const QStringList actual = table.split(u'\n');
    // Comparing the common lines first names the first line that differs; the size check then
    // catches extra or missing lines.
    for (qsizetype i = 0; i < std::min(expected.size(), actual.size()); ++i)
        QVERIFY2(expected.at(i) == actual.at(i),
            qPrintable(QStringLiteral("line %1: expected \"%2\", got \"%3\"")
                           .arg(i + 1)
                           .arg(expected.at(i), actual.at(i))));
    QCOMPARE(actual.size(), expected.size());
}

void TestDBCCorpus::noStaleGoldenTables()
{
    const QStringList tables = QDir(goldenFolder()).entryList({ QStringLiteral("*.txt") }, QDir::Files);
    QVERIFY(!tables.isEmpty());
    for (const QString &table : tables) {
        const QString dbc
            = corpusFolder() + u'/' + QFileInfo(table).completeBaseName() + QStringLiteral(".dbc");
        // Each table must still have its DBC file in the corpus.
        QVERIFY2(QFile::exists(dbc), qPrintable(table));
    }
}

QTEST_GUILESS_MAIN(TestDBCCorpus)
#include "tst_dbccorpus.moc"
