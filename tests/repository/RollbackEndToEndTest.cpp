// kestrun -u on a copy of the demo package: the flashed images and the
// package description land under the component's current/ in the simulated
// repository, verified, with the controller's change-log record; a second
// update rotates them into previous/. The demo package description names
// the component 14326.
#include "tests/support/FakePlatform.h"
#include "tests/support/RunProgram.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

class RollbackEndToEnd : public ::testing::Test {
protected:
    testing_support::TempDir work;
    fs::path package = fs::path(work.path()) / "package";

    void SetUp() override
    {
        fs::copy(fs::path(SIM_LIBRARY_DIR) / ".." / "demo", package, fs::copy_options::recursive);
        for (const char* stale : {"storelib-sim-flashed.json", "wxipm-sim-state.json", "wxipm-sim.journal",
                                  "sim-host.journal", "VRIM_DBG.log"})
            fs::remove(package / stale);
    }
    void update(const char* images = "images/raid")
    {
        // The stand-ins forget the flash, so each run updates again.
        fs::remove(package / "storelib-sim-flashed.json");
        testing_support::ProgramOutcome run = testing_support::runProgram(
            (package / "kestrun").string(), package.string(), {"-u", "-s", images, "-debug"},
            work.file("none"));
        ASSERT_EQ(0, run.exitCode) << run.out;
    }
    std::string read(const std::string& relative) const { return work.read("package/" + relative); }
    bool has(const std::string& relative) const { return fs::exists(package / relative); }
    json state() const { return json::parse(read("wxipm-sim-state.json")); }
};

TEST_F(RollbackEndToEnd, ImagesAndRecordInTheRepositoryThenRotated)
{
    update();
    const std::string area = "sim/partitions/TLM022/14326/";
    EXPECT_EQ(read("images/raid/FWRQ7.rom"), read(area + "current/FWRQ7.rom"));
    EXPECT_EQ(read("package.xml"), read(area + "current/package.xml"));
    EXPECT_FALSE(has(area + "previous"));
    const std::string log = read("VRIM_DBG.log");
    EXPECT_NE(std::string::npos, log.find("Component ID dir not there, add it and Current")) << log;
    EXPECT_NE(std::string::npos, log.find("VerifyCopyFiles Succeeded")) << log;
    EXPECT_EQ(std::string::npos, read("debug.log").find("IE failed to update rollback repository"));

    // One record per controller, handed over after the copy.
    const json s = state();
    ASSERT_EQ(1u, s["changeLog"].size());
    const std::string record = s["changeLog"][0];
    EXPECT_EQ(0u, record.find("<?xml version=\"1.0\" encoding=\"UTF-8\" ?><Records><Device AgentID=\"3\" "));
    EXPECT_NE(std::string::npos, record.find("RQ7 RAID Integrated Controller 0"));
    EXPECT_EQ(record, read("sim/handovers/2/input.xml"));
    EXPECT_NE(std::string::npos, read("sim/handovers/1/update.xml").find("<Mode>dirmake</Mode>"));
    // Nothing stays attached or allocated.
    EXPECT_TRUE(s["dynamicPartitions"].empty());
    EXPECT_EQ(0, s["attached"]["dynamic"]);

    const std::string first = read(area + "current/FWRQ7.rom");
    update();
    EXPECT_EQ(first, read(area + "previous/FWRQ7.rom"));
    EXPECT_EQ(read("package.xml"), read(area + "previous/package.xml"));
    EXPECT_EQ(read("images/raid/FWRQ7.rom"), read(area + "current/FWRQ7.rom"));
    EXPECT_EQ(2u, state()["changeLog"].size());
    EXPECT_NE(std::string::npos, read("VRIM_DBG.log").find("Current dir already there, move files to Previous"));
}

// A backplane has no fragment: its record comes from the package description,
// after the package's getSystemId ran on the simulated host.
TEST_F(RollbackEndToEnd, RecordOfADeviceWithoutFragment)
{
    update("images/backplane");
    const json s = state();
    ASSERT_FALSE(s["changeLog"].empty());
    const std::string record = s["changeLog"][0];
    EXPECT_EQ(0u, record.find("<?xml version=\"1.0\" encoding=\"UTF-8\" ?><Records><Device AgentID=\"3\" "
                              "componentID=\"0\" display=\""))
        << record;
    EXPECT_NE(std::string::npos, record.find("<Application componentType=\"FRMW\" version=\""));
    EXPECT_NE(std::string::npos, read("sim-host.journal").find("/getSystemId\"]"));
}

TEST_F(RollbackEndToEnd, CorruptedCopyFailsTheStepNotTheUpdate)
{
    json d = json::parse(read("wxipm-sim.json"));
    d["controller"]["corruptCopies"] = {"tlm022/14326/current/FWRQ7.rom"};
    std::ofstream(package / "wxipm-sim.json") << d.dump();
    update();
    EXPECT_NE(std::string::npos, read("VRIM_DBG.log").find("The file copied to the telmo did not match the original file."));
    EXPECT_NE(std::string::npos, read("debug.log").find("CompleteCopyFile failed rc:47"));
    EXPECT_NE(std::string::npos, read("debug.log").find("IE failed to update rollback repository"));
    // No record after a failed copy, and the drop box is gone.
    EXPECT_FALSE(state().contains("changeLog"));
    EXPECT_TRUE(state()["dynamicPartitions"].empty());
}

TEST_F(RollbackEndToEnd, RefusedHandOverEndsWithTwentyFour)
{
    json d = json::parse(read("wxipm-sim.json"));
    d["faults"].push_back({{"command", "0xA2"}, {"subcommand", 9}, {"call", 5}, {"completionCode", 1}});
    std::ofstream(package / "wxipm-sim.json") << d.dump();
    update();
    EXPECT_NE(std::string::npos, read("debug.log").find("CompleteCopyFile failed rc:24"));
    EXPECT_FALSE(has("sim/partitions/TLM022/14326/current/FWRQ7.rom"));
    EXPECT_TRUE(state()["dynamicPartitions"].empty());
}

} // namespace
