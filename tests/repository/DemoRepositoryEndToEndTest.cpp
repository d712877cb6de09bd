// The demo package's program (the build on the simulated host) on a
// copy of the package: an update's rollback step opens a session with the
// simulated controller and closes it again, and nothing outside the
// package is touched.
#include "tests/support/FakePlatform.h"
#include "tests/support/RunProgram.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

TEST(DemoRepositoryEndToEnd, UpdateOpensAndClosesARepositorySession)
{
    testing_support::TempDir work;
    const fs::path package = fs::path(work.path()) / "package";
    fs::copy(fs::path(SIM_LIBRARY_DIR) / ".." / "demo", package, fs::copy_options::recursive);
    for (const char* stale : {"storelib-sim-flashed.json", "wxipm-sim-state.json", "wxipm-sim.journal",
                              "sim-host.journal", "VRIM_DBG.log"})
        fs::remove(package / stale);

    // An empty PATH: the simulated host runs nothing of the machine.
    testing_support::ProgramOutcome run = testing_support::runProgram(
        (package / "kestrun").string(), package.string(), {"-u", "-s", "images/raid", "-debug"}, work.file("none"));
    EXPECT_EQ(0, run.exitCode) << run.out;

    const std::string log = work.read("package/VRIM_DBG.log");
    EXPECT_NE(std::string::npos, log.find("libwxipm found on system")) << log;
    EXPECT_NE(std::string::npos, log.find("getLinuxOSVer REDHAT 5 found")) << log;
    EXPECT_NE(std::string::npos, log.find("Session started successfully")) << log;
    EXPECT_NE(std::string::npos, log.find("EndTelmoSession succeeded")) << log;
    EXPECT_EQ(std::string::npos, work.read("package/debug.log").find("VRIM creation failed"));

    std::vector<std::string> keys;
    std::vector<std::string> sent;
    std::ifstream journal(package / "wxipm-sim.journal");
    for (std::string line; std::getline(journal, line);) {
        keys.push_back(json::parse(line)["key"]);
        sent.push_back(json::parse(line)["request"]);
    }
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ("A2/00", keys[3]);
    EXPECT_EQ("A2/01", keys.back());
    // The session's catalogue read and the detach of every slot, with the
    // controller's handle in each request.
    const std::vector<std::string> init(sent.begin() + 4, sent.begin() + 8);
    EXPECT_EQ(std::vector<std::string>({"C0 A2 03 17 2A 00 00", "C0 A2 04 17 2A 00 00 00 00", "C0 A2 04 17 2A 00 01 00 00",
                                        "C0 A2 06 17 2A 00 FF 00 00 00 FF 00 00"}),
              init);
    EXPECT_NE(std::string::npos, log.find("DetachPartitions IPMI Request succeeded")) << log;

    // The host's HAL policy was installed and removed inside the package.
    const std::string host = work.read("package/sim-host.journal");
    EXPECT_NE(std::string::npos,
              host.find(R"({"argv":["cp","-rf","10-ignore-secupd.fdi","/usr/share/hal/fdi/policy/20thirdparty"],)"
                        R"("status":0})"))
        << host;
    EXPECT_NE(std::string::npos, host.find(R"(["killall","-9","hald"])"));
    EXPECT_FALSE(fs::exists(package / "usr/share/hal/fdi/policy/20thirdparty/10-ignore-secupd.fdi"));
}

// The real build in the same package finds no IPMI library on a machine
// without one: the rollback step reports 16 and the update stands.
TEST(DemoRepositoryEndToEnd, RealBuildWithoutTheLibraryReportsSixteen)
{
    testing_support::TempDir work;
    const fs::path package = fs::path(work.path()) / "package";
    fs::copy(fs::path(SIM_LIBRARY_DIR) / ".." / "demo", package, fs::copy_options::recursive);
    fs::remove(package / "storelib-sim-flashed.json");
    fs::copy_file(KESTRUN_BINARY, package / "kestrun", fs::copy_options::overwrite_existing);
    // Only harmless stand-ins for modprobe and uname are on PATH.
    work.write("bin/modprobe", "#!/bin/sh\nexit 0\n");
    work.write("bin/uname", "#!/bin/sh\necho 2.6.18-8.el5\n");
    for (const char* tool : {"bin/modprobe", "bin/uname"})
        fs::permissions(work.file(tool), fs::perms::owner_all);
    testing_support::ProgramOutcome run = testing_support::runProgram(
        (package / "kestrun").string(), package.string(), {"-u", "-s", "images/raid", "-debug"}, work.file("bin"));
    EXPECT_EQ(0, run.exitCode) << run.out;
    EXPECT_NE(std::string::npos, work.read("package/debug.log").find("FWKWrapper::3: VRIM creation failed rc:16"));
    // The package's simulated controller was never asked.
    EXPECT_FALSE(fs::exists(package / "wxipm-sim.journal"));
}

} // namespace
