// Whole update runs in-process for the expander family: the wrapper over a
// command line, in a package directory with the stand-in libraries, the
// host faked. An expander past its dependency check asks for a reboot.
#include "kestrun/Common/FWKWrapper.h"

#include "tests/support/ArgumentVector.h"
#include "tests/support/CaptureStdout.h"
#include "tests/support/ExpanderImageBuilder.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/ScriptedRepositoryClient.h"
#include "tests/support/SimPackage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using nlohmann::json;
using namespace testing_support;

namespace {

json expander(int id, const char* product, const char* revision)
{
    return {{"id", id},
            {"scsiDevType", 0x0F},
            {"inquiry", {{"vendor", "QORVA"}, {"product", product}, {"revision", revision}}}};
}

// The description has two parts: the libraries with their controllers, and the faults, which stand
// beside the libraries and not inside a controller. An empty fault array lets the commands
// through.
json server(const json& devices, const json& faults = json::array())
{
    json ctrl = {{"id", "0x02000000"},
                 {"info", {{"vendorId", "0x1000"}, {"deviceId", "0x7E72"}, {"subVendorId", "0x1028"},
                           {"subDeviceId", "0x1F1E"}, {"productName", "SQ9 SAS2 Integrated"}}},
                 {"devices", devices}};
    // In nlohmann's brace syntax {ctrl} is an array with one element, so "controllers" is a list
    // even for a single controller.
    return {{"libraries", {{"libstorelibir-2.so", {{"controllers", {ctrl}}}}}}, {"faults", faults}};
}

struct RunOutcome {
    int rc;
    std::string document;
    std::vector<ExpanderTransfer> received;
    std::vector<unsigned> sleeps;
};

// Lays out a package directory, runs the wrapper in it and gathers what the run left behind. All
// four results are copied into the RunOutcome before the locals go, since the journal lies in the
// package's directory and the pauses belong to the faked host.
RunOutcome runUpdate(const json& description, const ExpanderImageBuilder::Files& files, std::vector<std::string> extra = {})
{
    SimPackage package;
    package.describe(description);
    // The string is built from an iterator pair, so zero bytes inside an image are kept.
    for (const auto& f : files)
        package.tempDir().write("images/" + f.first, std::string(f.second.begin(), f.second.end()));
    // The "images" argument is a relative path, so the working directory must be the package's.
    // Being declared after the package, this object is destroyed before it.
    ScopedChdir cwd(package.dir());
    FakePlatform host;
    testing_support::UnavailableRepository repository;
    std::vector<std::string> args = {"-u", "-s", "images"};
    args.insert(args.end(), extra.begin(), extra.end());
    ArgumentVector argv(args);
    CaptureStdout out;
    FWKWrapper* wrapper = new FWKWrapper(host, repository);
    wrapper->runFwk(argv.argc(), argv.argv());
    // The exit code has to be read before the wrapper is deleted. The captured text is taken only
    // afterwards, so output written during destruction still counts as part of the document.
    const int rc = wrapper->getRC();
    delete wrapper;
    return {rc, out.text(), readExpanderJournal(package.dir()), host.sleeper.sleeps()};
}

// Builds only the start of a device element and stops inside its Message, leaving the tags open.
// It is meant for a substring search: with an empty message it matches whatever text follows the
// id.
std::string device(const std::string& enumId, unsigned status, const std::string& message)
{
    return "<Device componentID=\"21952\" enum=\"" + enumId + "\" display=\"SAS BP Expander\"><Application "
           "componentType=\"FRMW\" version=\"0114\" display=\"SAS BP Expander Firmware\"><Package version=\"Z.ZZ\"/>"
           "<QBStatus result=\"" + (status == 0 ? "true" : "false") + "\"><Message id=\"" + std::to_string(status) +
           "\">" + message;
}

}  // namespace

TEST(SASExpanderUpdateRun, FlashesTheExpandersOfTheImagesKindAndAsksForAReboot)
{
    const json devices = json::array({expander(0x14, "SAS2 BP U746", "0114"), expander(0x15, "SAS2 BP U346", "0114"),
                                      expander(0x16, "SAS2 BP U746", "ZZZZ")});
    RunOutcome run = runUpdate(server(devices), ExpanderImageBuilder(3).firmwareSize(20000).files());
    // U746 at 0114: flashed; U346: its images are missing, so the run ends
    // with 2; U746 at ZZZZ: current.
    EXPECT_EQ(2, run.rc) << run.document;
    // The ids show up in hexadecimal without leading zeros: 0x02000000 becomes 2000000 and 0x14
    // becomes 14.
    EXPECT_NE(std::string::npos, run.document.find(device("CtrlId 2000000 DeviceId 14", 0, ""))) << run.document;
    EXPECT_NE(std::string::npos, run.document.find("<Message id=\"9\">")) << run.document;
    EXPECT_NE(std::string::npos, run.document.find("<Message id=\"15\">")) << run.document;
    EXPECT_NE(std::string::npos, run.document.find("<RebootRequired>1</RebootRequired></KRXExecution>"))
        << run.document;
    // 20000 firmware bytes need two transfers, 16384 and 3616, and the manufacturing image takes
    // the third, which goes to buffer 1.
    ASSERT_EQ(3u, run.received.size());
    for (const ExpanderTransfer& t : run.received)
        EXPECT_EQ(0x14u, t.dev);
    EXPECT_EQ(1u, run.received[2].buffer);
}

TEST(SASExpanderUpdateRun, FailedDownloadEndsWithExitTwoAndItsStatus)
{
    // Without a count the fault answers every WRITE BUFFER, so the retries run out and the status
    // becomes 18. No transfer reaches the expander's journal.
    const json faults = json::array({{{"opcode", "0x3B"}, {"result", "0x8009"}}});
    RunOutcome run = runUpdate(server(json::array({expander(0x14, "SAS2 BP U746", "0114")}), faults),
                        ExpanderImageBuilder(3).files());
    EXPECT_EQ(2, run.rc) << run.document;
    EXPECT_NE(std::string::npos, run.document.find("<Message id=\"18\">")) << run.document;
    EXPECT_TRUE(run.received.empty());
    // The enumeration's pause, then one before each retry.
    EXPECT_EQ((std::vector<unsigned>{1, 1, 1, 1}), run.sleeps);
}
