// The family table: every code the update run can meet gets its template
// object and debug line, and every image pattern points to a family that
// has one.
#include "kestrun/Common/Families.h"

#include "kestrun/Common/DebugLog.h"
#include "kestrun/Common/FWKDevice.h"
#include "kestrun/Common/FWKWrapper.h"

#include "tests/support/FakePlatform.h"
#include "tests/support/LogText.h"
#include "tests/support/ScriptedRepositoryClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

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
    ASSERT_GT(families::imagePatternCount(), 0u);
    for (size_t i = 0; i < families::imagePatternCount(); ++i) {
        const families::ImagePattern& p = families::imagePatterns()[i];
        SCOPED_TRACE(p.pattern);
        EXPECT_NE(nullptr, families::logName(p.family));
        std::unique_ptr<FWKDevice> device(families::newTemplate(p.family, nullptr));
        ASSERT_NE(nullptr, device);
        EXPECT_TRUE(device->isFamilyDeviceType(p.family));
    }
}

}  // namespace
