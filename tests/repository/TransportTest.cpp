// The OEM request transport against a scripted library entry: driver
// status and completion-code tables, the pending poll and its bounds.
#include "tests/repository/TelmoRig.h"
#include "repository/secureTelmo.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace {

// The entry the transport calls: answers from a script, counts calls.
struct ScriptedEntry {
    std::function<void(IPMIBlock&)> answer;
    int calls = 0;
};
ScriptedEntry* g_entry = nullptr;

uint16_t scriptedCommand(void* request, void*)
{
    ++g_entry->calls;
    IPMIBlock& block = *static_cast<IPMIBlock*>(request);
    if (!g_entry->answer)
        return 1;
    g_entry->answer(block);
    return 1;
}

class Transport : public ::testing::Test {
protected:
    Transport()
    {
        g_entry = &entry;
        pfnCommand = &scriptedCommand;
    }
    ~Transport() override
    {
        pfnCommand = nullptr;
        g_entry = nullptr;
    }
    void answerWith(int32_t driverStatus, uint8_t completion)
    {
        entry.answer = [=](IPMIBlock& b) {
            b.setU32(ipmiblock::DriverStatus, static_cast<uint32_t>(driverStatus));
            b.data()[2] = completion;
        };
    }
    testing_support::FakePlatform host;
    ScriptedEntry entry;
    // A client on the fake host, in a package directory of its own without
    // the IPMI library: only the scripted entry answers it.
    testing_support::TempDir package;
    testing_support::ScopedChdir inPackage{package.path()};
    secureTelmo transport{host};
};

TEST_F(Transport, DriverStatusDecidesWhetherTheCompletionCodeIsRead)
{
    const int32_t decode[] = {0, 16, 20, -2, 23, -100000};
    const int32_t pending[] = {3, 6, 8, 10, 14, 17, 21, 22};
    const int32_t failure[] = {-1, 1, 2, 4, 5, 7, 9, 11, 12, 13, 15, 18, 19};
    IPMIBlock block;
    for (int32_t s : decode) {
        answerWith(s, 4);
        block.clear();
        EXPECT_EQ(4, transport.OEMIPMIRequest(TELMO_IPMI_OEM_CMD, 1, block, 7, 5)) << s;
    }
    for (int32_t s : pending) {
        answerWith(s, 0);
        block.clear();
        EXPECT_EQ(2, transport.OEMIPMIRequest(TELMO_IPMI_OEM_CMD, 1, block, 7, 5)) << s;
    }
    for (int32_t s : failure) {
        answerWith(s, 0);
        block.clear();
        EXPECT_EQ(1, transport.OEMIPMIRequest(TELMO_IPMI_OEM_CMD, 1, block, 7, 5)) << s;
    }
}

TEST_F(Transport, CompletionCodesAndTheirResults)
{
    struct Case {
        uint8_t code;
        uint8_t subcommand;
        int result;
        uint8_t byte2After;
        unsigned slept;
    } cases[] = {
        {0, 5, 0, 0, 0},       {1, 5, 1, 1, 0}, {2, 5, 2, 2, 0}, {3, 5, 3, 3, 0}, {4, 5, 4, 4, 0},
        {5, 5, 5, 5, 0},       {6, 5, 6, 6, 0}, {7, 5, 7, 7, 0}, {8, 5, 8, 8, 0},
        {0xFF, 5, 2, 2, 2},    // in process: pending after a 2-second pause
        {0x42, 5, 1, 0x42, 0}, // unknown: failure
        {0x42, 7, 2, 2, 0},    // unknown while creating: pending
        {0x42, 9, 2, 2, 0},    // unknown while handing over: pending
    };
    for (const Case& c : cases) {
        answerWith(0, c.code);
        IPMIBlock block;
        block.clear();
        const unsigned before = host.sleeper.total();
        EXPECT_EQ(c.result, transport.OEMIPMIRequest(TELMO_IPMI_OEM_CMD, c.subcommand, block, 13, 7)) << int(c.code);
        EXPECT_EQ(c.byte2After, block.data()[2]) << int(c.code);
        EXPECT_EQ(c.slept, host.sleeper.total() - before) << int(c.code);
    }
}

TEST_F(Transport, FramingOfTheRequestBlock)
{
    IPMIBlock seen;
    entry.answer = [&](IPMIBlock& b) { seen = b; };
    IPMIBlock block;
    block.clear();
    block.data()[3] = 0x77;
    transport.OEMIPMIRequest(TELMO_GET_TYPE_CMD, 0, block, 4, 6);
    EXPECT_EQ(11u, seen.u32(16));
    EXPECT_EQ(0x20, seen.bytes[20]);
    EXPECT_EQ(0, seen.bytes[21]);
    EXPECT_EQ(4u, seen.u32(24));
    EXPECT_EQ(6u, seen.u32(28));
    EXPECT_EQ(0xC0, seen.bytes[32]);
    EXPECT_EQ(0xAD, seen.bytes[33]);
    EXPECT_EQ(0x00, seen.bytes[34]);
    EXPECT_EQ(0x77, seen.bytes[35]); // the caller's parameters are left alone
}

// A repository request answered "pending" is polled once a second with the
// status subcommand until the status is final, at most 3000 times.
TEST_F(Transport, PendingRequestIsPolledThroughTheSleeper)
{
    struct Case {
        std::vector<uint8_t> statuses; // answers to the polls; the last repeats
        bool ok;
        int polls;
        uint8_t statusCompletion = 0; // completion code of the status request itself
    } cases[] = {
        {{2, 2, 0}, true, 3},
        {{1}, false, 1},
        {{2}, false, VRIM_MAXPOLLCNT}, // never leaves pending: bounded
        {{2}, false, 1, 1},            // a failing status request ends the polls
    };
    for (const Case& c : cases) {
        telmotest::Rig rig;
        pfnCommand = &scriptedCommand;
        std::deque<uint8_t> statuses(c.statuses.begin(), c.statuses.end());
        int polls = 0;
        entry.calls = 0;
        entry.answer = [&](IPMIBlock& b) {
            b.setU32(ipmiblock::DriverStatus, 0);
            if (b.data()[2] == SUB_STATUS) {
                ++polls;
                EXPECT_EQ(SUB_SET_FLAG, b.data()[5]);
                EXPECT_EQ(0x2A17, b.dataU16(3));
                EXPECT_EQ(8u, b.u32(24));
                EXPECT_EQ(7u, b.u32(28));
                b.data()[2] = c.statusCompletion;
                b.data()[5] = statuses.front();
                if (statuses.size() > 1)
                    statuses.pop_front();
            } else {
                b.data()[2] = 2;
            }
        };
        testing_support::RecordingSleeper sleeper;
        testing_support::ComposedPlatform sleeps(rig.host);
        sleeps.withClock(sleeper);
        secureTelmo client(sleeps); // no library: only the scripted entry answers
        pfnCommand = &scriptedCommand;
        // A session to poll in.
        entry.answer = [&, inner = entry.answer](IPMIBlock& b) {
            if (b.data()[2] == SUB_BEGIN_SESSION) {
                b.setU32(ipmiblock::DriverStatus, 0);
                b.data()[2] = 0;
                b.setDataU16(3, 0x2A17);
                return;
            }
            inner(b);
        };
        ASSERT_TRUE(client.BeginTelmoSession(60));
        EXPECT_EQ(c.ok ? 0 : 1, client.setStateFlag(5));
        EXPECT_EQ(c.ok ? 0 : VRIM_SETSTATEERROR, client.getVRIMError());
        EXPECT_EQ(c.polls, polls);
        EXPECT_EQ(static_cast<unsigned>(c.polls), sleeper.total());
        EXPECT_EQ(static_cast<size_t>(c.polls), sleeper.sleeps().size());
        EXPECT_EQ(c.statusCompletion != 0,
                  rig.logHas("GetTELMOStatus Command returned: FAILURE.  Breaking out of Poll Loop\n"));
        entry.answer = nullptr;
    }
}

TEST_F(Transport, PendingWithoutASessionIsNotPolled)
{
    telmotest::Rig rig;
    secureTelmo client(rig.host);
    pfnCommand = &scriptedCommand;
    answerWith(0, 2);
    entry.calls = 0;
    EXPECT_EQ(1, client.setStateFlag(5));
    EXPECT_EQ(1, entry.calls);
}

TEST_F(Transport, AnswerWithoutAHandleKeepsTheSession)
{
    telmotest::Rig rig;
    secureTelmo client(rig.host);
    pfnCommand = &scriptedCommand;
    entry.answer = [](IPMIBlock& b) {
        const bool begin = b.data()[2] == SUB_BEGIN_SESSION;
        b.setU32(ipmiblock::DriverStatus, 0);
        b.data()[2] = 0;
        b.setDataU16(3, begin ? 0x1234 : 0);
    };
    ASSERT_TRUE(client.BeginTelmoSession(60));
    EXPECT_EQ(0, client.setStateFlag(5));
    EXPECT_EQ(0x1234, client.session().handle);
    EXPECT_TRUE(rig.logHas("New Telmo Handle = 4660"));
}

// The unused bench request: with the marker nothing is sent and the block
// as it stands is decoded; codes above 4 are failures.
TEST_F(Transport, BenchRequestDecodesWithoutSending)
{
    IPMIBlock block;
    struct Case {
        uint8_t bench;
        uint8_t code;
        int result;
        int calls;
    } cases[] = {{1, 3, 3, 0}, {1, 5, 1, 0}, {0, 4, 4, 1}};
    for (const Case& c : cases) {
        BenchFlag = c.bench;
        entry.calls = 0;
        answerWith(0, c.code);
        block.clear();
        block.data()[2] = c.code;
        EXPECT_EQ(c.result, newIPMIRequest(block, 7, 7));
        EXPECT_EQ(c.calls, entry.calls);
        EXPECT_EQ(0xA2, block.data()[1]);
    }
    BenchFlag = 0;
}

} // namespace
