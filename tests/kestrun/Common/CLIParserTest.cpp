/*
 * Checks the command-line parser through its return code, what it prints and the options it holds
 * afterwards. Most cases are rows of one table: parse() runs a row's arguments under a
 * standard-output capture, and the row is then compared with the captured text and the parser's
 * getters. Argument vectors that a table of strings cannot express, with a null array or null
 * entries, are built by hand and passed to parseCLI directly.
 */
#include "kestrun/Common/CLIParser.h"

#include "tests/support/ArgumentVector.h"
#include "tests/support/CaptureStdout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing_support::CaptureStdout;

namespace {

// Compared byte for byte, so the blanks before the line ends after "-v" and "The default" count
// too.
const char c_Usage[] =
    "========================================================================\n"
    "Firmware Download Program\n"
    "========================================================================\n"
    "\n"
    "Usage: -h\n"
    "\tProvides detailed help information\n"
    "\n"
    "Usage: -v \n"
    "\tProvides program version information\n"
    "\n"
    "Usage: -i [-o <output filename>] [-debug]\n"
    "\tProvides inventory information of all identified devices.\n"
    "\t-o Specifies the output filename.\n"
    "\t-debug Specifies to create a debug log file.\n"
    "\n"
    "Usage: -u [-s <image folder>] [-f] [-o <output filename>] [-debug [filename]]\n"
    "\tDownloads the firmware to all devices which are compatible with\n"
    "\tthe image file.\n"
    "\t-s Specifies the folder containing the firmware image files. Current\n"
    "\t    folder is default Ex. c:\tmp (win) or //tmp (linux)\n"
    "\t-f Specifies to download if the same or a newer version is installed.\n"
    "\t-o Specifies the output filename.\n"
    "\t-debug [filename] Specifies to create a debug log file. The default \n"
    "\t   filename is debug.log in the current folder.\n"
    "===========================================================================\n";

// The version is part of the expected text, so this line has to change together with the one the
// parser prints.
const char c_Banner[] = "Corvanest Server SAS Firmware Download Program v.6.3\n";

struct Outcome {
    int result;
    std::string printed;
};

// The capture starts just before parseCLI and is read right after it, so the text belongs to this
// call alone. The parser comes in by reference because the caller reads its getters afterwards.
Outcome parse(CLIParser& parser, const std::vector<std::string>& args)
{
    testing_support::ArgumentVector argv(args);
    CaptureStdout out;
    const int result = parser.parseCLI(argv.argc(), argv.argv());
    return {result, out.text()};
}

TEST(CLIParser, UsageTextIsExact)
{
    CLIParser parser;
    CaptureStdout out;
    parser.printUsage();
    EXPECT_EQ(c_Usage, out.text());
}

// The getter columns hold for refused command lines as well: "-u -s" returns 9 with the usage
// text, yet the mode stays 4, because what was read before the error is kept.
TEST(CLIParser, ArgumentTable)
{
    enum Printed { NOTHING, USAGE, BANNER };
    struct Case {
        std::vector<std::string> args;
        // 0 for an accepted line or -h, 9 for a refused one; -v also gives 9, although it prints
        // the banner instead of the usage text.
        int result;
        Printed printed;
        // 4 after -u, 5 after -i, and the later of the two wins. It stays 0 when neither is read,
        // which is no error in itself: the row with just -s and -o returns 0.
        int mode;
        std::string imageDir;
        std::string output;
        bool force;
        std::string deviceId;
        bool debug;
        // Keeps the default name even while debug is false; an empty word after -debug replaces it
        // with an empty name.
        std::string debugFile;
    } cases[] = {
        {{}, 9, USAGE, 0, "", "", false, "", false, "debug.log"},
        {{"-u"}, 0, NOTHING, 4, "", "", false, "", false, "debug.log"},
        {{"-i", "-o", "inv.xml"}, 0, NOTHING, 5, "", "inv.xml", false, "", false, "debug.log"},
        {{"-u", "-s", "imgs", "-f", "-o", "out.xml"}, 0, NOTHING, 4, "imgs", "out.xml", true, "", false, "debug.log"},
        {{"-u", "-i"}, 0, NOTHING, 5, "", "", false, "", false, "debug.log"},
        {{"-i", "-u"}, 0, NOTHING, 4, "", "", false, "", false, "debug.log"},
        {{"-s", "a", "-s", "b", "-o", "x", "-o", "y"}, 0, NOTHING, 0, "b", "y", false, "", false, "debug.log"},
        // -debug takes a following word only when it cannot be an option.
        {{"-debug", "-u"}, 0, NOTHING, 4, "", "", false, "", true, "debug.log"},
        {{"-debug", "my.log", "-i"}, 0, NOTHING, 5, "", "", false, "", true, "my.log"},
        {{"-u", "-debug"}, 0, NOTHING, 4, "", "", false, "", true, "debug.log"},
        {{"-debug", "", "-i"}, 0, NOTHING, 5, "", "", false, "", true, ""},
        {{"-debug", "-x"}, 9, USAGE, 0, "", "", false, "", true, "debug.log"},
        // Empty -o means no output file; empty -s is refused.
        {{"-i", "-o", ""}, 0, NOTHING, 5, "", "", false, "", false, "debug.log"},
        {{"-u", "-s", ""}, 9, USAGE, 4, "", "", false, "", false, "debug.log"},
        {{"-u", "-s"}, 9, USAGE, 4, "", "", false, "", false, "debug.log"},
        {{"-i", "-o"}, 9, USAGE, 5, "", "", false, "", false, "debug.log"},
        {{"-u", "-useid"}, 9, USAGE, 4, "", "", false, "", false, "debug.log"},
        {{"-useid", "any text -i", "-u"}, 0, NOTHING, 4, "", "", false, "any text -i", false, "debug.log"},
        {{"-useid", "-i"}, 0, NOTHING, 0, "", "", false, "-i", false, "debug.log"},
        // -h stops at once, keeping what was read before it.
        {{"-u", "-s", "imgs", "-h", "junk"}, 0, USAGE, 4, "imgs", "", false, "", false, "debug.log"},
        {{"junk", "-h"}, 9, USAGE, 0, "", "", false, "", false, "debug.log"},
        {{"-h", "-v"}, 0, USAGE, 0, "", "", false, "", false, "debug.log"},
        {{"-v", "-h"}, 9, BANNER, 0, "", "", false, "", false, "debug.log"},
        {{"-i", "-v"}, 9, BANNER, 5, "", "", false, "", false, "debug.log"},
        // Options are compared exactly.
        {{"-U"}, 9, USAGE, 0, "", "", false, "", false, "debug.log"},
        {{"-uu"}, 9, USAGE, 0, "", "", false, "", false, "debug.log"},
        {{""}, 9, USAGE, 0, "", "", false, "", false, "debug.log"},
    };
    for (const Case& c : cases) {
        // Brackets keep empty arguments visible in a failure message: "-debug", "", "-i" becomes
        // [-debug][][-i].
        std::string label;
        for (const std::string& a : c.args)
            label += "[" + a + "]";
        SCOPED_TRACE(label);
        // A new parser for each row, so that no option set by one row can show up in the next.
        CLIParser parser;
        Outcome got = parse(parser, c.args);
        EXPECT_EQ(c.result, got.result);
        // A row marked NOTHING expects an empty capture, so stray output from an accepted command
        // line fails the test.
        EXPECT_EQ(c.printed == USAGE ? c_Usage : c.printed == BANNER ? c_Banner : "", got.printed);
        EXPECT_EQ(c.mode, parser.getMode());
        EXPECT_EQ(c.imageDir, parser.getImageFileDirectory());
        EXPECT_EQ(c.output, parser.getOutputFileName());
        EXPECT_EQ(c.force, parser.isForceMode());
        EXPECT_EQ(c.deviceId, parser.getDeviceId());
        EXPECT_EQ(c.debug, parser.isDebug());
        EXPECT_EQ(c.debugFile, parser.getDebugFilename());
    }
}

TEST(CLIParser, MalformedArgumentVectorGivesUsage)
{
    {
        // Each case has its own block, so its parser and capture are destroyed before the next
        // case starts.
        CLIParser parser;
        CaptureStdout out;
        EXPECT_EQ(9, parser.parseCLI(0, nullptr));
        EXPECT_EQ(c_Usage, out.text());
    }
    {
        CLIParser parser;
        CaptureStdout out;
        char prog[] = "kestrun";
        // The count of 3 includes two null entries, so the parser has to test the pointers and
        // cannot rely on argc.
        char* argv[] = {prog, nullptr, nullptr};
        EXPECT_EQ(9, parser.parseCLI(3, argv));
        EXPECT_EQ(c_Usage, out.text());
    }
    {
        // A value that should follow an option but is missing from the vector.
        CLIParser parser;
        CaptureStdout out;
        char prog[] = "kestrun", s[] = "-s";
        // By argc alone a value follows -s, since index 2 is below 3; the null there must be
        // refused like a missing value.
        char* argv[] = {prog, s, nullptr};
        EXPECT_EQ(9, parser.parseCLI(3, argv));
        EXPECT_EQ(c_Usage, out.text());
    }
}

}  // namespace
