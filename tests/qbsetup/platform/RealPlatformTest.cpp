// The real machine's platform where a test may use it without touching the
// machine: directory listings and the loader on files of the test's or the
// system's C library, and the kernel's release text. Its process runner is
// tested with the package's runner (RunCommandTest), its memory device
// reader with the library's (MemoryTest), both over files and a helper
// program of the build.
#include "qbsetup/platform/RealPlatform.h"

#include "tests/qbsetup/framework/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <utime.h>

namespace {

TEST(RealPlatform, DirectoryEntriesAreExaminedWhereTheyLive)
{
    testing_support::TempDir dir;
    dir.write("a.xml", "12345");
    struct utimbuf times = {1000000, 2000000};
    ASSERT_EQ(0, ::utime(dir.path("a.xml").c_str(), &times));
    qbplatform::RealPlatform machine;
    std::unique_ptr<qbplatform::DirectoryListing> listing = machine.directories().list(dir.path() + "/");
    ASSERT_NE(nullptr, listing);
    std::set<std::string> names;
    std::string name;
    while (listing->next(name))
        names.insert(name);
    EXPECT_EQ((std::set<std::string>{".", "..", "a.xml"}), names);

    // Not relative to the working directory, which lies elsewhere.
    qbplatform::EntryStatus status;
    ASSERT_TRUE(listing->examine("a.xml", status));
    EXPECT_EQ(5, status.size);
    EXPECT_EQ(1000000, status.accessTime);
    EXPECT_EQ(2000000, status.modifyTime);
    EXPECT_FALSE(listing->examine("missing", status));
    EXPECT_EQ(nullptr, machine.directories().list(dir.path("missing")));
}

TEST(RealPlatform, LibrariesLoadLazilyAndGiveTheirSymbols)
{
    qbplatform::RealPlatform machine;
    qbplatform::Libraries& loader = machine.libraries();
    EXPECT_EQ(nullptr, loader.load("/nonexistent/libnothing.so"));
    void* c = loader.load("libc.so.6");
    ASSERT_NE(nullptr, c);
    EXPECT_NE(nullptr, loader.symbol(c, "strlen"));
    EXPECT_EQ(nullptr, loader.symbol(c, "no_such_symbol_anywhere"));
    EXPECT_EQ(0, loader.unload(c));
}

TEST(RealPlatform, KernelReleaseIsTheRunningKernels)
{
    qbplatform::RealPlatform machine;
    std::string release;
    ASSERT_TRUE(machine.kernel().release(release));
    std::ifstream proc("/proc/sys/kernel/osrelease");
    std::string expected;
    if (std::getline(proc, expected))
        EXPECT_EQ(expected, release);
    else
        EXPECT_FALSE(release.empty());
}

}  // namespace
