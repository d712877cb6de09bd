// The actions of the built program on a simulated server (the package
// directory is its root) over files of the package directory: the lines
// and verdicts of -m, the completed inventory of -i with -b, the validation
// document of -v, and their fixed order when combined.
#include "tests/qbsetup/package/ProgramRun.h"

#include "qbsetup/framework/QBXMLOSInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using program_testing::Outcome;
using program_testing::PackageDir;
using program_testing::runIn;

// The three versions differ so that a printed version tells where it came from. In
// ApplicationLinesAndPackageVersions an application with subComponentID main gets M33, while an id
// the package lacks, or no id, falls back to the vendorVersion A10.
const char* const smallPackage =
    "<SoftwareComponent vendorVersion=\"A10\"><ComponentType value=\"FRMW\"/>"
    "<SubComponent subComponentID=\"boot\" version=\"B22\"/><SubComponent subComponentID=\"main\" version=\"M33\"/>"
    "</SoftwareComponent>";

// The result is fixed to false and both arguments go in unescaped, so a message with markup must
// arrive already escaped, as MarkupInMessagesIsPlain passes it.
std::string validation(const char* type, const char* message)
{
    return std::string("<Validation type=\"") + type + "\" result=\"false\"><Message>" + message +
           "</Message></Validation>";
}

// Builds a device around ready markup. The display value comes back as the device's heading line
// in the output of -m, and an empty inner text gives a device that prints nothing but that
// heading.
std::string device(const char* display, const std::string& inner)
{
    return std::string("<Device display=\"") + display + "\">" + inner + "</Device>";
}

// One document for -m with the exact bytes and the exit code it must give. The name becomes part
// of the GoogleTest name, so it has to be unique and made of letters, digits and underscores.
struct MessageCase {
    const char* name;
    // Keep this to ASCII: the test also writes it through utf16le, which widens each byte with a
    // zero byte and would garble multibyte text.
    std::string document;
    std::string output;
    // In this table 0 means nothing was graded, 20 nothing worse than info or an unknown type, 3 a
    // soft failure, 4 a failed status and 5 a qualification failure.
    int exitCode;
};

// The output holds the document's status text, its validation messages, the TargetCompareState
// line and then a block for each device. A document-level qualification stops the scan, so "later"
// is missing from QualificationEndsTheScan and 5 replaces the grade of the hard entry before it.
// Between devices the scan goes on: a soft D1 followed by a qualification D2 prints both and stays
// at 3.
const MessageCase messageCases[] = {
    {"EmptyDocument", "<KRXValidation/>", "\nTargetCompareState=\n\n", 0},
    {"EmptyFile", "", "\nTargetCompareState=\n\n", 0},
    {"AnyRoot", "<Report>" + validation("soft", "s") + "</Report>", "\ns\nTargetCompareState=\n\n", 3},
    {"StatusFalseBeatsSoft",
     "<KRXValidation><QBStatus result=\"FALSE\"><Message>failed</Message></QBStatus>" + validation("soft", "s1") +
         "</KRXValidation>",
     "failed\n\ns1\nTargetCompareState=\n\n", 4},
    {"ExtMessageBeforeMessages",
     "<KRXValidation><QBStatus result=\"true\" extMessage=\"ext\"><Message>m</Message></QBStatus></KRXValidation>",
     "ext\nTargetCompareState=\n\n", 0},
    {"QualificationEndsTheScan",
     "<KRXValidation>" + validation("hard", "h") + validation("qualification", "q") + validation("soft", "later") +
         "</KRXValidation>",
     "\nh\nq\nTargetCompareState=\n\n", 5},
    {"QualificationAfterNothingWins",
     "<KRXValidation>" + validation("qualification", "q") + validation("hard", "h") + "</KRXValidation>",
     "\nq\nTargetCompareState=\n\n", 5},
    {"SoftThenInfo",
     "<KRXValidation>" + validation("soft", "s") + validation("info", "i") + "</KRXValidation>",
     "\ns\ni\nTargetCompareState=\n\n", 3},
    {"InfoOnlyIs20",
     "<KRXValidation>" + validation("info", "i") + validation("other", "o") + "<TargetCompareState>1</TargetCompareState></KRXValidation>",
     "\ni\no\nTargetCompareState=1\n\n", 20},
    {"DeviceSoftThenDeviceQualification",
     "<KRXValidation>" + device("D1", validation("soft", "s")) + device("D2", validation("qualification", "q")) +
         "</KRXValidation>",
     "\nTargetCompareState=\nD1\n\ns\nD2\n\nq\n\n", 3},
    {"DeviceQualificationAlone",
     "<KRXValidation>" + device("D1", validation("qualification", "q")) + "</KRXValidation>",
     "\nTargetCompareState=\nD1\n\nq\n\n", 5},
    // The document takes the last QBStatus of the text as its own, so a
    // device status stands for the document too.
    {"DeviceStatusFailedIsHard",
     "<KRXExecution>" + device("D1", "<QBStatus result=\"false\"><Message>bad</Message></QBStatus>") +
         "</KRXExecution>",
     "bad\n\nTargetCompareState=\nD1\nbad\n\nbad\n\n\n", 4},
    {"DeviceSoftAfterDocumentStatusTrue",
     "<KRXExecution>" + device("D1", validation("soft", "s")) + "<QBStatus result=\"true\"/></KRXExecution>",
     "\nTargetCompareState=\nD1\n\ns\n\n", 3},
    {"ApplicationLinesAndPackageVersions",
     "<KRXInventory>" +
         device("D1", "<Application componentType=\"FRMW\" version=\"1.0\" display=\"App &amp; one\" subComponentID=\"main\"/>"
                      "<Application componentType=\"FRMW\" version=\"2.0\" display=\"two\" subComponentID=\"none\"/>"
                      "<Application componentType=\"BIOS\" version=\"3.0\" display=\"three\"><Package version=\"P9\"/></Application>"
                      "<Application componentType=\"FRMW\" version=\"4.0\" display=\"four\"/>") +
         "</KRXInventory>",
     "\nTargetCompareState=\nD1\n"
     "componentType=FRMW\nappargs=\"App & one\" 1.0 M33\n"
     "componentType=FRMW\nappargs=\"two\" 2.0 A10\n"
     "componentType=BIOS\nappargs=\"three\" 3.0 P9\n"
     "componentType=FRMW\nappargs=\"four\" 4.0 A10\n\n",
     0},
    {"PercentNBreaksLines",
     "<KRXValidation>" + validation("soft", "first%nsecond") + "</KRXValidation>",
     "\nfirst\nsecond\nTargetCompareState=\n\n", 3},
    {"MarkupInMessagesIsPlain",
     "<KRXValidation>" + validation("info", "a &lt;b&gt; &quot;c&quot; &apos;d&apos;") + "</KRXValidation>",
     "\na <b> \"c\" 'd'\nTargetCompareState=\n\n", 20},
};

class ProgramMessages : public ::testing::TestWithParam<MessageCase> {};

// Runs each document twice in one directory, first as narrow text and then as UTF-16, and holds
// both runs to the same output and exit code. The output stays narrow whichever encoding the file
// has.
TEST_P(ProgramMessages, LinesAndVerdict)
{
    const MessageCase& c = GetParam();
    PackageDir dir;
    // Written for each row, though it matters just to those with Application elements, whose lines
    // end in a package version.
    dir.write("package.xml", smallPackage);
    dir.write("result.xml", c.document);
    const Outcome outcome = runIn(dir.path(), QBSETUP_SIM_PROGRAM, {"-m", "result.xml"});
    EXPECT_EQ(c.output, outcome.output);
    EXPECT_EQ(c.exitCode, outcome.exitCode);
    // The same document as UTF-16 reads the same.
    dir.write("result16.xml", program_testing::utf16le(c.document));
    const Outcome wide = runIn(dir.path(), QBSETUP_SIM_PROGRAM, {"-m", "result16.xml"});
    EXPECT_EQ(c.output, wide.output);
    EXPECT_EQ(c.exitCode, wide.exitCode);
}

// The generator shows the row's name in place of an index, so a failing document can be picked out
// by a test filter.
INSTANTIATE_TEST_SUITE_P(Documents, ProgramMessages, ::testing::ValuesIn(messageCases),
                         [](const ::testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

// Framework errors end the message action with their message and 4.
TEST(ProgramMessageFailures, PrintTheMessageAndExit4)
{
    PackageDir dir;
    // A directory exists under the name but can't be read as a document, so the failure comes from
    // reading and not from a missing file. The assertion stops the test if the directory could not
    // be made, since the run would then check something else.
    ASSERT_EQ(0, mkdir(dir.path("folder.xml").c_str(), 0700));
    const Outcome directory = runIn(dir.path(), QBSETUP_SIM_PROGRAM, {"-m", "folder.xml"});
    // The catalogue of PackageDir holds "[6047 %1]", so the expected text shows both the message
    // id and the file name inserted into it.
    EXPECT_EQ("[6047 folder.xml]\n", directory.output);
    EXPECT_EQ(4, directory.exitCode);

    // No package.xml, and an application whose line needs its version.
    dir.write("result.xml", "<KRXInventory>" + device("D", "<Application componentType=\"FRMW\" version=\"1\"/>") +
                                "</KRXInventory>");
    // The application has no Package child, so its version has to come from package.xml. The
    // output is the error alone: neither the TargetCompareState line nor the heading of D is
    // printed ahead of it.
    const Outcome noPackage = runIn(dir.path(), QBSETUP_SIM_PROGRAM, {"-m", "result.xml"});
    EXPECT_EQ("[6047 package.xml]\n", noPackage.output);
    EXPECT_EQ(4, noPackage.exitCode);

    // Without applications package.xml is never needed.
    dir.write("plain.xml", "<KRXInventory>" + device("D", "") + "</KRXInventory>");
    const Outcome plain = runIn(dir.path(), QBSETUP_SIM_PROGRAM, {"-m", "plain.xml"});
    EXPECT_EQ("\nTargetCompareState=\nD\n\n", plain.output);
    EXPECT_EQ(0, plain.exitCode);
}

// The simulated server's kernel without a release file of its own is the
// process fake's, 2.6.18-8.el5.
std::string runningSystem() { return program_testing::narrow(QBXMLOSInfo().toXML()); }

// The device element expected when the inventory has no BIOS application. It is compared byte for
// byte, so attribute order and the blank before the closing slash matter, and the version must be
// passed in its escaped form.
const std::string biosDevice(const std::string& version)
{
    return "<Device componentID=\"159\" display=\"BIOS\" impactsTPMmeasurements=\"TRUE\"><Display>BIOS</Display>"
           "<Application componentType=\"BIOS\" version=\"" +
           version + "\" display=\"BIOS\" /></Device>";
}

// Checks that -i with -b adds just the missing parts to inv.xml, at the end of the root and in the
// order System, OperatingSystem, BIOS device. With "values escaped" the other two are present, so
// System lands behind them. There the text &amp; in the argument becomes &amp;amp;, because
// arguments are taken as plain text and not as markup.
TEST(ProgramInventory, CompletesWhatIsMissing)
{
    // Built in the test process while the program runs as a child, so the comparison holds as long
    // as both see the same kernel release.
    const std::string os = runningSystem();
    // A device with a BIOS application counts as present whatever its version: A01 stays in the
    // output although the option says A07.
    const std::string bios = "<Device><Application componentType=\"BIOS\" version=\"A01\"/></Device>";
    struct {
        const char* name;
        std::string inventory;
        std::vector<std::string> arguments;
        std::string output;
    } cases[] = {
        {"empty root", "<KRXInventory/>", {"-i", "0B1D", "-b", "A07"},
         "<KRXInventory><System systemID=\"0B1D\"/>" + os + biosDevice("A07") + "</KRXInventory>\n"},
        {"declaration dropped once something is added", "<?xml version=\"1.0\"?><KRXInventory lang=\"en\"></KRXInventory>",
         {"-b", "A07", "-i", "0B1D"},
         "<KRXInventory lang=\"en\"><System systemID=\"0B1D\"/>" + os + biosDevice("A07") + "</KRXInventory>\n"},
        {"nothing missing is printed unchanged",
         "<?xml version=\"1.0\"?><KRXInventory><System systemID=\"1\"/><OperatingSystem/>" + bios + "</KRXInventory>",
         {"-i", "0B1D", "-b", "A07"},
         "<?xml version=\"1.0\"?><KRXInventory><System systemID=\"1\"/><OperatingSystem/>" + bios + "</KRXInventory>\n"},
        {"values escaped", "<KRXInventory><OperatingSystem/>" + bios + "</KRXInventory>",
         {"-i", "a&b<c>\"d'&amp;", "-b", "x"},
         "<KRXInventory><OperatingSystem/>" + bios +
             "<System systemID=\"a&amp;b&lt;c&gt;&quot;d&apos;&amp;amp;\"/></KRXInventory>\n"},
        {"bios version escaped", "<KRXInventory><System systemID=\"1\"/><OperatingSystem/></KRXInventory>",
         {"-i", "1", "-b", "<A&B>"},
         "<KRXInventory><System systemID=\"1\"/><OperatingSystem/>" + biosDevice("&lt;A&amp;B&gt;") +
             "</KRXInventory>\n"},
        {"another root prints an empty line", "<Inventory/>", {"-i", "1", "-b", "2"}, "\n"},
        {"empty file prints an empty line", "", {"-i", "1", "-b", "2"}, "\n"},
    };
    for (const auto& c : cases) {
        PackageDir dir;
        dir.write("inv.xml", c.inventory);
        // The inventory is not named on the command line. The program looks for inv.xml in its
        // working directory, so the file name used above must stay as it is.
        const Outcome outcome = runIn(dir.path(), QBSETUP_SIM_PROGRAM, c.arguments);
        EXPECT_EQ(c.output, outcome.output) << c.name;
        // A foreign root or an empty file is no error for this action: it prints an empty line and
        // exits with 0.
        EXPECT_EQ(0, outcome.exitCode) << c.name;
    }
    PackageDir empty;
    const Outcome missing = runIn(empty.path(), QBSETUP_SIM_PROGRAM, {"-i", "1", "-b", "2"});
    EXPECT_EQ("[6047 inv.xml]\n", missing.output);
    EXPECT_EQ(4, missing.exitCode);
    // This also needs the run before it to have left no inv.xml behind, since mkdir fails on an
    // existing name.
    ASSERT_EQ(0, mkdir(empty.path("inv.xml").c_str(), 0700));
    const Outcome directory = runIn(empty.path(), QBSETUP_SIM_PROGRAM, {"-i", "1", "-b", "2"});
    EXPECT_EQ("[6047 inv.xml]\n", directory.output);
    EXPECT_EQ(4, directory.exitCode);
}

// Matches demoLikeInventory in system 0B1D and component 777, and offers version 2.0 over the
// installed 1.0. Change the ids in both texts together, or the device no longer matches.
const char* const demoLikePackage =
    "<SoftwareComponent vendorVersion=\"2.0\"><Name><Display>Tool</Display></Name><ComponentType value=\"FRMW\"/>"
    "<SupportedDevices><Device componentID=\"777\"><Display>Card</Display></Device></SupportedDevices>"
    "<SupportedSystems><Brand><Display>B</Display><Model systemID=\"0B1D\"><Display>M</Display></Model></Brand>"
    "</SupportedSystems></SoftwareComponent>";
const char* const demoLikeInventory =
    "<KRXInventory lang=\"en\"><System systemID=\"0B1D\"/><Device componentID=\"777\" display=\"Card\">"
    "<Application componentType=\"FRMW\" version=\"1.0\" display=\"Card fw\"/></Device></KRXInventory>";

// First validates a matching package and inventory and feeds the printed document back through -m,
// then breaks one input file at a time and expects the message for that file with exit code 4.
TEST(ProgramValidate, PrintsTheDocumentOrTheFailure)
{
    PackageDir dir;
    dir.write("package.xml", demoLikePackage);
    dir.write("inv.xml", demoLikeInventory);
    dir.write("qbconfig.xml", "<QBConfig/>");
    const Outcome valid = runIn(dir.path(), QBSETUP_SIM_PROGRAM, {"-v"});
    EXPECT_EQ(0, valid.exitCode);
    // Position 0 means that nothing is printed ahead of the document.
    EXPECT_EQ(0u, valid.output.find("<KRXValidation lang=\"en\" >")) << valid.output;
    EXPECT_NE(std::string::npos, valid.output.find("<Message>[6081 Card fw]</Message>")) << valid.output;
    EXPECT_EQ('\n', valid.output.back());

    // The printed document grades as its verdict.
    dir.write("validation.xml", valid.output);
    // Grades 20 because the document carries nothing worse than an info validation.
    const Outcome graded = runIn(dir.path(), QBSETUP_SIM_PROGRAM, {"-m", "validation.xml"});
    EXPECT_EQ(20, graded.exitCode) << graded.output;

    struct {
        const char* name;
        const char* file;
        // An empty text leaves an empty file, and "/" stands for a directory in place of the file.
        const char* content;  // null: removed
        std::string output;
    } failures[] = {
        {"empty package", "package.xml", "", "[6015 QBModuleValidation::getResults()]\n"},
        {"empty inventory", "inv.xml", "", "[6016 QBModuleValidation::getResults()]\n"},
        {"missing package", "package.xml", nullptr, "[6047 package.xml]\n"},
        {"missing configuration", "qbconfig.xml", nullptr, "[6047 qbconfig.xml]\n"},
        {"inventory is a directory", "inv.xml", "/", "[6047 inv.xml]\n"},
    };
    // Each round starts from a complete set of files, so the message can be traced to the one file
    // that is changed.
    for (const auto& f : failures) {
        PackageDir broken;
        broken.write("package.xml", demoLikePackage);
        broken.write("inv.xml", demoLikeInventory);
        broken.write("qbconfig.xml", "<QBConfig/>");
        // The null test has to come first, because building a std::string from a null pointer is
        // undefined.
        if (f.content != nullptr && std::string(f.content) == "/") {
            // The file must go before the directory is made, since mkdir does not replace an
            // existing name.
            unlink(broken.path(f.file).c_str());
            ASSERT_EQ(0, mkdir(broken.path(f.file).c_str(), 0700));
        } else if (f.content != nullptr) {
            broken.write(f.file, f.content);
        } else {
            unlink(broken.path(f.file).c_str());
        }
        const Outcome outcome = runIn(broken.path(), QBSETUP_SIM_PROGRAM, {"-v"});
        EXPECT_EQ(f.output, outcome.output) << f.name;
        EXPECT_EQ(4, outcome.exitCode) << f.name;
    }
}

// The actions run validate, message, inventory whatever the order of the
// options, and the last one decides the exit code.
TEST(ProgramCombined, FixedOrderLastResultWins)
{
    PackageDir dir;
    // System, OperatingSystem and a BIOS device are all there, so the inventory action has nothing
    // to add and prints the file as it stands plus a newline. That makes its part of the output
    // easy to tell apart.
    dir.write("inv.xml", "<KRXInventory><System systemID=\"1\"/><OperatingSystem/>"
                         "<Device><Application componentType=\"BIOS\" version=\"A\"/></Device></KRXInventory>");
    dir.write("hard.xml", "<KRXValidation>" + validation("hard", "h") + "</KRXValidation>");
    const std::string inventoryLine = dir.read("inv.xml") + "\n";

    const Outcome messageFirst = runIn(dir.path(), QBSETUP_SIM_PROGRAM, {"-i", "1", "-b", "2", "-m", "hard.xml"});
    EXPECT_EQ("\nh\nTargetCompareState=\n\n" + inventoryLine, messageFirst.output);
    // The hard failure is printed, yet the exit code is the 0 of the inventory action that ran
    // after it.
    EXPECT_EQ(0, messageFirst.exitCode);

    // The validation fails (no package.xml) and the inventory still runs.
    const Outcome validateFirst = runIn(dir.path(), QBSETUP_SIM_PROGRAM, {"-b", "2", "-i", "1", "-v"});
    EXPECT_EQ("[6047 package.xml]\n" + inventoryLine, validateFirst.output);
    EXPECT_EQ(0, validateFirst.exitCode);
}

// The server's kernel release is the one its root holds.
TEST(ProgramOnASimulatedServer, TheOperatingSystemIsTheServers)
{
    PackageDir dir;
    // mkdir makes one level at a time, so the parents come first.
    ASSERT_EQ(0, mkdir(dir.path("proc").c_str(), 0755));
    ASSERT_EQ(0, mkdir(dir.path("proc/sys").c_str(), 0755));
    ASSERT_EQ(0, mkdir(dir.path("proc/sys/kernel").c_str(), 0755));
    dir.write("proc/sys/kernel/osrelease", "3.10.0-957.el7.x86_64\n");
    // An empty root makes the program add the OperatingSystem element; one already present would
    // be kept, and the release would not show.
    dir.write("inv.xml", "<KRXInventory/>");
    const Outcome outcome = runIn(dir.path(), QBSETUP_SIM_PROGRAM, {"-i", "0B1D", "-b", "A07"});
    EXPECT_EQ(0, outcome.exitCode);
    EXPECT_NE(std::string::npos, outcome.output.find("<OperatingSystem majorVersion=\"3.1\"  minorVersion=\"0\" "))
        << outcome.output;
    EXPECT_FALSE(dir.exists("qbsim-host.journal")) << "the inventory action changes nothing on the server";
}

}  // namespace
