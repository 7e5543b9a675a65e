/*
 * Drives the capture dialog offscreen through its view and its named child widgets. Rows enter by
 * update on the view, and the tests read back button states, signal payloads and row counts.
 * Receive and Forward follow the current selection and are enabled only for a usable frame. Their
 * requests are connected queued, so the test waits in the event loop for them. messageFor turns a
 * frame into a summary line, and the filter box narrows the view's rows as text is typed.
 */
#include "capturerows.h"
#include "ui/capture/cancapturedialog.h"
#include "ui/capture/canmessagelistview.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using vx::CANCaptureDialog;
using vx::CANFrameRecord;
using vx::test::frame;

// The CAN Capture window offscreen: its layout, the buttons that need a usable selected
// frame, the requests they send (queued, with the frame and its bus) and the filter box.
class TestCANCaptureDialog : public QObject
{
    Q_OBJECT
private slots:
    void layout();
    void requests_data();
    void requests();
    void messageFor_data();
    void messageFor();
    void filterBox();

private:
    static void selectRow(CANCaptureDialog &dialog, int row);
};

// Selects every column of the row through the view's own selection model, clearing any earlier
// choice; the dialog's buttons follow this selection, as requests shows.
void TestCANCaptureDialog::selectRow(CANCaptureDialog &dialog, int row)
{
    vx::CANMessageListView *view = dialog.view();
    view->selectionModel()->select(
        view->model()->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TestCANCaptureDialog::layout()
{
    CANCaptureDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("CAN Capture"));
    QCOMPARE(dialog.size(), QSize(737, 300));
    QCOMPARE(dialog.view()->objectName(), QStringLiteral("_view"));
    const auto *receive = dialog.findChild<QPushButton *>(QStringLiteral("_pbReceive"));
    const auto *forward = dialog.findChild<QPushButton *>(QStringLiteral("_pbForward"));
    QCOMPARE(receive->text(), QStringLiteral("Receive"));
    QCOMPARE(forward->text(), QStringLiteral("Forward"));
    // With no row selected neither button can act, so both start disabled.
    QVERIFY(!receive->isEnabled());
    QVERIFY(!forward->isEnabled());
    const auto *filter = dialog.findChild<QLineEdit *>(QStringLiteral("_leFilter"));
    QVERIFY(filter);
    QCOMPARE(filter->accessibleName(), QStringLiteral("Filter"));
}

void TestCANCaptureDialog::requests_data()
{
    QTest::addColumn<CANFrameRecord>("record");
    QTest::addColumn<bool>("usable");
    // Only the first two rows are usable: one has no payload, and the last carries DLC code 16,
    // beyond the 0 to 15 range a four-bit CAN DLC can hold.
    QTest::newRow("classic") << frame(0x123, 2, false, QByteArray(8, 1)) << true;
    QTest::newRow("FD, 64 bytes") << frame(0x18FEF1E5, 7, true, QByteArray(64, 2), 0, 15, true) << true;
    QTest::newRow("no data") << frame(0x124, 0, false, QByteArray()) << false;
    QTest::newRow("DLC code 16") << frame(0x125, 0, false, QByteArray(8, 0), 0, 16) << false;
}

void TestCANCaptureDialog::requests()
{
    QFETCH(CANFrameRecord, record);
    QFETCH(bool, usable);
    CANCaptureDialog dialog;
    auto *receive = dialog.findChild<QPushButton *>(QStringLiteral("_pbReceive"));
    auto *forward = dialog.findChild<QPushButton *>(QStringLiteral("_pbForward"));
    QList<std::pair<CANFrameRecord, int>> received;
    QList<std::pair<CANFrameRecord, int>> forwarded;
    connect(
        &dialog, &CANCaptureDialog::receiveRequested, this,
        [&received](const CANFrameRecord &r, int bus) {
            received.append({ r, bus });
        },
        Qt::QueuedConnection);
    connect(
        &dialog, &CANCaptureDialog::forwardRequested, this,
        [&forwarded](const CANFrameRecord &r, int bus) {
            forwarded.append({ r, bus });
        },
        Qt::QueuedConnection);
    // Between beginUpdate and endUpdate the view holds rows back, so the row exists only after
    // endUpdate; the second argument of update is the cycle the row shows, here 10.
    dialog.beginUpdate();
    dialog.view()->update(record, 10);
    dialog.endUpdate();
    // A usable row alone is not enough: nothing is selected yet.
    QVERIFY(!receive->isEnabled());
    selectRow(dialog, 0);
    QCOMPARE(receive->isEnabled(), usable);
    QCOMPARE(forward->isEnabled(), usable);
    if (!usable)
        return;
    // Both connections are queued, so the lambdas run only once the event loop turns; QTRY_COMPARE
    // spins it until each list holds one request.
    QTest::mouseClick(receive, Qt::LeftButton);
    QTest::mouseClick(forward, Qt::LeftButton);
    QTRY_COMPARE(received.size(), 1);
    QTRY_COMPARE(forwarded.size(), 1);
    // The bus travels as record.bus(), the zero-based value, not the one-based number the Bus
    // column shows.
    QCOMPARE(received.first().second, int(record.bus()));
    QCOMPARE(received.first().first.identifier(), record.identifier());
    QCOMPARE(forwarded.first().first.dlc(), record.dlc());
    // Losing the selection disables the buttons again.
    dialog.view()->clearSelection();
    QVERIFY(!receive->isEnabled());
}

void TestCANCaptureDialog::messageFor_data()
{
    QTest::addColumn<CANFrameRecord>("record");
    QTest::addColumn<QString>("summary");
    // Standard identifiers print three hex digits and extended ones eight, even 0x5; FD shows 0
    // unless the frame is FD, and DLC follows the payload, 2 for two bytes.
    QTest::newRow("standard") << frame(0x123, 0, false, QByteArray(8, 0)) << "0x123 [FD -> 0, DLC -> 8]";
    QTest::newRow("extended FD") << frame(0x18FEF1E5, 0, true, QByteArray(64, 0), 0, 15, true)
                                 << "0x18FEF1E5 [FD -> 1, DLC -> 15]";
    QTest::newRow("extended kind, small number")
        << frame(0x5, 0, true, QByteArray(2, 0)) << "0x00000005 [FD -> 0, DLC -> 2]";
}

void TestCANCaptureDialog::messageFor()
{
    QFETCH(CANFrameRecord, record);
    QTEST(CANCaptureDialog::messageFor(record).summaryText(), "summary");
}

void TestCANCaptureDialog::filterBox()
{
    CANCaptureDialog dialog;
    // Buses 0 and 1 keep the two identifiers on separate rows; typing 45 leaves only 0x456, and
    // clearing the box brings both back.
    dialog.view()->update(frame(0x123, 0, false, QByteArray(1, 0)), 0);
    dialog.view()->update(frame(0x456, 1, false, QByteArray(1, 0)), 0);
    auto *filter = dialog.findChild<QLineEdit *>(QStringLiteral("_leFilter"));
    QTest::keyClicks(filter, QStringLiteral("45"));
    QCOMPARE(dialog.view()->model()->rowCount(), 1);
    filter->clear();
    QCOMPARE(dialog.view()->model()->rowCount(), 2);
}

QTEST_MAIN(TestCANCaptureDialog)
#include "tst_cancapturedialog.moc"
