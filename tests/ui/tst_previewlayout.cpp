/*
 * Qt Test cases for the hex preview, CANIDWidgetItem ordering and the message layout view. Preview
 * cases feed bytes and a length and compare the formatted lines and size limits. Layout cases
 * build a transmit message with one signal, then change it by DLC, mouse drags, arrow keys and
 * removal, checking rows, selection, signal position, refreshSignal emissions and the view's own
 * deletion.
 */
#include "config/message.h"
#include "support/tempenv.h"
#include "ui/form/bytewidget.h"
#include "ui/form/canidwidgetitem.h"
#include "ui/form/messagelayoutwidget.h"
#include "ui/form/msgpreviewwidget.h"

#include <QFontMetrics>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

using vx::ByteWidget;
using vx::CANID;
using vx::CANIDWidgetItem;
using vx::CANMessage;
using vx::MessageLayoutWidget;
using vx::MsgPreviewWidget;
using vx::RXSignal;
using vx::TxMessage;
using vx::TxMessagePtr;
using vx::TXSignal;

namespace {

// A transmit message of dlc bytes carrying one 8-bit signal at offset 1.
TxMessagePtr messageWithSignal(quint32 dlc)
{
    auto message = TxMessagePtr::create(CANMessage(CANID(0x200, 0), dlc));
    auto source = QSharedPointer<RXSignal>::create();
    source->setLength(1);
    source->setMask(0xFF);
    source->setName(QStringLiteral("temp"));
    auto signal = QSharedPointer<TXSignal>::create();
    signal->setLength(1);
    signal->setOffset(1);
    signal->setSource(source);
    message->appendSignal(signal);
    return message;
}

// The row is split into nine equal columns and the first is skipped, so cell 0 sits in the second;
// with width 180 each column is 20 and cell 3 centres at x 90.
QPoint cellCentre(const QWidget *row, int cell)
{
    const int width = row->width() / 9;
    return QPoint((cell + 1) * width + width / 2, row->height() / 2);
}

} // namespace

// The live preview's text, the numeric ordering of list rows and the layout view's
// selection and moves by keyboard and mouse.
class TestPreviewLayout : public QObject
{
    Q_OBJECT
private slots:
    void previewLines_data();
    void previewLines();
    void previewSizeFollowsTheLines();
    void itemsOrderNumerically_data();
    void itemsOrderNumerically();
    void layoutRowsFollowTheMessage();
    void pressSelectsAndDragMoves();
    void arrowKeysMoveTheSelection();
    void escapeCloses();

private:
    vx::test::TempHome m_home;
};

void TestPreviewLayout::previewLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("length");
    QTest::addColumn<QStringList>("lines");
    // Twelve bytes break into a line of 8 and a line of 4, in upper-case hex separated by spaces.
    const QByteArray twelve = QByteArray::fromHex("00a1b2c3d4e5f60718293a4b");
    QTest::newRow("12 bytes: two upper-case lines")
        << twelve << 12 << QStringList { "00 A1 B2 C3 D4 E5 F6 07", "18 29 3A 4B" };
    QTest::newRow("length shorter than the bytes") << twelve << 3 << QStringList { "00 A1 B2" };
    // A length past the end of the data is limited to the bytes present; length 0 gives no lines.
    QTest::newRow("length beyond the bytes") << QByteArray::fromHex("ff") << 8 << QStringList { "FF" };
    QTest::newRow("nothing") << twelve << 0 << QStringList {};
}

void TestPreviewLayout::previewLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, length);
    QFETCH(QStringList, lines);
    MsgPreviewWidget preview;
    preview.updatePreview(bytes, length);
    QCOMPARE(preview.lines(), lines);
}

void TestPreviewLayout::previewSizeFollowsTheLines()
{
    MsgPreviewWidget preview;
    QCOMPARE(preview.font().pointSize(), 16);
    QCOMPARE(preview.font().family(), MsgPreviewWidget::fontFamily());
    preview.updatePreview(QByteArray(12, '\x5a'), 12);
    const QFontMetrics metrics(preview.font());
    // Two lines tall, and as wide as a full 8-byte line plus one digit.
    QCOMPARE(preview.minimumHeight(), 2 * metrics.height());
    QCOMPARE(preview.minimumWidth(),
        metrics.horizontalAdvance(QStringLiteral("5A 5A 5A 5A 5A 5A 5A 5A"))
            + metrics.horizontalAdvance(QLatin1Char('0')));
    QCOMPARE(preview.sizePolicy().horizontalPolicy(), QSizePolicy::MinimumExpanding);
}

void TestPreviewLayout::itemsOrderNumerically_data()
{
    QTest::addColumn<bool>("numbers");
    QTest::addColumn<QStringList>("order");
    // With NumberRole set, 0x80000005 sorts last although its text sorts first; without it the
    // plain text order applies.
    QTest::newRow("by number") << true << QStringList { "0x020", "0x100", "0x00000005" };
    QTest::newRow("by text without numbers") << false << QStringList { "0x00000005", "0x020", "0x100" };
}

void TestPreviewLayout::itemsOrderNumerically()
{
    QFETCH(bool, numbers);
    QFETCH(QStringList, order);
    QTreeWidget tree;
    tree.setColumnCount(1);
    const QList<QPair<QString, quint64>> rows { { "0x100", 0x100 }, { "0x00000005", 0x80000005u },
        { "0x020", 0x20 } };
    for (const auto &row : rows) {
        auto *item = new CANIDWidgetItem(&tree, { row.first });
        if (numbers)
            item->setData(0, CANIDWidgetItem::NumberRole, row.second);
    }
    tree.sortByColumn(0, Qt::AscendingOrder);
    QStringList shown;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        shown.append(tree.topLevelItem(i)->text(0));
    QCOMPARE(shown, order);
}

void TestPreviewLayout::layoutRowsFollowTheMessage()
{
    const TxMessagePtr message = messageWithSignal(2);
    // A QPointer so the view's deletion by removal can be observed.
    QPointer<MessageLayoutWidget> view = new MessageLayoutWidget(message);
    QCOMPARE(view->windowTitle(), QStringLiteral("Message Layout"));
    QCOMPARE(view->size(), QSize(600, 400));
    QCOMPARE(view->byteCount(), 2);
    // The signal sits at offset 1, so byte 1's first cell is used and the row's description
    // carries the signal name.
    QCOMPARE(view->byteRow(1)->cells().at(0).used, true);
    QCOMPARE(view->byteRow(1)->accessibleDescription(), QStringLiteral("temp"));

    // DLC code 9 stands for 12 bytes; the rows follow after update.
    message->setDlc(9);
    view->update();
    QCOMPARE(view->byteCount(), 12);
    QCOMPARE(view->byteRow(11)->byteNumber(), 11);

    const TxMessagePtr other = messageWithSignal(8);
    view->messageSelectionChanged(other);
    QCOMPARE(view->message(), other);
    QCOMPARE(view->byteCount(), 8);
    // Removing a message the view does not show leaves it open; removing the shown one closes and
    // deletes it, and QTRY_VERIFY spins the event loop until that happens.
    view->messageRemoved(message);
    QVERIFY(view);
    view->show();
    view->messageRemoved(other);
    QTRY_VERIFY(!view);
}

void TestPreviewLayout::pressSelectsAndDragMoves()
{
    const TxMessagePtr message = messageWithSignal(8);
    MessageLayoutWidget view(message);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy refreshed(&view, &MessageLayoutWidget::refreshSignal);
    ByteWidget *row = view.byteRow(1);

    // A press on an unused cell selects nothing.
    QTest::mousePress(view.byteRow(0), Qt::LeftButton, {}, cellCentre(view.byteRow(0), 3));
    QTest::mouseRelease(
        &view, Qt::LeftButton, {}, view.byteRow(0)->mapTo(&view, cellCentre(view.byteRow(0), 3)));
    QCOMPARE(view.selectedKey(), -1);

    QTest::mousePress(row, Qt::LeftButton, {}, cellCentre(row, 3));
    // Key 0 is the first signal of the message.
    QCOMPARE(view.selectedKey(), 0);
    QVERIFY(view.drawing().rows().at(1).at(3).selected);
    // Dragging one cell to the right and one row down moves the signal right, then down.
    QTest::mouseMove(&view, row->mapTo(&view, cellCentre(row, 4)) + QPoint(0, row->height()));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, row->mapTo(&view, cellCentre(row, 4)));
    const QSharedPointer<TXSignal> signal = message->signalList().first();
    QCOMPARE(signal->offset(), 3u);
    QCOMPARE(signal->shift(), 7u);
    // The drag emits refreshSignal twice, the first time carrying key 0.
    QCOMPARE(refreshed.count(), 2);
    QCOMPARE(refreshed.at(0).at(0).toInt(), 0);
}

void TestPreviewLayout::arrowKeysMoveTheSelection()
{
    const TxMessagePtr message = messageWithSignal(8);
    MessageLayoutWidget view(message);
    QSignalSpy refreshed(&view, &MessageLayoutWidget::refreshSignal);
    // With nothing selected an arrow key moves nothing and emits no refresh.
    QTest::keyClick(&view, Qt::Key_Left);
    QCOMPARE(refreshed.count(), 0);
    // Selects byte 1, bit 0 directly, as a press on that cell would.
    view.bitSelected(1, 0);
    QTest::keyClick(&view, Qt::Key_Up);
    QTest::keyClick(&view, Qt::Key_Left);
    const QSharedPointer<TXSignal> signal = message->signalList().first();
    // Up to byte 0, then no further left: an 8-bit value already fills its byte.
    QCOMPARE(signal->offset(), 0u);
    QCOMPARE(signal->shift(), 0u);
    // Only the Up move counts; the refused Left emits nothing.
    QCOMPARE(refreshed.count(), 1);
    QTest::keyClick(&view, Qt::Key_Down);
    QCOMPARE(signal->offset(), 1u);
    // The selection moves with the signal back to byte 1.
    QCOMPARE(view.drawing().rows().at(1).at(0).selected, true);
}

void TestPreviewLayout::escapeCloses()
{
    QPointer<MessageLayoutWidget> view = new MessageLayoutWidget(messageWithSignal(8));
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    // Escape closes the view and it is deleted, which clears the QPointer.
    QTest::keyClick(view, Qt::Key_Escape);
    QTRY_VERIFY(!view);
}

QTEST_MAIN(TestPreviewLayout)
#include "tst_previewlayout.moc"
