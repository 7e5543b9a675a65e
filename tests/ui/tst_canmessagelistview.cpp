/*
 * Checks the capture list view offscreen by feeding frames through update and reading every cell
 * back through the sort-filter proxy the view shows. Rows are keyed by bus, identifier and
 * identifier kind, so a repeated key updates its row in place. beginUpdate and endUpdate batch
 * those changes into few model signals. The rows helper joins a row's cells with '|', and bytes
 * builds payloads from ints. Sorting, selection, the highlight mask of changed bytes and the text
 * filter are each checked against hand-traced rows.
 */
#include "capturerows.h"
#include "ui/capture/canmessagelistmodel.h"
#include "ui/capture/canmessagelistview.h"
#include "ui/capture/canmessagelistviewsortfilterproxy.h"

#include <QAbstractItemModelTester>
#include <QFontDatabase>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

using vx::CANFrameRecord;
using vx::CANMessageListModel;
using vx::CANMessageListView;
using vx::test::frame;

namespace {

// "bus id dlc cycle data" per row, top to bottom as the view shows them.
QStringList rows(const CANMessageListView &view)
{
    // Reads through view.model(), the proxy, so the strings follow its sorting and filtering
    // rather than the source model's order.
    QStringList out;
    const QAbstractItemModel *model = view.model();
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells << model->index(row, column).data().toString();
        out << cells.join(u'|');
    }
    return out;
}

// Each int becomes one char, so values up to 0xFF stay single bytes: bytes({ 0xAB }) is one byte.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (const int value : values)
        out += char(value);
    return out;
}

} // namespace

// The capture view offscreen: its columns, rows per bus and identifier, the sort proxy, the
// batch update, the highlight of changed bytes and the filter.
class TestCANMessageListView : public QObject
{
    Q_OBJECT
private slots:
    void layout();
    void rowsPerBusAndIdentifier();
    void updateKeepsTheRow();
    void sorting_data();
    void sorting();
    void selected();
    void batchUpdate();
    void changedBytesHighlighted();
    void filter_data();
    void filter();
};

void TestCANMessageListView::layout()
{
    CANMessageListView view;
    QStringList headers;
    for (int c = 0; c < view.model()->columnCount(); ++c)
        headers << view.model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers, QStringList({ "Bus", "ID", "DLC", "Cycle", "Data" }));
    // Bus, ID, DLC and Cycle have fixed widths; only the Data column is left to stretch.
    const int widths[] = { 60, 80, 60, 80 };
    for (int c = 0; c < 4; ++c)
        QCOMPARE(view.columnWidth(c), widths[c]);
    // The last column takes what room is left.
    QVERIFY(view.columnWidth(4) >= 300);
    QVERIFY(view.isSortingEnabled());
    QVERIFY(view.alternatingRowColors());
    QCOMPARE(view.editTriggers(), QAbstractItemView::NoEditTriggers);
    // Rows start sorted by identifier, ascending.
    QCOMPARE(view.header()->sortIndicatorSection(), int(CANMessageListModel::IdColumn));
    QCOMPARE(view.header()->sortIndicatorOrder(), Qt::AscendingOrder);
    QCOMPARE(view.font().family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    QVERIFY(!view.accessibleName().isEmpty());
}

void TestCANMessageListView::rowsPerBusAndIdentifier()
{
    CANMessageListView view;
    // The testers check the proxy and the source model for consistent signals and indexes while
    // rows arrive.
    QAbstractItemModelTester tester(view.model());
    QAbstractItemModelTester sourceTester(view.listModel());
    // The first three calls share identifier 0x100 yet make three rows: the extended kind and the
    // other bus each count as a distinct key.
    view.update(frame(0x100, 0, false, bytes({ 1, 2 })), 0);
    view.update(frame(0x100, 0, true, bytes({ 0xAB })), 0);
    view.update(frame(0x100, 1, false, bytes({})), 0);
    view.update(frame(0x18FEF1E5, 7, true, QByteArray(64, char(0xF0)), 0, 15, true), 0);
    QStringList shown = rows(view);
    // Equal sort values keep no particular order.
    shown.sort();
    // Reading the expected strings: the Bus column is one-based (bus 0 shows 1, bus 7 shows 8), an
    // extended 0x100 prints as 0x00000100, DLC shows the byte count (64 for the FD frame with code
    // 15), and data is lower-case hex separated by blanks, empty for no bytes.
    QCOMPARE(shown,
        QStringList({ "1|0x00000100|1|0|ab", "1|0x100|2|0|01 02", "2|0x100|0|0|",
            "8|0x18FEF1E5|64|0|" + QStringList(64, QStringLiteral("f0")).join(u' ') }));
}

void TestCANMessageListView::updateKeepsTheRow()
{
    CANMessageListView view;
    QSignalSpy inserted(view.listModel(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(view.listModel(), &QAbstractItemModel::modelReset);
    // Same bus, identifier and kind: the second frame replaces the first row's contents rather
    // than adding a row.
    view.update(frame(0x123, 2, false, bytes({ 1, 2, 3 }), 1000), 0);
    view.update(frame(0x123, 2, false, bytes({ 1, 9, 3, 4 }), 1250), 250);
    // The row shows the later frame: cycle 250 as passed to update, DLC 4 from four bytes, byte 1
    // now 09.
    QCOMPARE(rows(view), QStringList({ "3|0x123|4|250|01 09 03 04" }));
    // One insert for the first frame, none for the second, and no reset.
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(reset.size(), 0);
}

void TestCANMessageListView::sorting_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("ids");
    // Standard identifiers rank before extended ones, so 0x00000001 follows 0x7FF though its
    // number is smaller.
    QTest::newRow("ID, standard before extended")
        << 1 << int(Qt::AscendingOrder) << QStringList({ "0x005", "0x7FF", "0x00000001", "0x18FEF1E5" });
    QTest::newRow("ID descending") << 1 << int(Qt::DescendingOrder)
                                   << QStringList({ "0x18FEF1E5", "0x00000001", "0x7FF", "0x005" });
    // Buses 0, 1, 1 and 11 show as 1, 2, 2 and 12; numeric order puts 12 last, where text order
    // would put it before 2.
    QTest::newRow("bus as a number") << 0 << int(Qt::AscendingOrder)
                                     << QStringList({ "0x7FF", "0x005", "0x00000001", "0x18FEF1E5" });
    // Byte counts are 1, 2, 8 and 12 in numeric order; sorted as text, 12 would come second.
    QTest::newRow("DLC as a number") << 2 << int(Qt::AscendingOrder)
                                     << QStringList({ "0x00000001", "0x005", "0x7FF", "0x18FEF1E5" });
    // Cycles 9, 20, 100 and 1000 ascend as numbers; sorted as text, 1000 would lead and 9 would
    // come last.
    QTest::newRow("cycle as a number")
        << 3 << int(Qt::AscendingOrder) << QStringList({ "0x7FF", "0x00000001", "0x005", "0x18FEF1E5" });
}

void TestCANMessageListView::sorting()
{
    QFETCH(int, column);
    QFETCH(int, order);
    CANMessageListView view;
    QAbstractItemModelTester tester(view.model());
    view.update(frame(0x005, 1, false, QByteArray(2, 0)), 100);
    view.update(frame(0x7FF, 0, false, QByteArray(8, 0)), 9);
    view.update(frame(0x18FEF1E5, 11, true, QByteArray(12, 0)), 1000);
    view.update(frame(0x001, 1, true, QByteArray(1, 0)), 20);
    // The column arrives as a plain int, so 0 to 3 map to Bus, ID, DLC and Cycle in header order.
    view.sortByColumn(column, Qt::SortOrder(order));
    QStringList ids;
    for (int row = 0; row < view.model()->rowCount(); ++row)
        ids << view.model()->index(row, CANMessageListModel::IdColumn).data().toString();
    QTEST(ids, "ids");
}

void TestCANMessageListView::selected()
{
    CANMessageListView view;
    CANFrameRecord record {};
    // An empty view has no selection, so selected returns false.
    QVERIFY(!view.selected(record));
    view.update(frame(0x200, 0, false, bytes({ 1 })), 0);
    // The two frames for 0x100 on bus 3 merge into one row, which the default ID sort puts at row
    // 1, after the standard 0x200.
    view.update(frame(0x100, 3, true, bytes({ 2, 3 }), 77), 0);
    view.update(frame(0x100, 3, true, bytes({ 4, 5 }), 99), 22);
    view.selectionModel()->select(
        view.model()->index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QVERIFY(view.selected(record));
    QCOMPARE(record.identifier(), 0x100u);
    QVERIFY(record.isExtended());
    QCOMPARE(record.bus(), 3);
    // The selected row yields the latest frame: timestamp 99 and first byte 4 from the second
    // 0x100 update.
    QCOMPARE(record.timestamp(), 99u);
    QCOMPARE(record.data[0], 4);
}

void TestCANMessageListView::batchUpdate()
{
    CANMessageListView view;
    QAbstractItemModelTester tester(view.model());
    QSignalSpy inserted(view.listModel(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(view.listModel(), &QAbstractItemModel::dataChanged);
    QSignalSpy proxyChanged(view.model(), &QAbstractItemModel::dataChanged);
    view.beginUpdate();
    // Odd identifiers go in as extended and even ones as standard, each row with one byte.
    for (quint32 id = 0; id < 500; ++id)
        view.update(frame(id, quint8(id % 8), id % 2, bytes({ int(id & 0xFF) })), 0);
    // While the batch is open, the proxy shows nothing and painting is off.
    QCOMPARE(view.model()->rowCount(), 0);
    QVERIFY(!view.updatesEnabled());
    view.endUpdate();
    QVERIFY(view.updatesEnabled());
    // All 500 new rows arrive in one rowsInserted.
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(view.model()->rowCount(), 500);

    // Every other row changes: one dataChanged per changed row, the rest untouched.
    view.beginUpdate();
    for (quint32 id = 0; id < 500; id += 2)
        view.update(frame(id, quint8(id % 8), id % 2, bytes({ 0xEE })), 33);
    // Changes are held until endUpdate as well.
    QCOMPARE(changed.size(), 0);
    view.endUpdate();
    QCOMPARE(changed.size(), 250);
    // The proxy passes on each source dataChanged, so it also counts 250.
    QCOMPARE(proxyChanged.size(), 250);
    // All rows: one range.
    changed.clear();
    view.beginUpdate();
    for (quint32 id = 0; id < 500; ++id)
        view.update(frame(id, quint8(id % 8), id % 2, bytes({ 0x11 })), 34);
    view.endUpdate();
    // Changing contents adds no row, so the insert count stays at one.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(
        view.model()->index(0, CANMessageListModel::CycleColumn).data().toString(), QStringLiteral("34"));
}

void TestCANMessageListView::changedBytesHighlighted()
{
    CANMessageListView view;
    // A 200 ms highlight keeps the test short; the QTRY_COMPARE below waits for it to run out.
    view.listModel()->setHighlightMs(200);
    // Reads the bit mask of changed bytes that the Data cell of row 0 reports under HighlightRole,
    // through the proxy.
    const auto mask = [&view] {
        return view.model()
            ->index(0, CANMessageListModel::DataColumn)
            .data(CANMessageListModel::HighlightRole)
            .toULongLong();
    };
    view.update(frame(0x123, 0, false, bytes({ 1, 2, 3 })), 0);
    // The first frame of a row has nothing to compare against, so no bit is set.
    QCOMPARE(mask(), 0u);
    view.update(frame(0x123, 0, false, bytes({ 1, 7, 3, 4 })), 10);
    // Old 01 02 03 against new 01 07 03 04: byte 1 changed and byte 3 is new, so bits 1 and 3 are
    // set, 0b1010.
    QCOMPARE(mask(), 0b1010u);
    // The same identifier on another bus is another row and changes nothing here.
    view.update(frame(0x123, 1, false, bytes({ 9, 9, 9, 9 })), 10);
    QCOMPARE(mask(), 0b1010u);
    // Painting the view must work while a highlight is active.
    QVERIFY(!view.grab().isNull());
    // Once the 200 ms pass, the mask clears without another update.
    QTRY_COMPARE(mask(), 0u);
}

void TestCANMessageListView::filter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("ids");
    // The rows are 0x120 standard on bus 0 (shown 1), 0x7F2 on bus 2 (shown 3), 0x120 extended on
    // bus 0, and 0x18FEF1E5 on bus 1 (shown 2).
    QTest::newRow("none") << "" << QStringList({ "0x120", "0x7F2", "0x00000120", "0x18FEF1E5" });
    QTest::newRow("part of an ID, any case") << "18fe" << QStringList({ "0x18FEF1E5" });
    // Only the extended 0x120 prints as text containing 0x0.
    QTest::newRow("prefix") << "0x0" << QStringList({ "0x00000120" });
    QTest::newRow("standard and extended") << "120" << QStringList({ "0x120", "0x00000120" });
    // Every row has a 2 somewhere: three in the identifier text, and 0x18FEF1E5 only through its
    // shown bus 2.
    QTest::newRow("a number matches the bus too")
        << "2" << QStringList({ "0x120", "0x7F2", "0x00000120", "0x18FEF1E5" });
    // The bus keyword matches the shown one-based number, so bus 3 picks the frame sent on bus 2,
    // and BUS2 picks the one on bus 1, with case ignored.
    QTest::newRow("bus only") << "bus 3" << QStringList({ "0x7F2" });
    QTest::newRow("bus without blank") << "BUS2" << QStringList({ "0x18FEF1E5" });
    QTest::newRow("nothing") << "xyz" << QStringList();
}

void TestCANMessageListView::filter()
{
    QFETCH(QString, text);
    CANMessageListView view;
    QAbstractItemModelTester tester(view.model());
    view.update(frame(0x120, 0, false), 0);
    view.update(frame(0x7F2, 2, false), 0);
    view.update(frame(0x120, 0, true), 0);
    view.update(frame(0x18FEF1E5, 1, true), 0);
    view.setFilterText(text);
    QStringList ids;
    for (int row = 0; row < view.model()->rowCount(); ++row)
        ids << view.model()->index(row, CANMessageListModel::IdColumn).data().toString();
    QTEST(ids, "ids");
    // Rows arriving later follow the filter.
    view.update(frame(0x18FE0000, 5, true), 0);
    // The late frame 0x18FE0000 on bus 5 (shown 6) passes only the empty filter and 18fe; none of
    // the other filter texts appear in its identifier or its bus.
    QCOMPARE(view.model()->rowCount(), ids.size() + (text.isEmpty() || text == u"18fe" ? 1 : 0));
}

QTEST_MAIN(TestCANMessageListView)
#include "tst_canmessagelistview.moc"
