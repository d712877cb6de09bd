// The shared WRITE BUFFER loop: pieces and their command blocks, retries,
// and records formed in place that leave the caller's buffer as it was.
#include "kestrun/Common/WriteBuffer.h"

#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace {

using testing_support::FakePlatform;

// One attempt as its record carried it. The bytes are copies, because a record formed in place
// shares memory with the caller's buffer, which changes again after the attempt. statusSeen is the
// header's SCSI status on entry, before the script leaves its own there.
struct Sent {
    std::vector<U8> cdb;
    std::vector<U8> data;
    U8 statusSeen;
    int attempt;
};

// Answers each attempt from a script (the last answer repeats) and keeps
// what each record carried.
class ScriptedDownload : public WriteBufferDownload {
public:
    ScriptedDownload(const Policy& policy, platform::Clock* clock, std::vector<U32> answers)
        : WriteBufferDownload(policy, clock), m_answers(std::move(answers))
    {
    }
    std::vector<Sent> sent;

private:
    U32 attempt(PassThroughRecord& record, int attemptNumber) override
    {
        const SL_SCSI_PASSTHRU_T* header = record.header();
        // The record must be exactly header plus payload, so a short last piece may not keep the
        // length of a full one.
        EXPECT_EQ(record.size(), SL_PASSTHRU_HEADER + header->dataSize);
        EXPECT_EQ(SL_DIR_TO_DEVICE, header->dir);
        EXPECT_EQ(7, header->targetId);
        sent.push_back({std::vector<U8>(header->cdb, header->cdb + header->cdbLength),
                        std::vector<U8>(record.data(), record.data() + header->dataSize), header->scsiStatus,
                        attemptNumber});
        // A bad SCSI status left behind for the next attempt to see.
        record.header()->scsiStatus = 0x02;
        // The index stops at the last answer, so a script of one busy answers busy to every
        // attempt. An empty script would make size() - 1 wrap round, so a test must give at least
        // one answer.
        const U32 answer = m_answers[std::min(m_next, m_answers.size() - 1)];
        ++m_next;
        return answer;
    }
    std::vector<U32> m_answers;
    size_t m_next = 0;
};

bool busy(U32 rc) { return rc == SL_ERR_BUSY; }

// 0x05 and 0x07 come back as mode and buffer id in the expected command blocks. The 3 allows three
// retries, so four attempts in all, and the 2 is the pause before each retry.
WriteBufferDownload::Policy policy(long piece)
{
    return {0x05, 0x07, piece, 30, 3, 2, busy, false, false};
}

// Builds the expected 10-byte WRITE BUFFER block. Offset and length take three bytes each, high
// byte first: an offset of 0x012345 gives 01 23 45.
std::vector<U8> cdb(U8 mode, U8 id, U32 offset, U32 length)
{
    return {0x3B, mode, id, static_cast<U8>(offset >> 16), static_cast<U8>(offset >> 8), static_cast<U8>(offset),
            static_cast<U8>(length >> 16), static_cast<U8>(length >> 8), static_cast<U8>(length), 0};
}

TEST(WriteBufferDownload, PiecesAreTheSameInPlaceAndCopiedAndTheBufferIsLeftAsItWas)
{
    // 64 bytes of room, then a 10-byte image sent in pieces of 4.
    std::vector<U8> buffer(64 + 10);
    // The bytes run from 1 to 74, all different, so a shifted piece or a byte not put back shows
    // up in the comparisons.
    std::iota(buffer.begin(), buffer.end(), 1);
    const std::vector<U8> original = buffer;
    U8* image = buffer.data() + 64;
    // The room is the space in front of the image that send may use for a header; with 0 there is
    // none, so the piece has to be copied. Both passes share one buffer.
    for (size_t room : {size_t(64), size_t(0)}) {
        SCOPED_TRACE(room);
        FakePlatform host;
        ScriptedDownload download(policy(4), &host.sleeper, {SL_SUCCESS});
        EXPECT_EQ(WriteBufferDownload::Outcome::Sent, download.send(7, image, 10, room));
        ASSERT_EQ(3u, download.sent.size());
        EXPECT_EQ(cdb(0x05, 0x07, 0, 4), download.sent[0].cdb);
        EXPECT_EQ(cdb(0x05, 0x07, 4, 4), download.sent[1].cdb);
        EXPECT_EQ(cdb(0x05, 0x07, 8, 2), download.sent[2].cdb);
        EXPECT_EQ(std::vector<U8>(image, image + 4), download.sent[0].data);
        EXPECT_EQ(std::vector<U8>(image + 4, image + 8), download.sent[1].data);
        EXPECT_EQ(std::vector<U8>(image + 8, image + 10), download.sent[2].data);
        // Each record starts with a clean header, also one laid over the
        // previous piece.
        EXPECT_EQ(0, download.sent[1].statusSeen);
        EXPECT_EQ(original, buffer);
    }
}

TEST(WriteBufferDownload, RetriesAndTheirResult)
{
    struct Case {
        const char* name;
        bool clearStatus;
        std::vector<U32> answers;
        WriteBufferDownload::Outcome outcome;
        U32 last;
        size_t attempts;
        U8 statusSeenOnRetry;
    } cases[] = {
        {"busy then good", false, {SL_ERR_BUSY, SL_SUCCESS}, WriteBufferDownload::Outcome::Sent, SL_SUCCESS, 2, 0x02},
        {"busy to the end", false, {SL_ERR_BUSY}, WriteBufferDownload::Outcome::Failed, SL_ERR_BUSY, 4, 0x02},
        {"other failure is not retried", false, {SL_ERR_WRITE}, WriteBufferDownload::Outcome::Failed, SL_ERR_WRITE, 1,
         0},
        {"status cleared before a retry", true, {SL_ERR_BUSY, SL_SUCCESS}, WriteBufferDownload::Outcome::Sent,
         SL_SUCCESS, 2, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlatform host;
        // A piece of 16 holds the whole 8-byte image, so the number of records equals the number
        // of attempts.
        WriteBufferDownload::Policy p = policy(16);
        p.clearStatusBeforeRetry = c.clearStatus;
        ScriptedDownload download(p, &host.sleeper, c.answers);
        std::vector<U8> image(8, 0xAB);
        EXPECT_EQ(c.outcome, download.send(7, static_cast<const U8*>(image.data()), 8));
        EXPECT_EQ(c.last, download.lastResult());
        ASSERT_EQ(c.attempts, download.sent.size());
        // There is one pause between two attempts and none after the last: four attempts give
        // three sleeps of 2, a single attempt gives an empty list.
        EXPECT_EQ(std::vector<unsigned>(c.attempts - 1, 2u), host.sleeper.sleeps());
        if (c.attempts > 1) {
            EXPECT_EQ(c.statusSeenOnRetry, download.sent[1].statusSeen);
        }
    }
}

// A device without a talker has no host to wait on: its retries follow at
// once.
TEST(WriteBufferDownload, WithoutAClockTheRetriesFollowAtOnce)
{
    ScriptedDownload download(policy(16), nullptr, {SL_ERR_BUSY, SL_SUCCESS});
    std::vector<U8> image(8, 0xAB);
    EXPECT_EQ(WriteBufferDownload::Outcome::Sent, download.send(7, static_cast<const U8*>(image.data()), 8));
    EXPECT_EQ(2u, download.sent.size());
}

TEST(WriteBufferDownload, EmptyTransferStandsForTheWholeImage)
{
    FakePlatform host;
    WriteBufferDownload::Policy p = policy(4);
    p.emptyTransfer = true;
    ScriptedDownload download(p, &host.sleeper, {SL_SUCCESS});
    std::vector<U8> image(10, 1);
    EXPECT_EQ(WriteBufferDownload::Outcome::Sent, download.send(7, static_cast<const U8*>(image.data()), 10));
    ASSERT_EQ(1u, download.sent.size());
    // Without the flag, 10 bytes in pieces of 4 would take three records. With it a single record
    // goes out, with offset 0, length 0 and no payload.
    EXPECT_EQ(cdb(0x05, 0x07, 0, 0), download.sent[0].cdb);
    EXPECT_TRUE(download.sent[0].data.empty());
}

}  // namespace
