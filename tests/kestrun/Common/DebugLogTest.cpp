#include "DebugLog.h"

#include "CaptureStdout.h"
#include "FakeSeams.h"

#include <gtest/gtest.h>

#include <ios>
#include <regex>
#include <string>

using testing_support::CaptureStdout;
using testing_support::readFile;
using testing_support::TempDir;

namespace {

// "<12/15/26, 01:05:09 PM>"
const std::string c_Prefix = R"(<\d\d/\d\d/\d\d, \d\d:\d\d:\d\d [AP]M>)";

// Leaves the singleton off whatever the test did.
struct DebugLogTest : ::testing::Test {
    DebugLog* log = DebugLog::getInstance();
    TempDir dir;
    ~DebugLogTest() override { log->disable(); }
};

TEST_F(DebugLogTest, EntriesCarryTheTimePrefixAndNoLineEndOfTheirOwn)
{
    EXPECT_TRUE(std::regex_match(DebugLog::timePrefix(), std::regex(c_Prefix)));
    log->enable(dir.file("debug.log"));
    log->Log("first ");
    log->Log("second\n");
    log->Log() << "stream " << 42 << std::endl;
    log->LogTime();
    log->disable();
    const std::string text = readFile(dir.file("debug.log"));
    EXPECT_TRUE(std::regex_match(text, std::regex(c_Prefix + "first " + c_Prefix + "second\n" + c_Prefix +
                                                  "stream 42\n" + c_Prefix)))
        << text;
}

TEST_F(DebugLogTest, StreamFormKeepsTheNumberBaseBetweenCallers)
{
    log->enable(dir.file("debug.log"));
    log->Log() << std::hex << 255 << std::endl;
    log->Log() << 255 << std::endl;
    log->Log() << std::dec;
    log->disable();
    EXPECT_TRUE(std::regex_match(readFile(dir.file("debug.log")),
                                 std::regex(c_Prefix + "ff\n" + c_Prefix + "ff\n" + c_Prefix)));
}

TEST_F(DebugLogTest, EnableTruncatesAndASecondEnableIsIgnored)
{
    dir.write("debug.log", "left over from an earlier run\n");
    log->enable(dir.file("debug.log"));
    log->enable(dir.file("other.log"));
    log->Log("new\n");
    log->disable();
    EXPECT_TRUE(std::regex_match(readFile(dir.file("debug.log")), std::regex(c_Prefix + "new\n")));
    EXPECT_FALSE(dir.exists("other.log"));
}

TEST_F(DebugLogTest, NothingIsWrittenWhileOff)
{
    log->Log("before\n");
    log->Log() << "before" << std::endl;
    log->enable(dir.file("debug.log"));
    log->Log("during\n");
    log->disable();
    EXPECT_FALSE(log->isEnabled());
    log->Log("after\n");
    log->Log() << "after" << std::endl;
    log->LogTime();
    EXPECT_TRUE(std::regex_match(readFile(dir.file("debug.log")), std::regex(c_Prefix + "during\n")));
}

TEST_F(DebugLogTest, FileThatCannotBeOpenedIsReportedAndLogsNothing)
{
    CaptureStdout out;
    log->enable(dir.file("missing/debug.log"));
    log->Log("lost\n");
    log->Log() << "lost" << std::endl;
    EXPECT_EQ("Error opening debug log file.\n", out.text());
    EXPECT_TRUE(log->isEnabled());
    // Still marked enabled, so a later enable does not open another file.
    log->enable(dir.file("debug.log"));
    EXPECT_FALSE(dir.exists("debug.log"));
    EXPECT_FALSE(dir.exists("missing"));
}

}  // namespace
