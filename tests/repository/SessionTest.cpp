// Sessions, controller queries and the client's life against the
// simulated controller: the bytes of every request as the controller's
// journal shows them, the codes of every refusal, the exchanges of a whole
// session, and the teardown's restart wait.
#include "tests/repository/TelmoRig.h"
#include "repository/secureTelmo.h"

#include <gtest/gtest.h>

#include <memory>

using nlohmann::json;
using telmotest::Rig;

namespace {

// Scans the whole journal and overwrites the result at each match, so a command sent several times
// yields its last request. A key that was never sent gives an empty string, which shows up as a
// mismatch in the caller's comparison.
std::string lastRequest(const Rig& rig, const std::string& key)
{
    std::string found;
    for (const json& line : rig.journal())
        if (line["key"] == key)
            found = line["request"];
    return found;
}

TEST(Session, RequestBytesOfEveryCommand)
{
    Rig rig;
    rig.libraryAsFirstName();
    secureTelmo client(rig.host);
    ASSERT_TRUE(client.isReady());
    ASSERT_TRUE(client.BeginTelmoSession(60));
    // The handle travels low byte first: 0x2A17 appears as 17 2A right after the subcommand in the
    // A2 requests that follow the begin.
    EXPECT_EQ(0x2A17, client.session().handle);
    // The argument is evaluated first, so the A2/03 index query goes out before the A2/04 queries,
    // of which there is one for each slot found.
    client.getPartInfo(client.getPartIndexInfo());
    client.setStateFlag(5);
    int count = 0;
    client.getPSCount(count);
    uint32_t version = 0, flag = 0;
    std::string text;
    client.getPSUVersion(0, version, text, flag);
    ASSERT_TRUE(client.EndTelmoSession());
    // Sent after the session is closed; the reset request carries no handle.
    rstQorva();

    // Numbers are least significant byte first: the 60 seconds passed to BeginTelmoSession are
    // 0x3C, hence 3C 00 00 00.
    struct Expect {
        const char* key;
        const char* request;
    } table[] = {
        {"AD", "C0 AD 00 00"},
        {"A2/00", "C0 A2 00 00 3C 00 00 00"},
        {"A2/03", "C0 A2 03 17 2A 00 00"},
        {"A2/04", "C0 A2 04 17 2A 00 01 00 00"}, // the last of slots 0 and 1
        {"A2/11", "C0 A2 11 17 2A 00 05"},
        {"18/59", "18 59 00 EA 00 00"},
        {"B0", "C0 B0 0A 00"},
        {"A2/01", "C0 A2 01 17 2A 00 00"},
        {"18/02", "18 02"},
    };
    for (const Expect& e : table)
        EXPECT_EQ(e.request, lastRequest(rig, e.key)) << e.key;
    EXPECT_EQ(1u, count);
    EXPECT_EQ(0x04030201u, version);
    EXPECT_EQ("PSU-A", text);
    EXPECT_EQ(1u, flag);
    // Each power-supply query goes out twice with the same bytes.
    int psuCount = 0, psuVersion = 0;
    // Each comparison yields a bool that adds 0 or 1. The client's methods were called once each,
    // so the count of two comes from inside a single call.
    for (const json& line : rig.journal()) {
        psuCount += line["key"] == "18/59";
        psuVersion += line["key"] == "B0";
    }
    EXPECT_EQ(2, psuCount);
    EXPECT_EQ(2, psuVersion);
    // Both catalogue partitions are marked present with their slot's mask.
    EXPECT_EQ(1, telmoPartInfo[22].present);
    // The mask is the slot's bit with its two bytes swapped: slot 0 gives 0x0001 and so 0x0100,
    // slot 1 gives 0x0002 and so 0x0200. On a little-endian machine this lies in memory most
    // significant byte first, the order the controller expects in an attach bitmap.
    EXPECT_EQ(0x0100, telmoPartInfo[22].attachMask);
    EXPECT_EQ(1, telmoPartInfo[5].present);
    EXPECT_EQ(0x0200, telmoPartInfo[5].attachMask);
    EXPECT_EQ(1, rig.state()["coldResets"]);
}

TEST(Session, ColdResetBlockIsTheApplicationCommand)
{
    Rig rig;
    rig.libraryAsFirstName();
    secureTelmo client(rig.host);
    EXPECT_EQ(0, rstQorva());
    // The client is still alive here, so no teardown exchange can follow the reset, and the
    // journal's last line is the reset itself.
    const json line = rig.journal().back();
    EXPECT_EQ("18/02", line["key"]);
    EXPECT_EQ(2, line["requestLength"]);
    EXPECT_EQ(0, line["responseLength"]);
}

TEST(Session, RefusalsAndTheirCodes)
{
    Rig rig;
    rig.libraryAsFirstName();
    // Both faults hit just the first call of their subcommand, so the same request succeeds when
    // repeated. The steps below depend on that order.
    rig.addFault({{"command", "0xA2"}, {"subcommand", 0}, {"call", 1}, {"completionCode", 1}});
    rig.addFault({{"command", "0xA2"}, {"subcommand", 1}, {"call", 1}, {"completionCode", 1}});
    secureTelmo client(rig.host);

    // Refused without asking the controller: had an A2/01 gone out here, it would have used up the
    // fault meant for the first real end further down.
    EXPECT_FALSE(client.EndTelmoSession());
    EXPECT_EQ(VRIM_NOTELMOSESS, client.getVRIMError());
    EXPECT_TRUE(rig.logHas("No Active Session Found"));

    EXPECT_FALSE(client.BeginTelmoSession(60));
    EXPECT_EQ(VRIM_GETSESSFAIL, client.getVRIMError());
    EXPECT_TRUE(rig.logHas("Error starting session"));

    ASSERT_TRUE(client.BeginTelmoSession(60));
    EXPECT_FALSE(client.BeginTelmoSession(60));
    EXPECT_EQ(VRIM_SESSIONACTIVE, client.getVRIMError());
    EXPECT_TRUE(rig.logHas("Session is already active"));

    // Refused end: the session stays recorded as open.
    EXPECT_FALSE(client.EndTelmoSession());
    EXPECT_EQ(VRIM_ENDSESSERR, client.getVRIMError());
    EXPECT_EQ(1, client.session().active);
    // The retry is accepted, and only then are the active mark and the handle cleared.
    EXPECT_TRUE(client.EndTelmoSession());
    EXPECT_EQ(0, client.session().active);
    EXPECT_EQ(0, client.session().handle);
}

TEST(Session, TypeAndAccessStateAnswers)
{
    // Type 7 stands for a value the client does not recognise. It is reported as no repository,
    // but since the controller did answer, the stored error stays 0.
    struct Case {
        int type;
        int access;
        int expectedType;
        bool enabled;
    } cases[] = {{0, 0, fullTelmoPresent, true}, {1, 0, TelmoLite, true}, {2, 1, Liter, false},
                 {7, 0, noTelmoPresent, true}};
    for (const Case& c : cases) {
        json d = telmotest::standardController();
        d["controller"]["type"] = c.type;
        d["controller"]["accessState"] = c.access;
        Rig rig(d);
        rig.libraryAsFirstName();
        secureTelmo client(rig.host);
        EXPECT_EQ(c.expectedType, client.GetTelmoType()) << c.type;
        EXPECT_EQ(0, client.getVRIMError());
        EXPECT_EQ(c.enabled, client.IsTelmoEnabled()) << c.access;
        EXPECT_EQ(c.access, client.accessState());
        // A disabled repository is an answer too, not a failure: IsTelmoEnabled returns false and
        // the error code remains 0.
        EXPECT_EQ(0, client.getVRIMError());
    }
}

TEST(Session, FailedQueriesStoreTheirCodes)
{
    Rig rig;
    rig.libraryAsFirstName();
    // Construction already sends the first 0xAD, so call 2 is the one GetTelmoType makes.
    rig.addFault({{"command", "0xAD"}, {"call", 2}, {"noAnswer", true}});
    rig.addFault({{"command", "0xAE"}, {"driverStatus", 1}});
    secureTelmo client(rig.host);
    EXPECT_EQ(noTelmoPresent, client.GetTelmoType());
    EXPECT_EQ(VRIM_NOTELMOPRESENT, client.getVRIMError());
    EXPECT_TRUE(rig.logHas("There is no telmo present on this system."));
    // False is returned both for a disabled repository and for a failed query; the stored code is
    // what tells the two apart.
    EXPECT_FALSE(client.IsTelmoEnabled());
    EXPECT_EQ(VRIM_GTASFAILED, client.getVRIMError());
}

TEST(Session, HandleRefreshedByAnswersButNeverToZero)
{
    Rig rig;
    rig.libraryAsFirstName();
    // The controller switches to the new handle in its first A2/03 answer. The client has to take
    // it over from there, because requests with the old one would be refused; 0x3301 then goes out
    // as 01 33.
    rig.addFault({{"command", "0xA2"}, {"subcommand", 3}, {"call", 1}, {"rotateHandle", "0x3301"}});
    secureTelmo client(rig.host);
    ASSERT_TRUE(client.BeginTelmoSession(60));
    client.getPartIndexInfo();
    EXPECT_EQ(0x3301, client.session().handle);
    // The next request carries the new handle and the controller accepts it.
    EXPECT_EQ(0, client.setStateFlag(5));
    EXPECT_EQ("C0 A2 11 01 33 00 05", lastRequest(rig, "A2/11"));
    // The end-session answer carries no handle: the handle stays until the
    // session block is cleared.
    EXPECT_TRUE(client.EndTelmoSession());
}

TEST(Session, PowerCycleStagedWithFlagFive)
{
    Rig rig;
    rig.libraryAsFirstName();
    secureTelmo client(rig.host);
    ASSERT_TRUE(client.BeginTelmoSession(60));
    EXPECT_EQ(0, client.regPowerCycle());
    EXPECT_EQ(1, rig.state()["stateFlags"]["5"]);
    EXPECT_TRUE(rig.logHas("Setting the PQF flag succeeded"));

    // Added while the client is in use, this takes effect on the next A2/11. It names no call
    // number, as one such request has already succeeded above.
    rig.addFault({{"command", "0xA2"}, {"subcommand", 0x11}, {"completionCode", 1}});
    EXPECT_EQ(-1, client.regPowerCycle());
    EXPECT_EQ(VRIM_SETSTATEERROR, client.getVRIMError());
    EXPECT_TRUE(rig.logHas("IPMI call for setStateFlag failed."));

    // The buffers' flush of the content operations is the system's sync,
    // whatever it answers.
    rig.host.runner.clear();
    // The scripted failure must not reach the caller: syncAll still returns 0. The recorded
    // command is the bare sync, without the path that was passed in.
    rig.host.runner.script("sync", 1);
    EXPECT_EQ(0, client.syncAll("/tmp/SECUPD/"));
    EXPECT_EQ(std::vector<std::string>{"sync"}, rig.host.runner.texts());
}

// The rollback step's whole use of a session: construction, init and
// teardown cost these exchanges and no more.
TEST(Session, FullSessionOpenAndCloseCostsOnlyTheListedExchanges)
{
    Rig rig;
    rig.libraryAsFirstName();
    {
        // The inner scope ends the client's life, so the teardown's A2/01 is in the journal before
        // the list is compared.
        secureTelmo client(rig.host);
        ASSERT_TRUE(client.secureTelmoInit());
        EXPECT_TRUE(client.isReady());
        EXPECT_EQ(1, client.session().active);
    }
    // DetachAll (A2/06) releases whatever an earlier run left attached.
    const std::vector<std::string> expected = {"AD", "AD", "AE", "A2/00", "A2/03", "A2/04", "A2/04", "A2/06", "A2/01"};
    EXPECT_EQ(expected, rig.journalKeys());
    // The session is asked for 1200 seconds.
    EXPECT_EQ("C0 A2 00 00 B0 04 00 00", lastRequest(rig, "A2/00"));
    EXPECT_TRUE(rig.logHas("Telmo Session Handle(17, 2a)"));
    EXPECT_TRUE(rig.logHas("EndTelmoSession succeeded"));
    // The default makes a missing key count as closed, so the check holds whether the state
    // records false or drops the entry.
    EXPECT_FALSE(rig.state()["session"].value("open", false));
}

TEST(Session, InitStopsAtTheFirstRefusal)
{
    // The exchange counts show where init stopped: 2 is AD, AD; 3 adds the AE that reports the
    // disabled state; 4 adds the refused A2/00. The unknown type 9 stores no error, since the
    // query itself was answered.
    struct Case {
        const char* what;
        json fault; // null: none
        json controller;
        bool ok;
        int code;
        size_t exchanges;
    };
    json disabled = telmotest::standardController();
    disabled["controller"]["accessState"] = 1;
    json noRepository = telmotest::standardController();
    noRepository["controller"]["type"] = 9;
    const Case cases[] = {
        {"disabled", nullptr, disabled, false, VRIM_TELMO_DISABLED, 3},
        {"no repository", nullptr, noRepository, false, 0, 2},
        {"session refused", {{"command", "0xA2"}, {"subcommand", 0}, {"completionCode", 1}},
         telmotest::standardController(), false, VRIM_GETSESSFAIL, 4},
    };
    for (const Case& c : cases) {
        Rig rig(c.controller);
        rig.libraryAsFirstName();
        if (!c.fault.is_null())
            rig.addFault(c.fault);
        {
            secureTelmo client(rig.host);
            EXPECT_EQ(c.ok, client.secureTelmoInit()) << c.what;
            EXPECT_FALSE(client.isReady()) << c.what;
            EXPECT_EQ(c.code, client.getVRIMError()) << c.what;
            EXPECT_EQ(c.exchanges, rig.journal().size()) << c.what;
        }
        // Nothing to end: no further exchange at teardown.
        EXPECT_EQ(c.exchanges, rig.journal().size()) << c.what;
    }
}

TEST(Session, InitOnAnUnrecognisedHostStoresFiftyTwo)
{
    Rig rig;
    rig.libraryAsFirstName();
    // The release file has to be gone before the client is built, so that the host cannot be
    // recognised at any point of its life.
    std::remove(rig.host.root.path("/etc/redhat-release").c_str());
    secureTelmo client(rig.host);
    EXPECT_EQ(LINUX_OS_UNKNOWN, client.osType());
    EXPECT_TRUE(rig.logHas("Unsupported OS"));
    EXPECT_FALSE(client.secureTelmoInit());
    EXPECT_EQ(VRIM_UNSUPPORTEDOS, client.getVRIMError());
}

// With a restart asked for, the teardown resets the controller (unless it
// has only a light repository) and waits for it to take a session again.
TEST(Session, TeardownRestartWaitsThroughTheSleeper)
{
    // The first 60 is waited in every case. After a reset each refused try adds 10, and a session
    // taken again adds a closing 60: two refusals give 60, 10, 10, 60.
    struct Case {
        const char* what;
        int type;
        int failedTries; // session refusals after the reset
        std::vector<unsigned> sleeps;
        bool reset;
        bool timeout;
    };
    // One wait of 60 and 24 of 10 make 300 seconds, with no closing 60. Exactly 24 tries are
    // refused, so a 25th would be accepted and show up as a different list.
    std::vector<unsigned> timedOut = {60};
    for (int i = 0; i < 24; ++i)
        timedOut.push_back(10);
    const Case cases[] = {
        {"back on the third try", 0, 2, {60, 10, 10, 60}, true, false},
        {"back at once", 0, 0, {60, 60}, true, false},
        {"never back", 0, 24, timedOut, true, true},
        {"light repository", 2, 0, {60}, false, false},
    };
    for (const Case& c : cases) {
        json d = telmotest::standardController();
        d["controller"]["type"] = c.type;
        Rig rig(d);
        rig.libraryAsFirstName();
        // No session is begun in the test body, so call 1 is the teardown's first try and the
        // fault covers tries 1 to failedTries. With zero there is nothing to refuse and no fault
        // is added.
        if (c.failedTries)
            rig.addFault({{"command", "0xA2"}, {"subcommand", 0}, {"call", 1}, {"times", c.failedTries},
                          {"completionCode", 1}});
        {
            secureTelmo client(rig.host);
            // Only asks for the restart; the reset and the waits happen in the destructor at the
            // closing brace, before the sleeps are read.
            client.setRestart();
        }
        EXPECT_EQ(c.sleeps, rig.host.sleeper.sleeps()) << c.what;
        int resets = 0;
        for (const json& line : rig.journal()) {
            resets += line["key"] == "18/02";
            // Each try after the reset asks for a session of 60 seconds.
            if (line["key"] == "A2/00") {
                EXPECT_EQ("C0 A2 00 00 3C 00 00 00", line["request"]) << c.what;
            }
        }
        EXPECT_EQ(c.reset ? 1 : 0, resets) << c.what;
        EXPECT_EQ(c.timeout, rig.logHas("Reboot wait timeout reached")) << c.what;
        EXPECT_EQ(c.type == 2, rig.logHas("TELMO Lite/Liter NOT resetting Qorva")) << c.what;
    }
}

TEST(Session, WithoutTheLibraryNothingCallsThroughANullEntry)
{
    // libraryAsFirstName is left out on purpose here, so the client finds no library to load.
    Rig rig;
    secureTelmo client(rig.host);
    ASSERT_FALSE(client.isReady());
    EXPECT_FALSE(client.secureTelmoInit());
    EXPECT_EQ(1, rstQorva());
    // A start value other than zero shows that a failed query leaves the caller's variable alone
    // instead of clearing it.
    int count = 7;
    EXPECT_EQ(-1, client.getPSCount(count));
    EXPECT_EQ(7, count);
    uint32_t version = 9, flag = 9;
    std::string text = "kept";
    EXPECT_EQ(-1, client.getPSUVersion(0, version, text, flag));
    EXPECT_EQ("kept", text);
    EXPECT_TRUE(rig.logHas("WEXO Command ERROR"));
}

TEST(Session, PowerSupplyTextStopsAtTheEndOfTheAnswer)
{
    json d = telmotest::standardController();
    d["controller"]["powerSupplies"][0]["text"] = std::string(60, 'P');
    d["controller"]["powerSupplies"][0]["flags"] = 0;
    Rig rig(d);
    rig.libraryAsFirstName();
    secureTelmo client(rig.host);
    // The flag starts at 5 so that the 0 expected below proves it was written.
    uint32_t version = 0, flag = 5;
    std::string text;
    ASSERT_EQ(0, client.getPSUVersion(0, version, text, flag));
    // Of the 60 characters the controller holds, 27 arrive. The text has no terminator within the
    // answer, so the copy must stop at the answer's end.
    EXPECT_EQ(std::string(27, 'P'), text);
    EXPECT_EQ(0u, flag);
}

} // namespace
