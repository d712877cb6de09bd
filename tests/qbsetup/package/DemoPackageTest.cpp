// The demo package end to end: kestrun updates the simulated server and
// qbsetup turns its result document into lines; qbsetup validates the
// package against the demo inventory and grades the document it printed.
#include "tests/qbsetup/package/ProgramRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using program_testing::Outcome;
using program_testing::runIn;

// Runs the demo programs from a private copy of the demo directory and checks their exit codes and
// printed text. Each test gets its own copy, so files written by one run are not seen by the other
// test. In both tests the output of a first program is saved in the copy and then handed to
// qbsetup -m, so that first run has to succeed before the second means anything.
class DemoPackage : public ::testing::Test {
protected:
    DemoPackage()
    {
        // The target directory already exists, since m_dir is constructed before this body runs;
        // the demo's contents are merged into it.
        std::filesystem::copy(QBSETUP_DEMO_DIR, m_dir.path(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    }
    std::string program(const char* name) const { return m_dir.path(name); }
    testing_support::TempDir m_dir;
};

TEST_F(DemoPackage, UpdateResultBecomesLines)
{
    const Outcome update = runIn(m_dir.path(), program("kestrun"), {"-u", "-s", "images/raid"});
    ASSERT_EQ(0, update.exitCode) << update.output;
    m_dir.write("result.xml", update.output);
    const Outcome lines = runIn(m_dir.path(), program("qbsetup"), {"-m", "result.xml"});
    EXPECT_EQ(0, lines.exitCode);
    EXPECT_NE(std::string::npos,
              lines.output.find("RQ7 RAID Integrated Controller 0\n"))
        << lines.output;
    // The installed version comes first and the new one second.
    EXPECT_NE(std::string::npos,
              lines.output.find("componentType=FRMW\n"
                                "appargs=\"RQ7 RAID Integrated Controller 0 Firmware\" 6.2.0-0013 6.2.0-0014\n"))
        << lines.output;
}

TEST_F(DemoPackage, ValidationOfTheDemoInventory)
{
    const Outcome validation = runIn(m_dir.path(), program("qbsetup"), {"-v"});
    ASSERT_EQ(0, validation.exitCode) << validation.output;
    m_dir.write("validation.xml", validation.output);
    const Outcome lines = runIn(m_dir.path(), program("qbsetup"), {"-m", "validation.xml"});
    // Turning the update result into lines ends with 0, but the validation document gives 20, so
    // the exit code of -m depends on the document it reads.
    EXPECT_EQ(20, lines.exitCode) << lines.output;
    EXPECT_NE(std::string::npos, lines.output.find("TargetCompareState=1\nRQ7 RAID Integrated Controller 0\n"))
        << lines.output;
    EXPECT_NE(std::string::npos, lines.output.find("will be updated to version 6.2.0-0014 (installed 6.2.0-0013).\n"))
        << lines.output;

    // The value given with -b is expected back as the version of the BIOS application.
    const Outcome completed = runIn(m_dir.path(), program("qbsetup"), {"-i", "0B1D", "-b", "A07"});
    EXPECT_EQ(0, completed.exitCode);
    EXPECT_NE(std::string::npos, completed.output.find("<Application componentType=\"BIOS\" version=\"A07\" display=\"BIOS\" />"));
}

}  // namespace
