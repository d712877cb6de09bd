// The capability queries against the simulated controller's answers, and
// the refusals of the query and the dependency check that come before any
// drop box.
#include "tests/repository/TelmoRig.h"
#include "repository/secureTelmo.h"

#include <gtest/gtest.h>

using nlohmann::json;
using telmotest::Rig;

namespace {

// The capabilities object is replaced as a whole, so a key that caps leaves out is absent and does
// not fall back to the standard controller's value.
json withCapabilities(const json& caps)
{
    json d = telmotest::standardController();
    d["controller"]["capabilities"] = caps;
    return d;
}

// Each comparison adds 0 or 1, so a key that never occurs gives 0; the tests use that to show that
// a command was not sent.
int count(const Rig& rig, const std::string& key)
{
    int n = 0;
    for (const std::string& k : rig.journalKeys())
        n += k == key;
    return n;
}

TEST(CapabilityQuery, FirmwareMinimumsPerSystemKind)
{
    // The rows pin the minor number. A monolithic controller passes at 1.30 and is refused at
    // 2.29; a modular one passes at 2.20 and is refused at 3.10. In these rows a higher major does
    // not make up for a low minor. In the last row 9.99 is refused because depCheck is false.
    struct Case {
        json caps;
        int supported;
    } table[] = {
        {{{"depCheck", true}, {"modular", true}, {"major", 3}, {"minor", 10}}, 0},
        {{{"depCheck", true}, {"modular", true}, {"major", 2}, {"minor", 20}}, 1},
        {{{"depCheck", true}, {"modular", false}, {"major", 1}, {"minor", 30}}, 1},
        {{{"depCheck", true}, {"modular", false}, {"major", 2}, {"minor", 29}}, 0},
        {{{"depCheck", false}, {"major", 9}, {"minor", 99}}, 0},
    };
    for (const Case& c : table) {
        // A rig per row keeps the journal counts below from adding up across rows.
        Rig rig(withCapabilities(c.caps));
        rig.libraryAsFirstName();
        secureTelmo client(rig.host);
        EXPECT_EQ(c.supported, client.isDepCheckSupported()) << c.caps.dump();
        // Indexing a const json object requires the key to exist, so a new row must name depCheck;
        // modular may be left out, as in the last row.
        const bool answered = c.caps["depCheck"];
        EXPECT_EQ(answered, rig.logHas("Return Code 0")) << c.caps.dump();
        // The system kind is asked twice, and only after a supporting answer.
        EXPECT_EQ(answered ? 2 : 0, count(rig, "BD")) << c.caps.dump();
        EXPECT_EQ(1, count(rig, "BF"));
    }
}

TEST(CapabilityQuery, RequestBlocksAndLibraryErrors)
{
    Rig rig(withCapabilities({{"modular", true}}));
    rig.libraryAsFirstName();
    secureTelmo client(rig.host);
    EXPECT_EQ(0, client.isMonolithic());
    EXPECT_TRUE(rig.logHas("Modular Qorva System"));
    std::vector<json> lines;
    for (const json& l : rig.journal())
        if (l["key"] == "BD")
            lines.push_back(l);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("C0 BD", lines[0]["request"]);
    EXPECT_EQ(2, lines[0]["requestLength"]);
    EXPECT_EQ(30, lines[0]["responseLength"]);

    // The second exchange decides; a library error there is -1, and the
    // support query then applies the monolithic minimums.
    Rig failing(withCapabilities({{"depCheck", true}, {"modular", true}, {"major", 1}, {"minor", 30}}));
    failing.libraryAsFirstName();
    failing.addFault({{"command", "0xBD"}, {"call", 2}, {"noAnswer", true}});
    secureTelmo other(rig.host);
    EXPECT_EQ(1, other.isDepCheckSupported());
    EXPECT_TRUE(failing.logHas("WEXO Command ERROR"));
}

TEST(ChangeLogQuery, RefusalsBeforeAnyDropBox)
{
    // Monolithic 1.30 with depCheck is a supported combination, so the refusals below come from
    // mode or session and not from the firmware answer.
    Rig rig(withCapabilities({{"depCheck", true}, {"modular", false}, {"major", 1}, {"minor", 30}}));
    rig.libraryAsFirstName();
    secureTelmo client(rig.host);
    std::stringstream answer;
    // The seed text lets the last check notice a refusal that cleared the stream as well as one
    // that wrote to it.
    answer << "kept";
    EXPECT_FALSE(client.QueryTWL(answer, twl_query_dependency));
    EXPECT_EQ(VRIM_NOTELMOSESS, client.getVRIMError()); // the session first
    EXPECT_FALSE(client.doDepCheck(answer, twl_query_current_records));
    EXPECT_EQ(VRIM_INVALID_QUERY, client.getVRIMError()); // the mode first
    EXPECT_FALSE(client.doDepCheck(answer, twl_query_dependency));
    EXPECT_EQ(VRIM_NOTELMOSESS, client.getVRIMError());
    ASSERT_TRUE(client.BeginTelmoSession(60));
    // With the session open only the mode is left to refuse. The dependency mode got past
    // doDepCheck's mode test above, yet QueryTWL turns it down.
    for (exmlMode mode : {twl_update_records, twl_update_entire_inventory, twl_query_dependency}) {
        EXPECT_FALSE(client.QueryTWL(answer, mode));
        EXPECT_EQ(VRIM_INVTWLREQ, client.getVRIMError());
    }
    EXPECT_TRUE(rig.logHas("QueryTWL failed"));
    // Nothing was created, so nothing is deleted: a stale mask could name
    // another agent's drop box.
    EXPECT_EQ(0, count(rig, "A2/07"));
    EXPECT_EQ(0, count(rig, "A2/08"));
    EXPECT_EQ("kept", answer.str());
}

TEST(ChangeLogQuery, UnsupportedCheckReportsSuccessUntouched)
{
    Rig rig(withCapabilities({{"depCheck", false}}));
    rig.libraryAsFirstName();
    secureTelmo client(rig.host);
    std::stringstream answer;
    // No session is open, and this mode gives VRIM_INVALID_QUERY on supporting firmware. Success
    // here therefore shows that the support answer is taken before both of those checks.
    EXPECT_TRUE(client.doDepCheck(answer, twl_query_current_records));
    EXPECT_TRUE(answer.str().empty());
    EXPECT_TRUE(rig.logHas("Dependency Checking is NOT supported by the Qorva FW.  Reporting success"));
}

} // namespace
