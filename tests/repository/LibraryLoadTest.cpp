// Finding, installing and binding the IPMI access library, and the codes
// and log lines of each outcome.
#include "tests/repository/TelmoRig.h"
#include "repository/secureTelmo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <memory>

using telmotest::Rig;

namespace {

// The loader fake is a map from library name to library, so a library counts as installed once
// this exact path is a key in it.
const char kPlatformPath[] = "/opt/varn/fwk/lib/libwxipm.so.5";

// One row of the lookup test: a single name at which the loader fake offers the library, and the
// log line that proves the client got it from there.
struct LoadCase {
    const char* id;
    const char* name;     // where the stand-in is found, "" nowhere
    const char* foundLog; // the line that names where
};

// GoogleTest finds this by argument-dependent lookup and prints the id for a failing row instead
// of the raw bytes of the struct.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.id; }

class LoadOrder : public ::testing::TestWithParam<LoadCase> {};

// The rig offers the library under one name at a time. A later name can therefore bind only if the
// client goes on after the earlier lookups fail.
TEST_P(LoadOrder, LibraryFoundUnderEachNameIsBoundWithoutTheScript)
{
    Rig rig;
    const LoadCase& c = GetParam();
    const std::string key = c.name;
    rig.loader.files[key] = SIM_WXIPM_LIBRARY;
    {
        // The inner scope ends the client's life before the checks below, so they also cover its
        // teardown.
        secureTelmo client(rig.host);
        EXPECT_TRUE(client.isReady());
        EXPECT_EQ(0, client.getVRIMError());
        EXPECT_EQ(fullTelmoPresent, client.IsTelmoPresent());
        EXPECT_TRUE(rig.logHas(c.foundLog)) << rig.log();
        EXPECT_TRUE(rig.logHas("WEXO Library found"));
    }
    // One load must be matched by exactly one close, made by the client's destructor at the brace
    // above.
    EXPECT_EQ(1, rig.loader.closes);
    // The runner's list covers teardown too, so a library that was found ready may be neither
    // installed nor uninstalled by the script.
    for (const auto& call : rig.host.runner.texts())
        EXPECT_EQ(std::string::npos, call.find("fwkmarlowinstall.sh")) << call;
}

INSTANTIATE_TEST_SUITE_P(Names, LoadOrder,
                         ::testing::Values(LoadCase{"FirstName", "libwxipm.so.5", "libwxipm found on system"},
                                           LoadCase{"SecondName", "libwxipm32.so", "libwxipm32 found on system"},
                                           LoadCase{"PlatformDirectory", kPlatformPath,
                                                    "libwxipm found at /opt/varn/fwk/lib"}),
                         [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.id); });

// With no library under any name and no script file in the package, the constructor must stop at
// the file check, before it starts a process.
TEST(LibraryLoad, AbsentWithoutInstallScriptIsSixteenAndNothingIsSent)
{
    Rig rig;
    {
        secureTelmo client(rig.host);
        EXPECT_FALSE(client.isReady());
        EXPECT_EQ(VRIM_WEXONOTPRES, client.getVRIMError());
        EXPECT_TRUE(rig.logHas("libwxipm NOT found at /opt/varn/fwk/lib"));
        EXPECT_TRUE(rig.logHas("Error! Unable to find fwkmarlowinstall.sh script"));
        EXPECT_TRUE(rig.logHas("loadWexoLib failed"));
        EXPECT_TRUE(rig.logHas("VRIM Library initialization failed"));
        EXPECT_TRUE(rig.host.runner.calls().empty());
        // Not loaded: the init sends nothing through a null entry.
        EXPECT_FALSE(client.secureTelmoInit());
    }
    EXPECT_FALSE(rig.package.exists("wxipm-sim.journal"));
    // The teardown still asks the script to uninstall (and, the init having
    // recognised the host, removes the HAL policy).
    ASSERT_FALSE(rig.host.runner.calls().empty());
    // The ASSERT above is needed because indexing an empty list here would be undefined behaviour.
    // The uninstall has to be the first command of the whole run.
    EXPECT_EQ(rig.package.path() + "/./fwkmarlowinstall.sh uninstall", rig.host.runner.texts()[0]);
}

TEST(LibraryLoad, InstallScriptInstallsThenTheLibraryLoadsFromThePlatformDirectory)
{
    Rig rig;
    // The file only has to exist. Running it is left to the recording runner, which answers with
    // the scripted effect.
    rig.package.write("fwkmarlowinstall.sh", "#!/bin/sh\n");
    testing_support::RecordingRunner::Script install;
    // Plays the part of the install: the library appears at the platform path only while the
    // script is being run, so the first lookups still fail.
    install.effect = [&rig](const std::vector<std::string>&) {
        rig.loader.files[kPlatformPath] = SIM_WXIPM_LIBRARY;
    };
    // Must be registered before the client is made, because the constructor performs the whole
    // find, install and load sequence.
    rig.host.runner.script(rig.package.path() + "/./fwkmarlowinstall.sh install", install);
    {
        secureTelmo client(rig.host);
        EXPECT_TRUE(client.isReady());
        EXPECT_TRUE(rig.logHas("WEXO not found, installing..."));
        EXPECT_TRUE(rig.logHas("fwkmarlowinstall.sh install successful"));
        EXPECT_TRUE(rig.logHas("WEXO library found at /opt/varn/fwk/lib"));
    }
    // Taken after the client is gone, so the list runs from the install at its front to the
    // uninstall made by the teardown.
    const auto texts = rig.host.runner.texts();
    EXPECT_EQ(rig.package.path() + "/./fwkmarlowinstall.sh install", texts.front());
    EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), rig.package.path() + "/./fwkmarlowinstall.sh uninstall"));
}

// Each row breaks a different step after the script file was found: running it, what it leaves
// behind, or binding the entry. All share one code, so the log line is what tells them apart.
TEST(LibraryLoad, FailedInstallOrMissingEntryIsFortySix)
{
    struct Case {
        const char* what;
        int scriptStatus;         // exit status of the install run
        const char* library;      // what the platform path holds after it
        const char* log;
    } cases[] = {
        {"script fails", 1, nullptr, "Error! Unable to execute fwkmarlowinstall.sh install"},
        {"script cannot be executed", platform::kCannotExecute, nullptr, "Error! Unable to execute fwkmarlowinstall.sh install"},
        {"nothing started", platform::kNotStarted, nullptr, "Error! Unable to execute fwkmarlowinstall.sh install"},
        {"nothing installed", 0, nullptr, "WEXO NOT found at /opt/varn/fwk/lib"},
        {"no entry", 0, SIM_NOENTRY_LIBRARY, "Error! Unable to bind pfnCommand"},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.package.write("fwkmarlowinstall.sh", "#!/bin/sh\n");
        testing_support::RecordingRunner::Script install;
        install.status = c.scriptStatus;
        // Copied to a local so that the effect captures the pointer itself and not the loop's row.
        const char* library = c.library;
        install.effect = [&rig, library](const std::vector<std::string>&) {
            if (library)
                rig.loader.files[kPlatformPath] = library;
        };
        rig.host.runner.script(rig.package.path() + "/./fwkmarlowinstall.sh install", install);
        secureTelmo client(rig.host);
        EXPECT_FALSE(client.isReady()) << c.what;
        EXPECT_EQ(VRIM_WEXOINSTALLERROR, client.getVRIMError()) << c.what;
        EXPECT_TRUE(rig.logHas(c.log)) << c.what << "\n" << rig.log();
    }
}

// The first block turns the rig's second argument off and expects the old log untouched; the
// second leaves the default and expects the old text gone.
TEST(LibraryLoad, MarkersDecideTheDebugLogAndTheBenchFlag)
{
    {
        Rig rig(telmotest::standardController(), false);
        rig.package.write("VRIM_DBG.log", "left from before\n");
        secureTelmo client(rig.host);
        EXPECT_EQ("left from before\n", rig.package.read("VRIM_DBG.log"));
        EXPECT_EQ(0, BenchFlag);
    }
    {
        Rig rig;
        rig.package.write("VRIM_DBG.log", "left from before\n");
        // The file is empty, so its presence alone sets the flag.
        rig.package.write("benchtest", "");
        secureTelmo client(rig.host);
        const std::string log = rig.log();
        EXPECT_EQ(std::string::npos, log.find("left from before"));
        const std::string first = log.substr(0, log.find('\n'));
        // The message is 30 characters long, so this compares the tail of the first line and
        // ignores whatever prefix the logger puts before it. A line shorter than 30 would make
        // substr throw.
        EXPECT_EQ("Debug message logging started.", first.substr(first.size() - 30)) << first;
        EXPECT_EQ(1, BenchFlag);
    }
}

// The function is static, so it can be asked with a null pointer and must answer with a code of
// its own.
TEST(LibraryLoad, NoObjectToAskGivesSeventeen)
{
    Rig rig;
    EXPECT_EQ(VRIM_NOINSTANCE, secureTelmo::getVRIMError(nullptr));
}

} // namespace
