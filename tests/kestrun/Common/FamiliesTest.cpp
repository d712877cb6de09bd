// The family list: every code the update run can meet gets its template
// object and debug line, every image pattern points to a family that has
// one, the families' patterns and model rules merge into the order the
// detection and the enumeration have always tried them in, and no two
// families claim the same code or the same device.
#include "kestrun/Common/FamilyList.h"

#include "kestrun/Common/DebugLog.h"
#include "kestrun/Common/DeviceEnumerator.h"
#include "kestrun/Common/FWKDevice.h"
#include "kestrun/Common/FWKWrapper.h"
#include "kestrun/KVSASBP/KVSASBPFamily.h"
#include "kestrun/Mirelta/MireltaFamily.h"
#include "kestrun/QUOR/QUORFamily.h"
#include "kestrun/SASCtrl/SAS2ControllerFamily.h"
#include "kestrun/SASCtrl/SASControllerFamily.h"
#include "kestrun/SASExpander/SASExpanderFamily.h"
#include "kestrun/SASHDD/SASHardDriveFamily.h"
#include "kestrun/Tavik/TavikFamily.h"

#include "tests/support/FakePlatform.h"
#include "tests/support/LogText.h"
#include "tests/support/ScriptedRepositoryClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using testing_support::FakePlatform;
using testing_support::maskTimePrefixes;
using testing_support::readFile;

TEST(Families, TemplateObjectAndDebugLineOfEveryCode)
{
    struct Row {
        int code;
        const char* logged;  // null: no family
    };
    const Row rows[] = {
        {SASEXPANDER_FAMILY, "SAS Expander_FAMILY"},
        {SAS2_FAMILY, "SAS2_FAMILY"},
        {TAVIK_FAMILY, "TAVIK_FAMILY"},
        {NO_FAMILY, nullptr},
        {SASHDD_FAMILY, "SASHDD_FAMILY"},
        {MIRELTA_FAMILY, "MIRELTA_FAMILY"},
        {BP_FAMILY, "BP_FAMILY"},
        {QUOR_FAMILY, "QUOR_FAMILY"},
        {SAS_FAMILY, "SAS_FAMILY"},
        {0, nullptr},
        {9, nullptr},
    };
    FakePlatform host;
    const std::string logFile = host.root.dir().file("debug.log");
    DebugLog::getInstance()->enable(logFile);
    testing_support::UnavailableRepository repository;
    FWKWrapper wrapper(host, repository);
    size_t logged = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        std::unique_ptr<FWKDevice> device(wrapper.getFamilyDevice(row.code));
        const std::string text = readFile(logFile);
        const std::string line = maskTimePrefixes(text.substr(logged));
        logged = text.size();
        if (row.logged == nullptr) {
            EXPECT_EQ(nullptr, device);
            EXPECT_EQ("<T>ERROR: FWKWrapper: unknown target device\n", line);
            continue;
        }
        ASSERT_NE(nullptr, device);
        EXPECT_TRUE(device->isFamilyDeviceType(row.code));
        EXPECT_EQ(std::string("<T>FWKWrapper: target device is ") + row.logged + "\n", line);
    }
    DebugLog::getInstance()->disable();
}

TEST(Families, EveryImagePatternPointsToAFamilyWithATemplate)
{
    ASSERT_FALSE(families::imagePatterns().empty());
    for (const families::FamilyPattern& p : families::imagePatterns()) {
        SCOPED_TRACE(p.pattern);
        const families::Descriptor* family = families::byCode(p.family);
        ASSERT_NE(nullptr, family);
        std::unique_ptr<FWKDevice> device = family->newTemplate(nullptr);
        ASSERT_NE(nullptr, device);
        EXPECT_TRUE(device->isFamilyDeviceType(p.family));
    }
}

TEST(Families, MergedImagePatternsKeepTheFirstMatchOrder)
{
    // "sasxfwz.fw" also fits "SAS*.FW", and "ZT48*.bin" names also fit
    // "ZT4*.bin": the earlier pattern decides.
    const std::vector<std::pair<std::string, int>> expected = {
        {"u746_*.fw", SASEXPANDER_FAMILY}, {"w546_*.fw", SASEXPANDER_FAMILY}, {"u346_*.fw", SASEXPANDER_FAMILY},
        {"sasxfwz.fw", SASEXPANDER_FAMILY}, {"FW*.rom", QUOR_FAMILY},        {"SAS*.FW", SAS_FAMILY},
        {"bpflsh.bin", BP_FAMILY},          {"ZT48*.bin", TAVIK_FAMILY},     {"ZT4*.bin", MIRELTA_FAMILY},
        {"*.fwh", SASHDD_FAMILY},           {"J866*.FW", SAS2_FAMILY},       {"6GBPSAS.FW", SAS2_FAMILY},
    };
    std::vector<std::pair<std::string, int>> merged;
    for (const families::FamilyPattern& p : families::imagePatterns())
        merged.emplace_back(p.pattern, p.family);
    EXPECT_EQ(expected, merged);
}

TEST(Families, MergedModelRulesKeepTheirOrder)
{
    // Ties between texts that one product text can hold at once: the
    // earlier rule wins ("ZT4666 BACKPLANE" is an external enclosure).
    const std::vector<std::pair<std::string, int>> expected = {
        {"ZT4666", 80}, {"SH96x", 80}, {"ZT4686", 83}, {"ZT4466", 82}, {"ZT4486", 83},
        {"ZT4866", 84}, {"ZT4886", 85}, {"ZT4826", 86}, {"SAS/SATA BP", 81}, {"BACKPLANE", 81},
    };
    std::vector<std::pair<std::string, int>> merged;
    for (const families::ModelRule& rule : families::modelRules())
        merged.emplace_back(rule.text, rule.enclosureType);
    EXPECT_EQ(expected, merged);
}

TEST(Families, NoTwoFamiliesShareACodeOrAPick)
{
    std::set<int> codes;
    std::set<std::pair<int, int>> picks;
    for (const families::Descriptor* family : families::all()) {
        SCOPED_TRACE(family->logName);
        EXPECT_LT(family->code, 0);
        EXPECT_NE(NO_FAMILY, family->code);
        EXPECT_TRUE(codes.insert(family->code).second);
        for (int value : family->picks)
            EXPECT_TRUE(picks.insert({static_cast<int>(family->attachment), value}).second) << value;
    }
    EXPECT_EQ(8u, codes.size());
    // Every library has its controller family.
    for (int library = 0; library < 3; ++library)
        EXPECT_EQ(1u, picks.count({static_cast<int>(families::Attachment::Controller), library})) << library;
}

}  // namespace
