// The built program's update of a copy of the demo package: one RAID
// controller image and one drive image, each for one device of the demo
// server; the package's own image directories, after whose updates an
// inventory shows the new versions; and each of its other families'
// directories, whose update reaches the simulated devices.
#include "tests/support/DriveImageBuilder.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/RaidImageBuilder.h"
#include "tests/support/RunProgram.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testing_support::TempDir;

namespace {

class DemoPackage {
public:
    DemoPackage() : m_package(fs::path(m_work.path()) / "package")
    {
        fs::copy(fs::path(SIM_LIBRARY_DIR) / ".." / "demo", m_package, fs::copy_options::recursive);
        // The package's kestrun is the build on the simulated host.
        // Whatever a hand-run demo update flashed is not part of the package.
        fs::remove(m_package / "storelib-sim-flashed.json");
        m_work.write("bin/modprobe", "#!/bin/sh\nexit 0\n");
        m_work.write("bin/uname", "#!/bin/sh\necho 2.6.18-8.el5\n");
        for (const char* tool : {"bin/modprobe", "bin/uname"})
            fs::permissions(m_work.file(tool), fs::perms::owner_all);
    }
    void image(const std::string& relative, const std::vector<uint8_t>& bytes) const
    {
        m_work.write("package/" + relative, std::string(bytes.begin(), bytes.end()));
    }
    // Only harmless stand-ins for modprobe and uname are on PATH.
    testing_support::ProgramOutcome run(const std::vector<std::string>& args) const
    {
        return testing_support::runProgram((m_package / "kestrun").string(), m_package.string(), args,
                                           m_work.file("bin"));
    }
    std::string read(const std::string& relative) const { return m_work.read("package/" + relative); }

private:
    TempDir m_work;
    fs::path m_package;
};

size_t count(const std::string& text, const std::string& piece)
{
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

TEST(UpdateEndToEnd, RaidControllerImageOfTheDemoPackage)
{
    DemoPackage demo;
    demo.image("raid/FWRQ7.rom",
               testing_support::RaidImageBuilder().version("6.2.0-0014").pciIds("1000:0060:1028:1F0C").build());
    testing_support::ProgramOutcome run = demo.run({"-u", "-s", "raid", "-o", "result.xml", "-debug"});
    const std::string doc = demo.read("result.xml");
    EXPECT_EQ(0, run.exitCode) << doc;
    EXPECT_EQ(0u, doc.find("<?xml")) << doc;
    EXPECT_EQ(1u, count(doc, "<Device ")) << doc;
    EXPECT_NE(std::string::npos, doc.find("<Package version=\"6.2.0-0014\"/><QBStatus result=\"true\"><Message id=\"0\">"))
        << doc;
    EXPECT_NE(std::string::npos, doc.find("<RebootRequired>1</RebootRequired></KRXExecution>")) << doc;
    // The demo server's controller has a repository: the client is created.
    EXPECT_EQ(std::string::npos, demo.read("debug.log").find("VRIM creation failed")) << demo.read("debug.log");
}

TEST(UpdateEndToEnd, DriveImageOfTheDemoPackage)
{
    DemoPackage demo;
    demo.image("drives/HS0C.fwh",
               testing_support::DriveImageBuilder().version("HS0C").model("15315", "VLD300SA656").build());
    testing_support::ProgramOutcome run = demo.run({"-u", "-s", "drives", "-o", "result.xml"});
    const std::string doc = demo.read("result.xml");
    EXPECT_EQ(0, run.exitCode) << doc;
    // Only the one drive the image lists is reported.
    EXPECT_EQ(1u, count(doc, "<Device ")) << doc;
    EXPECT_NE(std::string::npos, doc.find("display=\"VLD300SA656\"")) << doc;
    EXPECT_NE(std::string::npos, doc.find("<Package version=\"HS0C\"/><QBStatus result=\"true\"><Message id=\"0\">"))
        << doc;
    EXPECT_NE(std::string::npos, doc.find("<RebootRequired>0</RebootRequired></KRXExecution>")) << doc;
}

// The firmware version of the first device element whose display name is
// `display`; empty when there is none.
std::string versionOf(const std::string& inventory, const std::string& display)
{
    const size_t device = inventory.find("display=\"" + display + "\"");
    const std::string version = "version=\"";
    const size_t at = device == std::string::npos ? device : inventory.find(version, device);
    if (at == std::string::npos)
        return std::string();
    const size_t start = at + version.size();
    return inventory.substr(start, inventory.find('"', start) - start);
}

// The images the build generates into the demo package (images/raid,
// images/drives) flash the RAID controller and one SAS drive; the next
// inventory, a new run that loads the stand-ins afresh, reports the flashed
// versions and leaves the other devices as described.
TEST(UpdateEndToEnd, PackageImagesThenInventoryShowsTheNewVersions)
{
    DemoPackage demo;
    const std::string before = demo.run({"-i"}).out;
    EXPECT_EQ("6.2.0-0013", versionOf(before, "RQ7 RAID Integrated Controller 0")) << before;
    EXPECT_EQ("HS0B", versionOf(before, "VLD300SA656")) << before;

    for (const char* family : {"images/raid", "images/drives"}) {
        testing_support::ProgramOutcome update = demo.run({"-u", "-s", family});
        EXPECT_EQ(0, update.exitCode) << family << "\n" << update.out;
        EXPECT_EQ(1u, count(update.out, "<Message id=\"0\">")) << family << "\n" << update.out;
    }

    testing_support::ProgramOutcome inventory = demo.run({"-i"});
    ASSERT_EQ(0, inventory.exitCode) << inventory.out;
    EXPECT_EQ("6.2.0-0014", versionOf(inventory.out, "RQ7 RAID Integrated Controller 0")) << inventory.out;
    EXPECT_EQ("HS0C", versionOf(inventory.out, "VLD300SA656")) << inventory.out;
    EXPECT_EQ("HS09", versionOf(inventory.out, "VLD146SA356")) << inventory.out;
    EXPECT_EQ(count(before, "<Device "), count(inventory.out, "<Device ")) << inventory.out;

    // The same image again finds the drive up to date.
    testing_support::ProgramOutcome again = demo.run({"-u", "-s", "images/drives"});
    EXPECT_EQ(0, again.exitCode) << again.out;
    EXPECT_EQ(1u, count(again.out, "<Message id=\"15\">")) << again.out;
}

// One image directory of the demo package per family: the update reports
// every device it flashed as successful, and the stand-ins saw the transfers
// (the families' journals, sim/README.md). The adapters' reset goes through
// the Fusion-MPT control driver's node, which this machine does not have: the
// reset fails, is logged, and the update stands.
struct DemoFamily {
    const char* directory;
    size_t devices;
    bool reboot;
    const char* journal;  // file in the package
    std::vector<std::string> received;
    const char* logged;  // in the debug log, or null
};

const DemoFamily DEMO_FAMILIES[] = {
    {"expander", 1, true, "storelib-sim.expanders",
     {"dev=0x14 xwb mode=2 buffer=0 offset=0 length=1000 ", "dev=0x14 xwb mode=2 buffer=1 offset=0 length=300 "},
     nullptr},
    {"backplane", 2, false, "storelib-sim.enclosures", {"dev=0x20 exit module=6", "dev=0x20 exit module=3"}, nullptr},
    {"enclosure-zt4666", 2, true, "storelib-sim.enclosures", {"dev=0x28 reset emm0=A05 emm1=A05 "}, nullptr},
    {"enclosure-zt4866", 2, false, "storelib-sim.enclosures",
     {"dev=0x29 wb buffer=0x2 offset=0 ", "dev=0x29 reset emm0=A03 ", "dev=0x29 wb buffer=0xf2 ",
      "dev=0x29 reset emm1=A03\n"},
     nullptr},
    {"sas-adapter", 1, true, "storelib-sim.journal",
     {"cmd=1,3 ctrl=0x1000000 dev=0xfffe size=1024 b16=0 ", "cmd=1,3 ctrl=0x1000000 dev=0xfffe size=512 b16=1 "},
     "SASControllerFWKDevice::updateDevice: Controller reset NOT successful"},
    {"sas2-adapter", 1, true, "storelib-sim.journal",
     {"cmd=1,3 ctrl=0x2000000 dev=0xfffe size=1024 b16=0 ", "cmd=1,3 ctrl=0x2000000 dev=0xfffe size=512 b16=1 ",
      "cmd=1,3 ctrl=0x2000000 dev=0xfffe size=512 b16=3 "},
     "SAS2ControllerFWKDevice::updateDevice: Controller reset NOT successful"},
};

class DemoFamilyEndToEnd : public ::testing::TestWithParam<DemoFamily> {};

TEST_P(DemoFamilyEndToEnd, PackageImagesFlashTheFamily)
{
    const DemoFamily& family = GetParam();
    DemoPackage demo;
    const testing_support::ProgramOutcome run =
        demo.run({"-u", "-s", std::string("images/") + family.directory, "-o", "result.xml", "-debug"});
    const std::string doc = demo.read("result.xml");
    EXPECT_EQ(0, run.exitCode) << doc;
    EXPECT_EQ(family.devices, count(doc, "<Device ")) << doc;
    EXPECT_EQ(family.devices, count(doc, "<QBStatus result=\"true\"><Message id=\"0\">")) << doc;
    EXPECT_NE(std::string::npos, doc.find(std::string("<RebootRequired>") + (family.reboot ? "1" : "0") +
                                          "</RebootRequired></KRXExecution>"))
        << doc;
    const std::string journal = demo.read(family.journal);
    size_t from = 0;
    for (const std::string& piece : family.received) {
        from = journal.find(piece, from);
        ASSERT_NE(std::string::npos, from) << piece << " (in order)\n" << journal;
    }
    if (family.logged) {
        EXPECT_NE(std::string::npos, demo.read("debug.log").find(family.logged));
    }
}

INSTANTIATE_TEST_SUITE_P(Demo, DemoFamilyEndToEnd, ::testing::ValuesIn(DEMO_FAMILIES),
                         [](const ::testing::TestParamInfo<DemoFamily>& info) {
                             std::string name;
                             for (const char* c = info.param.directory; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// The README names every image directory the demo package holds, and no
// other.
TEST(DemoPackageImages, ReadmeListsEachDirectory)
{
    std::set<std::string> listed;
    const std::string readme = testing_support::readFile(PROJECT_README);
    const std::string marker = "| `images/";
    for (size_t at = readme.find(marker); at != std::string::npos; at = readme.find(marker, at + 1)) {
        const size_t start = at + marker.size();
        listed.insert(readme.substr(start, readme.find('`', start) - start));
    }
    std::set<std::string> built;
    for (const auto& entry : fs::directory_iterator(fs::path(SIM_LIBRARY_DIR) / ".." / "demo" / "images"))
        if (entry.is_directory())
            built.insert(entry.path().filename().string());
    EXPECT_FALSE(built.empty());
    EXPECT_EQ(built, listed);
}

}  // namespace
