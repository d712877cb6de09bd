/*
 * Drives the debug log singleton through its text, stream and time-only forms and compares what
 * reaches the file. Each test writes into its own temporary directory, turns the log off and then
 * reads the file back with the time prefixes masked as <T>. Since the log object outlives a single
 * test, the fixture resets its number base before and disables it after.
 */
#include "kestrun/Common/DebugLog.h"

#include "tests/support/CaptureStdout.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/LogText.h"

#include <gtest/gtest.h>

#include <ios>
#include <string>

using testing_support::CaptureStdout;
using testing_support::readFile;
using testing_support::TempDir;

namespace {

using testing_support::maskTimePrefixes;

// Leaves the singleton off whatever the test did.
struct DebugLogTest : ::testing::Test {
    DebugLog* log = DebugLog::getInstance();
    TempDir dir;
    // The log keeps its number base across writers by design; earlier tests
    // in the same process may have left it in hexadecimal.
    DebugLogTest() { log->Log().setf(std::ios::dec, std::ios::basefield); }
    // The destructor body runs before the members are destroyed, so the log is off by the time the
    // temporary directory goes.
    ~DebugLogTest() override { log->disable(); }
};

TEST_F(DebugLogTest, EntriesCarryTheTimePrefixAndNoLineEndOfTheirOwn)
{
    EXPECT_EQ("<T>", maskTimePrefixes(DebugLog::timePrefix()));
    log->enable(dir.file("debug.log"));
    log->Log("first ");
    log->Log("second\n");
    // One Log() call writes one prefix, however many values are streamed after it. LogTime below
    // writes a prefix and nothing else, hence the lone <T> at the end.
    log->Log() << "stream " << 42 << std::endl;
    log->LogTime();
    log->disable();
    EXPECT_EQ("<T>first <T>second\n<T>stream 42\n<T>", maskTimePrefixes(readFile(dir.file("debug.log"))));
}

TEST_F(DebugLogTest, StreamFormKeepsTheNumberBaseBetweenCallers)
{
    log->enable(dir.file("debug.log"));
    log->Log() << std::hex << 255 << std::endl;
    log->Log() << 255 << std::endl;
    // Log() itself writes the prefix, so even this call that only resets the base leaves the third
    // <T> in the file.
    log->Log() << std::dec;
    log->disable();
    EXPECT_EQ("<T>ff\n<T>ff\n<T>", maskTimePrefixes(readFile(dir.file("debug.log"))));
}

TEST_F(DebugLogTest, EnableTruncatesAndASecondEnableIsIgnored)
{
    dir.write("debug.log", "left over from an earlier run\n");
    log->enable(dir.file("debug.log"));
    log->enable(dir.file("other.log"));
    log->Log("new\n");
    log->disable();
    EXPECT_EQ("<T>new\n", maskTimePrefixes(readFile(dir.file("debug.log"))));
    EXPECT_FALSE(dir.exists("other.log"));
}

TEST_F(DebugLogTest, NothingIsWrittenWhileOff)
{
    log->Log("before\n");
    // While the log is off, Log() must still return a stream that can be written to; its output
    // just goes nowhere.
    log->Log() << "before" << std::endl;
    log->enable(dir.file("debug.log"));
    log->Log("during\n");
    log->disable();
    EXPECT_FALSE(log->isEnabled());
    log->Log("after\n");
    log->Log() << "after" << std::endl;
    log->LogTime();
    EXPECT_EQ("<T>during\n", maskTimePrefixes(readFile(dir.file("debug.log"))));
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
