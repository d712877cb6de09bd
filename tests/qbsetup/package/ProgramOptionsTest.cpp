// The command line of the built program: every option error with its
// message, the help, and which files must exist before an action runs.
#include "tests/qbsetup/package/ProgramRun.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using program_testing::PackageDir;
using program_testing::runIn;

const std::string help = "HELP\n";
const std::string noInventory = "Problem with xml file inv.xml, errno 2: " + std::string(std::strerror(2)) + ".\n";

struct OptionCase {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> files;  // created with a small valid document
    std::string output;
    int exitCode;
};

const OptionCase optionCases[] = {
    {"NoArguments", {}, {}, help, 4},
    {"Help", {"-h"}, {}, help, 0},
    {"QuestionMark", {"-?"}, {}, help, 0},
    {"InvalidOption", {"-x"}, {}, "Option x is not a valid option.\n" + help, 4},
    {"MissingArgument", {"-m"}, {}, "Option m requires an argument.\n" + help, 4},
    {"MissingInventory", {"-v"}, {}, noInventory, 4},
    {"MissingDocument", {"-m", "gone.xml"}, {},
     "Problem with xml file gone.xml, errno 2: " + std::string(std::strerror(2)) + ".\n", 4},
    {"SystemIdAlone", {"-i", "0B1D"}, {"inv.xml"}, "-i and -b must be specified together.\n" + help, 4},
    {"BiosVersionAlone", {"-b", "A07"}, {"inv.xml"}, "-i and -b must be specified together.\n" + help, 4},
    {"EmptySystemId", {"-i", "", "-b", "A07"}, {"inv.xml"}, "System Id required for option -i.\n" + help, 4},
    {"EmptyBiosVersion", {"-i", "0B1D", "-b", ""}, {"inv.xml"},
     "System BIOS Version required for option -b.\n" + help, 4},
    {"ValidateAndMessage", {"-v", "-m", "r.xml"}, {"inv.xml", "r.xml"}, "Only one option may be specified.\n" + help, 4},
    {"ValidateTwice", {"-v", "-v"}, {"inv.xml"}, "Only one option may be specified.\n" + help, 4},
    // A later -m argument replaces the earlier one before the file check.
    {"LaterArgumentReplaces", {"-m", "gone.xml", "-m", "r.xml"}, {"r.xml"},
     "Only one option may be specified.\n" + help, 4},
    {"PairWithValidate", {"-i", "1", "-b", "2", "-v", "-h"}, {"inv.xml"}, help, 0},
    // The file checks come before the -i/-b checks and print no help.
    {"FileCheckBeforePairCheck", {"-v", "-i", "1"}, {}, noInventory, 4},
    // Help wins over the actions flagged before it: none of them runs.
    {"HelpAfterMissingDocument", {"-m", "gone.xml", "-h"}, {}, help, 0},
    {"HelpAfterValidate", {"-v", "-h"}, {"inv.xml"}, help, 0},
    {"QuestionMarkAfterPair", {"-i", "1", "-b", "2", "-?"}, {"inv.xml"}, help, 0},
    // An error met before the help is reported as such.
    {"InvalidBeforeHelp", {"-x", "-h"}, {}, "Option x is not a valid option.\n" + help, 4},
};

class ProgramOptions : public ::testing::TestWithParam<OptionCase> {};

TEST_P(ProgramOptions, PrintsAndExits)
{
    const OptionCase& c = GetParam();
    PackageDir dir;
    for (const std::string& file : c.files)
        dir.write(file, "<KRXInventory/>");
    const program_testing::Outcome outcome = runIn(dir.path(), QBSETUP_PROGRAM, c.arguments);
    EXPECT_EQ(c.output, outcome.output);
    EXPECT_EQ(c.exitCode, outcome.exitCode);
}

INSTANTIATE_TEST_SUITE_P(CommandLines, ProgramOptions, ::testing::ValuesIn(optionCases),
                         [](const ::testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.name); });

// The help file in its forms; a missing one changes no exit code.
TEST(ProgramHelp, FileForms)
{
    struct {
        const char* name;
        std::string content;  // empty: no file; "/": a directory
        std::string output;
    } cases[] = {
        {"narrow", "Usage: qbsetup\n  -v\n", "Usage: qbsetup\n  -v\n\n"},
        {"utf16", program_testing::utf16le("Usage\nmore"), "Usage\nmore\n"},
        {"missing", "", "qbUtilityHelp.txt not found.\n"},
        {"empty file", std::string("\0", 0), "qbUtilityHelp.txt not found.\n"},
        {"directory", "/", "qbUtilityHelp.txt not found.\n"},
    };
    for (const auto& c : cases) {
        testing_support::TempDir dir;
        if (c.content == "/")
            ASSERT_EQ(0, mkdir(dir.path("qbUtilityHelp.txt").c_str(), 0700));
        else if (!c.content.empty() || std::string(c.name) == "empty file")
            dir.write("qbUtilityHelp.txt", c.content);
        const program_testing::Outcome shown = runIn(dir.path(), QBSETUP_PROGRAM, {"-h"});
        EXPECT_EQ(c.output, shown.output) << c.name;
        EXPECT_EQ(0, shown.exitCode) << c.name;
        const program_testing::Outcome bare = runIn(dir.path(), QBSETUP_PROGRAM, {});
        EXPECT_EQ(c.output, bare.output) << c.name;
        EXPECT_EQ(4, bare.exitCode) << c.name;
    }
}

}  // namespace
