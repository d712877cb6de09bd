// Runs the built program itself, in a fresh package directory.
#include "tests/support/FakePlatform.h"
#include "tests/support/LogText.h"
#include "tests/support/RunProgram.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing_support::TempDir;

namespace {

using Outcome = testing_support::ProgramOutcome;

// The directory belongs to the caller, so a test can inspect what the program left there, such as
// debug.log, before it is removed.
Outcome runKestrun(const TempDir& dir, const std::vector<std::string>& args)
{
    return testing_support::runProgram(KESTRUN_BINARY, dir.path(), args);
}

TEST(EndToEnd, NoArgumentsPrintsUsageAndExitsNine)
{
    TempDir dir;
    Outcome run = runKestrun(dir, {});
    EXPECT_EQ(9, run.exitCode);
    // A position of 0 means that the output starts with this text; what follows is left open,
    // except that no XML may appear.
    EXPECT_EQ(0u, run.out.find(std::string(72, '=') + "\nFirmware Download Program\n"));
    EXPECT_EQ(std::string::npos, run.out.find("<?xml"));
}

TEST(EndToEnd, VersionPrintsBannerAndExitsNine)
{
    TempDir dir;
    Outcome run = runKestrun(dir, {"-v"});
    EXPECT_EQ(9, run.exitCode);
    EXPECT_EQ("Corvanest Server SAS Firmware Download Program v.6.3\n", run.out);
}

TEST(EndToEnd, DebugWithoutModeWritesOnlyTheLog)
{
    TempDir dir;
    Outcome run = runKestrun(dir, {"-debug"});
    EXPECT_EQ(0, run.exitCode);
    EXPECT_EQ("", run.out);
    ASSERT_TRUE(dir.exists("debug.log"));
    // Time prefixes differ on every run, so they are masked as <T> before the start of the log is
    // compared.
    const std::string opening = "<T>" + std::string(47, '=') + "\n<T><T>FWKWrapper: Logging enabled\n\n\n";
    EXPECT_EQ(0u, testing_support::maskTimePrefixes(dir.read("debug.log")).find(opening)) << dir.read("debug.log");
}

}  // namespace
