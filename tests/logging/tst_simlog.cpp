/*
 * Checks the simulator's LogStore on its own: generating a log, the fault option, and how it
 * answers logging commands. send wraps a command with one parameter word, passes it to
 * LogStore::command and flattens every reply into a Reply. It takes code, status and two parameter
 * words from command replies, and sequence and payload from data replies. An unload follows the
 * order LogBegin, then LogPackets for each pair of indexes, then LogEnd.
 */
#include "link/commandcodes.h"
#include "link/msg_command.h"
#include "link/msg_data.h"
#include "ops/logimage.h"
#include "sim/logstore.h"
#include "support/devicemessages.h"

#include <QTest>

#include <memory>

using namespace vx;
using vx::sim::LogStore;

namespace {

// One reply, flattened; data tells which group of fields is filled.
struct Reply {
    quint32 code = 0;
    qint32 status = 0;
    quint32 words[2] = {};
    bool data = false;
    quint32 sequence = 0;
    QByteArray payload;
};

QList<Reply> send(LogStore &log, quint32 code, quint32 word0 = 0)
{
    LogStore::Replies replies;
    log.command(*test::command(route::Logging, code, { word0 }), replies);
    QList<Reply> out;
    for (const NetworkMessagePtr &message : replies) {
        Reply reply;
        if (message->routingId() != route::Logging)
            qWarning("reply with routing id %08x", message->routingId());
        // A reply of any other type is appended with every field left at its default.
        if (const auto *command = qobject_cast<const msg::Command *>(message.data())) {
            reply.code = command->code();
            reply.status = command->status();
            reply.words[0] = command->param<quint32>(0);
            reply.words[1] = command->param<quint32>(1);
        } else if (const auto *data = qobject_cast<const msg::Data *>(message.data())) {
            reply.data = true;
            reply.sequence = data->header().sequence;
            reply.payload = QByteArray(data->payload(), data->payloadLength());
        }
        out.append(reply);
    }
    return out;
}

} // namespace

class TestSimLog : public QObject
{
    Q_OBJECT
private slots:
    void generatedLogReadsBack_data();
    void generatedLogReadsBack();
    void faults();
    void unload();
    void refusals();
    void erase();
};

void TestSimLog::generatedLogReadsBack_data()
{
    QTest::addColumn<quint32>("size");
    QTest::newRow("empty") << 0u;
    QTest::newRow("one line") << 60u;
    QTest::newRow("a few packets") << 1000u;
    QTest::newRow("many packets, a ring with gaps") << 100000u;
}

void TestSimLog::generatedLogReadsBack()
{
    QFETCH(quint32, size);
    LogStore log;
    log.generate(size, false);
    // The generated text never exceeds the requested size and, once the size reaches 200, falls
    // short by less than 200 bytes; has is true only from 60 bytes up.
    QVERIFY(quint32(log.text().size()) <= size);
    QVERIFY(size < 200 || quint32(log.text().size()) > size - 200);
    QCOMPARE(log.readableText(), log.text());
    QCOMPARE(LogImage::text(LogImage::packets(log.storage())), log.text());
    QCOMPARE(log.status().size, quint32(log.storage().size()));
    QCOMPARE(log.status().has, size >= 60);
}

void TestSimLog::faults()
{
    LogStore clean;
    clean.generate(20000, false);
    LogStore faulty;
    faulty.generate(20000, true);
    // Faults leave the generated text unchanged and affect only what is stored.
    QCOMPARE(faulty.text(), clean.text());
    const QMap<quint32, QByteArray> packets = LogImage::packets(faulty.storage());
    // One packet fewer decodes: the damaged one is dropped, and the stored copy adds no new
    // sequence.
    QCOMPARE(packets.size(), LogImage::packets(clean.storage()).size() - 1);
    QCOMPARE(LogImage::text(packets), faulty.readableText());
    QVERIFY(faulty.readableText().size() < faulty.text().size());
    // Stored twice: the storage is one packet longer than the damaged one's loss explains.
    QVERIFY(faulty.storage().size() > clean.storage().size());
}

void TestSimLog::unload()
{
    LogStore log;
    log.generate(3000, false);
    const int count = log.unloadPacketCount();
    // Storage is split into 1024-byte unload packets, rounding up; 2100 bytes would give (2100 +
    // 1023) / 1024 = 3.
    QCOMPARE(count, int((log.storage().size() + 1023) / 1024));
    QVERIFY(count >= 3);
    QList<Reply> replies = send(log, cmd::LogBegin);
    QCOMPARE(replies.size(), 1);
    QCOMPARE(replies.first().code, quint32(cmd::Acknowledge));
    QCOMPARE(replies.first().words[0], quint32(cmd::LogBegin));
    QCOMPARE(replies.first().words[1], quint32(count));
    QByteArray image;
    // Each LogPackets request returns the packets at index and index + 1, or only one at the end,
    // and their data sequences are the unload indexes.
    for (int index = 0; index < count; index += 2) {
        replies = send(log, cmd::LogPackets, quint32(index));
        QCOMPARE(replies.size(), qMin(2, count - index));
        for (int i = 0; i < replies.size(); ++i) {
            QVERIFY(replies.at(i).data);
            QCOMPARE(replies.at(i).sequence, quint32(index + i));
            image += replies.at(i).payload;
        }
    }
    QCOMPARE(image, log.storage());
    replies = send(log, cmd::LogEnd);
    QCOMPARE(replies.first().code, quint32(cmd::Acknowledge));
    QCOMPARE(replies.first().words[0], quint32(cmd::LogEnd));
}

void TestSimLog::refusals()
{
    LogStore log;
    log.generate(3000, true);
    QList<Reply> replies = send(log, cmd::LogPackets, 0);
    QCOMPARE(replies.first().code, quint32(cmd::Reject));
    QCOMPARE(replies.first().status, 56); // err_log_not_engaged
    send(log, cmd::LogBegin);
    // An index equal to the count is past the end, and the rejection's second word echoes it.
    replies = send(log, cmd::LogPackets, quint32(log.unloadPacketCount()));
    QCOMPARE(replies.first().code, quint32(cmd::Reject));
    QCOMPARE(replies.first().status, 57); // err_log_out_of_bounds
    QCOMPARE(replies.first().words[1], quint32(log.unloadPacketCount()));
    // With faults, the second request's first packet comes twice.
    QCOMPARE(send(log, cmd::LogPackets, 0).size(), 2);
    replies = send(log, cmd::LogPackets, 2);
    QCOMPARE(replies.size(), 3);
    QCOMPARE(replies.at(0).sequence, 2u);
    QCOMPARE(replies.at(1).sequence, 2u);
    QCOMPARE(replies.at(2).sequence, 3u);
}

void TestSimLog::erase()
{
    LogStore log;
    log.generate(3000, false);
    QVERIFY(log.erase());
    QVERIFY(!log.status().has);
    QCOMPARE(log.status().size, 0u);
    // erase reports false when there is nothing left.
    QVERIFY2(!log.erase(), "nothing left to erase");
    const QList<Reply> replies = send(log, cmd::LogBegin);
    // After erasing, LogBegin reports zero packets.
    QCOMPARE(replies.first().words[1], 0u);
}

QTEST_GUILESS_MAIN(TestSimLog)
#include "tst_simlog.moc"
