// The manifest digest hand-over as the simulated controller receives it:
// one header naming the drop box, four parts of digest characters, and
// only the last part's answer counting.
#include "tests/repository/TelmoRig.h"
#include "repository/Catalogue.h"
#include "repository/secureTelmo.h"

#include <gtest/gtest.h>

using nlohmann::json;
using telmotest::Rig;

namespace {

std::vector<std::string> hashRequests(const Rig& rig)
{
    std::vector<std::string> found;
    for (const json& line : rig.journal())
        if (line["key"] == "A2/09")
            found.push_back(line["request"]);
    return found;
}

const char kDigest[] = "0123456789abcdefABCDEFghijklmn42";

// The controller's own verdict (it has no drop box here) is replaced by a
// scripted answer to the fifth request wherever the client's reading of it
// is under test.
const json kLastAccepted = {{"command", "0xA2"}, {"subcommand", 9}, {"call", 5}, {"completionCode", 0}};

TEST(HandOver, HeaderAndFourDigestParts)
{
    Rig rig;
    rig.libraryAsFirstName();
    rig.addFault(kLastAccepted);
    secureTelmo client(rig.host);
    ASSERT_TRUE(client.BeginTelmoSession(60));
    telmoPartInfo[0].attachMask = 0x0200;
    EXPECT_TRUE(client.SecureTelmoCopy(client.session(), kDigest));
    const std::vector<std::string> r = hashRequests(rig);
    ASSERT_EQ(5u, r.size());
    EXPECT_EQ("C0 A2 09 17 2A 00 00 02 00 00 00 00 00", r[0]);
    EXPECT_EQ("C0 A2 09 17 2A 01 30 31 32 33 34 35 36 37 38 39 00", r[1]);
    EXPECT_EQ("C0 A2 09 17 2A 01 61 62 63 64 65 66 41 42 43 44 00", r[2]);
    EXPECT_EQ("C0 A2 09 17 2A 01 45 46 67 68 69 6A 6B 6C 6D 6E 00", r[3]);
    EXPECT_EQ("C0 A2 09 17 2A 01 34 32 00 00 00 00 00 00 00 00 00", r[4]);
    EXPECT_TRUE(rig.logHas("Secure Telmo CopyPart 1 Hash: 0 1 2 3 4 5 6 7 8 9 \n"));
    EXPECT_TRUE(rig.logHas("Secure Telmo CopyPart 4 Hash: 4 2 \n"));
}

TEST(HandOver, OnlyTheLastPartDecides)
{
    struct Case {
        const char* name;
        json fault;
        bool result;
    } table[] = {
        {"refused header", {{"command", "0xA2"}, {"subcommand", 9}, {"call", 1}, {"completionCode", 1}}, true},
        {"refused third part", {{"command", "0xA2"}, {"subcommand", 9}, {"call", 4}, {"completionCode", 3}}, true},
        {"refused last part", {{"command", "0xA2"}, {"subcommand", 9}, {"call", 5}, {"completionCode", 1}}, false},
    };
    for (const Case& c : table) {
        Rig rig;
        rig.libraryAsFirstName();
        rig.addFault(c.fault);
        rig.addFault(kLastAccepted);
        secureTelmo client(rig.host);
        ASSERT_TRUE(client.BeginTelmoSession(60));
        EXPECT_EQ(c.result, client.SecureTelmoCopy(client.session(), kDigest)) << c.name;
        EXPECT_EQ(5u, hashRequests(rig).size()) << c.name;
    }
}

TEST(HandOver, EveryRequestCarriesTheHandleItBeganWith)
{
    Rig rig;
    rig.libraryAsFirstName();
    rig.addFault({{"command", "0xA2"}, {"subcommand", 9}, {"call", 2}, {"rotateHandle", "0x3344"}});
    secureTelmo client(rig.host);
    ASSERT_TRUE(client.BeginTelmoSession(60));
    client.SecureTelmoCopy(client.session(), kDigest);
    EXPECT_EQ(0x3344, client.session().handle);
    for (const std::string& r : hashRequests(rig))
        EXPECT_EQ("17 2A", r.substr(9, 5)) << r;
}

} // namespace
