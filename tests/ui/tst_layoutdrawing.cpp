/*
 * Checks, without rendering, where transmit signals are drawn on a frame grid and how arrow-key
 * moves change a signal's placement. LayoutDrawing::draw turns a list of TXSignal objects into
 * rows of cells, one row per frame byte, plus one label position per signal. picture() turns those
 * rows into strings, so whole layouts compare as text. The move tests call vx::moveSignal directly
 * on an 8-byte frame and compare the new byte offset and shift, or the refusal, with a table.
 */
#include "ui/form/layoutdrawing.h"
#include "ui/form/layoutmove.h"

#include <QTest>

using vx::LayoutDrawing;
using vx::LayoutLabel;
using vx::LayoutMove;
using vx::LayoutPlacement;
using vx::RXSignal;
using vx::TXSignal;

namespace {

// Mask, shift and byte length of the receive signal that a transmit signal takes its data from.
struct Source {
    quint32 mask;
    quint32 shift;
    quint32 length;
};

// Builds a receive signal from source, then a transmit signal that uses it, with the same length
// and the given offset, shift, swap and id. The name is set on the receive signal only. The tests
// pass the list position as index, so id and position agree.
QSharedPointer<TXSignal> transmitSignal(
    const Source &source, quint32 offset, quint32 shift, bool swap, int index, const QString &name)
{
    auto rx = QSharedPointer<RXSignal>::create();
    rx->setLength(source.length);
    rx->setMask(source.mask);
    rx->setShift(source.shift);
    rx->setName(name);
    auto tx = QSharedPointer<TXSignal>::create();
    tx->setSource(rx);
    tx->setLength(source.length);
    tx->setOffset(offset);
    tx->setShift(shift);
    tx->setSwap(swap);
    tx->setId(index);
    return tx;
}

// One character per cell: '.' unused, the key of the signal, 'X' where two overlap.
QStringList picture(const LayoutDrawing &drawing)
{
    QStringList rows;
    for (const LayoutDrawing::Row &row : drawing.rows()) {
        QString text;
        for (const vx::LayoutCell &cell : row)
            text += !cell.used ? QLatin1Char('.') : cell.overlap ? QLatin1Char('X') : QChar(u'0' + cell.key);
        rows.append(text);
    }
    return rows;
}

} // namespace

// Registering these types lets them be QTest data columns that QFETCH can read.
Q_DECLARE_METATYPE(LayoutMove)
Q_DECLARE_METATYPE(std::optional<LayoutPlacement>)

// Where the layout view draws transmit signals and how the arrow keys move them, as plain
// tables without pixels.
class TestLayoutDrawing : public QObject
{
    Q_OBJECT
private slots:
    void oneSignal_data();
    void oneSignal();
    void overlapCrossesTheSharedCell();
    void selectionMarksTheSignalsCells();
    void paletteTakenInTurn();
    void labelOnFirstPairOfCells_data();
    void labelOnFirstPairOfCells();
    void moveTable_data();
    void moveTable();
};

// Each row is one byte, and its cells run from bit 7 on the left to bit 0 on the right. Without
// swap, the least significant byte sits at offset + length - 1 and shift pushes bits into the byte
// before. For example, 0xFF shifted by 4 at offset 2 gives 0x0F in byte 1 and 0xF0 in byte 2. With
// swap, the least significant byte is at offset and spilled bits go into the byte after. A label
// is given as (row, cell).
void TestLayoutDrawing::oneSignal_data()
{
    QTest::addColumn<quint32>("mask");
    QTest::addColumn<quint32>("length");
    QTest::addColumn<quint32>("offset");
    QTest::addColumn<quint32>("shift");
    QTest::addColumn<bool>("swap");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QPoint>("label");

    const QString none = QStringLiteral("........");
    const QString full = QStringLiteral("00000000");
    QTest::newRow("8 bits at offset 2 fill row 2")
        << 0xFFu << 1u << 2u << 0u << false << QStringList { none, none, full, none } << QPoint(2, 0);
    QTest::newRow("shift 4 spreads over rows 1 and 2")
        << 0xFFu << 1u << 2u << 4u << false
        << QStringList { none, QStringLiteral("....0000"), QStringLiteral("0000...."), none } << QPoint(1, 4);
    QTest::newRow("byte 0 cannot spill upwards")
        << 0xFFu << 1u << 0u << 4u << false << QStringList { QStringLiteral("0000...."), none, none, none }
        << QPoint(0, 0);
    QTest::newRow("swap of one byte changes nothing")
        << 0x0Fu << 1u << 1u << 0u << true << QStringList { none, QStringLiteral("....0000"), none, none }
        << QPoint(1, 4);
    QTest::newRow("2 bytes most significant first")
        << 0x0FFFu << 2u << 1u << 0u << false << QStringList { none, QStringLiteral("....0000"), full, none }
        << QPoint(1, 4);
    QTest::newRow("2 bytes spilling into a third")
        << 0xFFFFu << 2u << 2u << 4u << false
        << QStringList { none, QStringLiteral("....0000"), full, QStringLiteral("0000....") } << QPoint(1, 4);
    QTest::newRow("2 bytes swapped: low byte first")
        << 0x0FFFu << 2u << 1u << 0u << true << QStringList { none, full, QStringLiteral("....0000"), none }
        << QPoint(1, 0);
    QTest::newRow("2 bytes swapped spilling into a third")
        << 0xFFFFu << 2u << 0u << 4u << true
        << QStringList { QStringLiteral("0000...."), full, QStringLiteral("....0000"), none } << QPoint(0, 0);
    QTest::newRow("4 bytes swapped") << 0x000000FFu << 4u << 0u << 0u << true
                                     << QStringList { full, none, none, none } << QPoint(0, 0);
    QTest::newRow("4 bytes") << 0x000000FFu << 4u << 0u << 0u << false
                             << QStringList { none, none, none, full } << QPoint(3, 0);
    QTest::newRow("rows past the frame are cut")
        << 0xFFFFu << 2u << 3u << 0u << false << QStringList { none, none, none, full } << QPoint(3, 0);
}

void TestLayoutDrawing::oneSignal()
{
    QFETCH(quint32, mask);
    QFETCH(quint32, length);
    QFETCH(quint32, offset);
    QFETCH(quint32, shift);
    QFETCH(bool, swap);
    QFETCH(QStringList, rows);
    QFETCH(QPoint, label);
    // The source shift is always 0 here; only the transmit side's offset, shift and swap vary.
    const auto signal = transmitSignal({ mask, 0, length }, offset, shift, swap, 0, QStringLiteral("speed"));
    // The number of expected rows doubles as the frame's byte count, which is why bytes past it,
    // as in the last row, are dropped.
    const LayoutDrawing drawing = LayoutDrawing::draw({ signal }, int(rows.size()));
    QCOMPARE(picture(drawing), rows);
    // Exactly one label, carrying the source signal's name.
    QCOMPARE(drawing.labels(), QList<LayoutLabel>({ { label.x(), label.y(), QStringLiteral("speed") } }));
}

void TestLayoutDrawing::overlapCrossesTheSharedCell()
{
    const auto first = transmitSignal({ 0xFF, 0, 1 }, 0, 0, false, 0, QStringLiteral("a"));
    const auto second = transmitSignal({ 0x03, 0, 1 }, 0, 0, false, 1, QStringLiteral("b"));
    // The second signal's bits 1 and 0 fall on cells 6 and 7, which the first signal also covers.
    const LayoutDrawing drawing = LayoutDrawing::draw({ first, second }, 1);
    QCOMPARE(picture(drawing), QStringList { QStringLiteral("000000XX") });
    // The later signal owns the shared cells.
    QCOMPARE(drawing.rows().at(0).at(7).key, 1);
    QCOMPARE(drawing.rows().at(0).at(7).colour, 1);
    QCOMPARE(drawing.rows().at(0).at(0).colour, 0);
}

void TestLayoutDrawing::selectionMarksTheSignalsCells()
{
    const auto first = transmitSignal({ 0x0F, 0, 1 }, 0, 0, false, 0, QStringLiteral("a"));
    const auto second = transmitSignal({ 0x0F, 0, 1 }, 0, 4, false, 1, QStringLiteral("b"));
    // The third argument 1 picks the second signal (id 1 and list position 1 alike). Its 0x0F
    // shifted by 4 covers cells 0 to 3.
    const LayoutDrawing drawing = LayoutDrawing::draw({ first, second }, 1, 1);
    QString selected;
    for (const vx::LayoutCell &cell : drawing.rows().at(0))
        selected += cell.selected ? QLatin1Char('s') : QLatin1Char('.');
    QCOMPARE(selected, QStringLiteral("ssss...."));
}

void TestLayoutDrawing::paletteTakenInTurn()
{
    QList<QSharedPointer<TXSignal>> list;
    // Fifteen one-bit signals, each at bit 0 of its own byte, so signal i draws only cell 7 of row
    // i.
    for (int i = 0; i < 15; ++i)
        list.append(transmitSignal({ 0x01, 0, 1 }, quint32(i), 0, false, i, QStringLiteral("s%1").arg(i)));
    const LayoutDrawing drawing = LayoutDrawing::draw(list, 15);
    QCOMPARE(drawing.rows().at(13).at(7).colour, 13);
    // The fifteenth signal's colour wraps to 0, and colour() gives index 14 the same RGB as 0, so
    // the palette cycles every 14 signals.
    QCOMPARE(drawing.rows().at(14).at(7).colour, 0);
    QCOMPARE(LayoutDrawing::colour(0), qRgb(66, 132, 196));
    QCOMPARE(LayoutDrawing::colour(13), qRgb(196, 132, 66));
    QCOMPARE(LayoutDrawing::colour(14), qRgb(66, 132, 196));
}

// The label goes on the first two set cells that touch, or on the first set cell if none do. 0x05
// sets bits 2 and 0, which are cells 5 and 7 with no neighbours, so the label is at cell 5. 0x0D
// sets cells 4, 5 and 7, and the first pair starts at cell 4.
void TestLayoutDrawing::labelOnFirstPairOfCells_data()
{
    QTest::addColumn<quint32>("mask");
    QTest::addColumn<int>("cell");
    QTest::newRow("no two neighbours: first set cell") << 0x05u << 5;
    QTest::newRow("first neighbours") << 0x0Du << 4;
}

void TestLayoutDrawing::labelOnFirstPairOfCells()
{
    QFETCH(quint32, mask);
    QFETCH(int, cell);
    const auto signal = transmitSignal({ mask, 0, 1 }, 0, 0, false, 0, QStringLiteral("flags"));
    const LayoutDrawing drawing = LayoutDrawing::draw({ signal }, 1);
    QCOMPARE(drawing.labels(), QList<LayoutLabel>({ { 0, cell, QStringLiteral("flags") } }));
}

// Without swap, Left raises the shift by one and from 7 carries to shift 0 of the byte before (2,7
// to 1,0). Right lowers it and from 0 carries to shift 7 of the byte after (2,0 to 3,7). Swap
// reverses which byte is carried into (2,7 moving left gives 3,0). Up and Down move one byte and
// are refused when the signal, spilled bits included, would leave the frame.
void TestLayoutDrawing::moveTable_data()
{
    QTest::addColumn<LayoutMove>("move");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("shift");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("swap");
    QTest::addColumn<int>("d");
    QTest::addColumn<std::optional<LayoutPlacement>>("result");
    const std::optional<LayoutPlacement> none;
    using P = LayoutPlacement;
    const auto L = LayoutMove::Left;
    const auto R = LayoutMove::Right;
    const auto U = LayoutMove::Up;
    const auto D = LayoutMove::Down;
    // An 8-byte frame throughout.
    QTest::newRow("left: at d in byte 0") << L << 0 << 0 << 1 << false << 0 << none;
    QTest::newRow("left: shift 7 in byte 0") << L << 0 << 7 << 1 << false << 3 << none;
    QTest::newRow("left: shift 7 into the byte before")
        << L << 2 << 7 << 1 << false << 3 << std::optional(P { 1, 0 });
    QTest::newRow("left: shift 7 equal to d") << L << 2 << 7 << 1 << false << 7 << std::optional(P { 1, 0 });
    QTest::newRow("left: one bit up") << L << 2 << 3 << 1 << false << 0 << std::optional(P { 2, 4 });
    QTest::newRow("left swapped: at d in the last byte") << L << 6 << 0 << 2 << true << 0 << none;
    QTest::newRow("left swapped: shift 7 in the last byte") << L << 6 << 7 << 2 << true << 0 << none;
    QTest::newRow("left swapped: shift 7 into the next byte")
        << L << 2 << 7 << 2 << true << 0 << std::optional(P { 3, 0 });
    QTest::newRow("left swapped: at d before the last byte")
        << L << 2 << 0 << 2 << true << 0 << std::optional(P { 2, 1 });
    QTest::newRow("left swapped: one bit up") << L << 2 << 3 << 2 << true << 0 << std::optional(P { 2, 4 });
    QTest::newRow("right: one bit down") << R << 2 << 3 << 1 << false << 0 << std::optional(P { 2, 2 });
    QTest::newRow("right: shift 0 into the next byte")
        << R << 2 << 0 << 1 << false << 0 << std::optional(P { 3, 7 });
    QTest::newRow("right: shift 0 in the last byte") << R << 7 << 0 << 1 << false << 0 << none;
    QTest::newRow("right swapped: one bit down")
        << R << 2 << 3 << 2 << true << 0 << std::optional(P { 2, 2 });
    QTest::newRow("right swapped: shift 0 in byte 0") << R << 0 << 0 << 2 << true << 0 << none;
    QTest::newRow("right swapped: shift 0 into the byte before")
        << R << 3 << 0 << 2 << true << 0 << std::optional(P { 2, 7 });
    QTest::newRow("up: byte 0") << U << 0 << 0 << 1 << false << 0 << none;
    // Byte 0 would push the spilled bits before the first byte.
    QTest::newRow("up: byte 1 spilling into byte 0") << U << 1 << 4 << 1 << false << 0 << none;
    QTest::newRow("up: byte 1") << U << 1 << 0 << 1 << false << 0 << std::optional(P { 0, 0 });
    QTest::newRow("up: byte 2 spilling") << U << 2 << 4 << 1 << false << 0 << std::optional(P { 1, 4 });
    QTest::newRow("up swapped: byte 0") << U << 0 << 4 << 2 << true << 0 << none;
    QTest::newRow("up swapped: byte 1") << U << 1 << 4 << 2 << true << 0 << std::optional(P { 0, 4 });
    QTest::newRow("down: before the last byte")
        << D << 6 << 0 << 1 << false << 0 << std::optional(P { 7, 0 });
    QTest::newRow("down: last byte") << D << 7 << 0 << 1 << false << 0 << none;
    // Bytes 5 and 6 already spill into byte 7, so one byte down would need byte 8.
    QTest::newRow("down swapped: spilling, one before the last") << D << 5 << 4 << 2 << true << 0 << none;
    QTest::newRow("down swapped: spilling, two before the last")
        << D << 4 << 4 << 2 << true << 0 << std::optional(P { 5, 4 });
    QTest::newRow("down swapped: within d, one before the last")
        << D << 5 << 0 << 2 << true << 0 << std::optional(P { 6, 0 });
}

void TestLayoutDrawing::moveTable()
{
    QFETCH(LayoutMove, move);
    QFETCH(int, offset);
    QFETCH(int, shift);
    QFETCH(int, length);
    QFETCH(bool, swap);
    QFETCH(int, d);
    QFETCH(std::optional<LayoutPlacement>, result);
    // 8 is the frame length in bytes; an empty result means the move is refused.
    const std::optional<LayoutPlacement> moved = vx::moveSignal(move, { offset, shift }, length, swap, 8, d);
    // Offset and shift are compared only when the move is expected to succeed.
    QCOMPARE(moved.has_value(), result.has_value());
    if (result) {
        QCOMPARE(moved->offset, result->offset);
        QCOMPARE(moved->shift, result->shift);
    }
}

// No widgets are created, so no application object is needed.
QTEST_APPLESS_MAIN(TestLayoutDrawing)
#include "tst_layoutdrawing.moc"
