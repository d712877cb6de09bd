// The library-folder change and the install command runner.
#include "repository/IPMITransport.h"
#include "repository/secureTelmo.h"
#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

using testing_support::RecordingRunner;
using testing_support::ScopedChdir;
using testing_support::TempDir;

namespace {

// Gives an empty string when getcwd fails.
std::string cwd()
{
    char buf[PATH_MAX];
    return ::getcwd(buf, sizeof buf) ? buf : "";
}

} // namespace

TEST(ChangeDrive, EntersTheLibraryFolderOrStaysWhereItWas)
{
    TempDir dir;
    ScopedChdir inside(dir.path());
    // Taken from getcwd, not dir.path(), because getcwd resolves symbolic links and the later
    // comparisons use its form.
    const std::string start = cwd();
    // The flag is a global that outlives this test, so it is cleared here and again at the end.
    u8ChangePath = 0;

    EXPECT_EQ(1, ChangeDrive());
    EXPECT_EQ(start, cwd());
    EXPECT_EQ(0, u8ChangePath);

    // Once the folder exists the same call returns 0, enters it and leaves the starting directory
    // in currentpath.
    ASSERT_EQ(0, ::mkdir((start + "/wexo").c_str(), 0755));
    EXPECT_EQ(0, ChangeDrive());
    EXPECT_EQ(start + "/wexo", cwd());
    EXPECT_EQ(start, std::string(currentpath));
    EXPECT_EQ(1, u8ChangePath);
    u8ChangePath = 0;
}

TEST(InstallFiles, RunsTheWordsWithoutAShellAndMapsTheStatus)
{
    // A client on a host without the IPMI library: it runs nothing itself
    // until its teardown.
    TempDir package;
    ScopedChdir inside(package.path());
    testing_support::FakePlatform host;
    RecordingRunner& runner = host.runner;
    runner.script("failing-tool", 3);
    secureTelmo client(host);

    // Words split at runs of spaces and tabs; "pkg;rm" stays whole because no shell interprets the
    // semicolon.
    EXPECT_EQ(0, client.InstallFiles("  installer  --quiet\tpkg;rm -rf x "));
    // The scripted status 3 comes back as 1.
    EXPECT_EQ(1, client.InstallFiles("failing-tool now"));
    // Empty and null commands return 0 without reaching the runner, so two calls are recorded in
    // all.
    EXPECT_EQ(0, client.InstallFiles(""));
    EXPECT_EQ(0, client.InstallFiles(nullptr));

    ASSERT_EQ(2u, runner.calls().size());
    const std::vector<std::string> first{"installer", "--quiet", "pkg;rm", "-rf", "x"};
    EXPECT_EQ(first, runner.calls()[0].argv);
    EXPECT_EQ("failing-tool now", runner.calls()[1].text());
}
