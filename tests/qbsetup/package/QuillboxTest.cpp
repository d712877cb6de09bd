// The orchestrator in a package directory of its own: qualification by
// root rights, listed kernels, the configuration's customised flag and the
// package's operating-system qualification (logged to the package log),
// and the modules' kept results between its steps.
#include "tests/qbsetup/package/PackageFixture.h"
#include "qbsetup/framework/QBLogger.h"
#include "tests/qbsetup/support/FakePlatform.h"
#include "qbsetup/package/Quillbox.h"

#include "tests/qbsetup/framework/TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace package_testing;

// Names no operating system, so a run with this package is decided by root rights and the kernel
// list alone.
const char* const anyOSPackage =
    "<SoftwareComponent vendorVersion=\"2.0\"><Name><Display>Tool</Display></Name></SoftwareComponent>";
// Asks for a vendor and version the test machine does not have, so the package's own qualification
// fails and logs 6002.
const char* const otherOSPackage =
    "<SoftwareComponent vendorVersion=\"2.0\"><OperatingSystem osVendor=\"Elsewhere\" majorVersion=\"9.9\"/>"
    "</SoftwareComponent>";

std::string config(bool customized, const char* version)
{
    return std::string("<QBConfig customized=\"") + (customized ? "1" : "0") + "\"><OperatingSystem major=\"" +
           version + "\" minor=\"6\"/></QBConfig>";
}

// A package directory made the working directory, and a package log in it.
class QuillboxTest : public PackageTest {
protected:
    QuillboxTest()
    {
        char here[PATH_MAX];
        m_previous = getcwd(here, sizeof here) != nullptr ? here : "/";
        // Quillbox finds package.xml and qbconfig.xml through the working directory, so this must
        // come before a test builds one; the "/pkg" argument does not lead to them.
        EXPECT_EQ(0, chdir(m_dir.path().c_str()));
        EXPECT_EQ(0, mkdir(m_dir.path("support").c_str(), 0700));
        // Bracketed texts set straight into the message map give the log searches fixed words to
        // find.
        QBMessageFile::m_mapMsgFile[QBString("mc.txt_en")][6009] = QBUString(L"[6009 not root]");
        QBMessageFile::m_mapMsgFile[QBString("mc.txt_en")][6133] = QBUString(L"[6133 unlisted]");
        QBLogger::initialize(QBString("pkg.bin"), QBString(m_dir.path()), QBString(), QBString(), QBString(), false,
                             false);
        // The fake machine is shared by the whole process, so a euid of 1000 left by an earlier
        // test has to be put back to root here.
        machine.euid = 0;
    }
    ~QuillboxTest() override
    {
        // The logger is static and outlives the fixture. Pointer and flag are cleared together so
        // that the next fixture's initialize is accepted.
        delete QBLogger::m_qbPtr;
        QBLogger::m_qbPtr = nullptr;
        QBLogger::m_bInitialized = false;
        // Leaves the directory before m_dir is destroyed, since members go after this body has
        // run.
        EXPECT_EQ(0, chdir(m_previous.c_str()));
    }
    // The package log's text without the zero bytes of its wide form.
    std::string packageLog() const
    {
        // A wide '[' is stored as 5B 00 00 00; dropping the zero bytes leaves plain text that a
        // narrow search can match.
        std::string text = m_dir.read("pkg.txt");
        std::string plain;
        for (char c : text)
            if (c != '\0')
                plain += c;
        return plain;
    }
    // Call it before building a Quillbox with the one-argument constructor, which throws when
    // either document is absent.
    void files(const char* package, const std::string& configuration)
    {
        m_dir.write("package.xml", package);
        m_dir.write("qbconfig.xml", configuration);
    }

    testing_support::TempDir m_dir;
    std::string m_previous;
    qbtest::RecordingMachine& machine = qbtest::processFake().machine();
};

TEST_F(QuillboxTest, QualifyOutcomes)
{
    // The customised flag changes the message, not the outcome: an unlisted kernel is refused
    // either way, but with the flag set the package qualification is consulted too, and its 6002
    // is the message expected when it fails. A listed kernel still has to pass that qualification.
    struct {
        const char* name;
        unsigned int euid;
        const char* package;
        std::string configuration;
        bool qualifies;
        const char* logged;  // null: nothing logged
    } cases[] = {
        {"listed kernel, any system", 0, anyOSPackage, config(false, "2"), true, nullptr},
        {"not root", 1000, anyOSPackage, config(false, "2"), false, "[6009 not root]"},
        {"unlisted, not customised", 0, anyOSPackage, config(false, "3"), false, "[6133 unlisted]"},
        {"unlisted, customised, qualification passes", 0, anyOSPackage, config(true, "3"), false, "[6133 unlisted]"},
        {"unlisted, customised, qualification fails", 0, otherOSPackage, config(true, "3"), false, "[6002 %1|%2|%3]"},
        {"listed, qualification fails", 0, otherOSPackage, config(false, "2"), false, "[6002 %1|%2|%3]"},
    };
    for (const auto& c : cases) {
        files(c.package, c.configuration);
        // Without this a case could pass on its predecessor's text: the third and fourth both
        // expect 6133.
        unlink(m_dir.path("pkg.txt").c_str());
        machine.euid = c.euid;
        Quillbox box(QBString("/pkg"));
        EXPECT_EQ(c.qualifies, box.qualify()) << c.name;
        if (c.logged != nullptr)
            EXPECT_NE(std::string::npos, packageLog().find(c.logged)) << c.name << ": " << packageLog();
        else
            EXPECT_EQ("", packageLog()) << c.name;
        // The logger writes a message once per process run.
        delete QBLogger::m_qbPtr;
        QBLogger::m_qbPtr = nullptr;
        QBLogger::m_bInitialized = false;
        // A fresh logger lets the fourth case write 6133 again after the third has done so.
        QBLogger::initialize(QBString("pkg.bin"), QBString(m_dir.path()), QBString(), QBString(), QBString(), false,
                             false);
    }
}

TEST_F(QuillboxTest, NotRootReadsNoConfiguration)
{
    m_dir.write("package.xml", anyOSPackage);
    // Naming the modules lets the object be built without a qbconfig.xml, which this test leaves
    // out on purpose.
    Quillbox box(QBString("inventory"), QBString("validation"), QBString("execution"), QBString("/pkg"));
    machine.euid = 1000;
    EXPECT_FALSE(box.qualify());
    EXPECT_NE(std::string::npos, packageLog().find("[6009 not root]"));
    // A log free of the configuration's name shows that the root check ends the run before the
    // file is looked for.
    EXPECT_EQ(std::string::npos, packageLog().find("qbconfig"));
}

TEST_F(QuillboxTest, QualifyTakesTheLoggerFirstSoALaterInitialisationIsRefused)
{
    files(anyOSPackage, config(false, "2"));
    struct {
        const char* name;
        unsigned int euid;
        bool qualifies;
    } cases[] = {
        {"qualifies", 0, true},
        {"not root", 1000, false},
    };
    for (const auto& c : cases) {
        // Drops the fixture's logger so that qualify has to set one up itself, in the refused run
        // as well as the successful one.
        delete QBLogger::m_qbPtr;
        QBLogger::m_qbPtr = nullptr;
        QBLogger::m_bInitialized = false;
        machine.euid = c.euid;
        Quillbox box(QBString("/pkg"));
        EXPECT_EQ(c.qualifies, box.qualify()) << c.name;
        ::testing::internal::CaptureStdout();
        QBLogger::initialize(QBString("pkg.bin"), QBString(m_dir.path()), QBString(), QBString(), QBString(), false,
                             false);
        EXPECT_EQ("QBLogger multiple initializations.\n", ::testing::internal::GetCapturedStdout()) << c.name;
        // The refusal happens although this flag is false, so a false flag does not mean that
        // initialize will be accepted.
        EXPECT_FALSE(QBLogger::m_bInitialized) << c.name;
    }
}

TEST_F(QuillboxTest, ValidationKeepsItsFirstDocumentUntilReplaced)
{
    files(anyOSPackage, config(false, "2"));
    Quillbox box(QBString("/pkg"));
    // The built-in inventory entry gives an empty inventory: 6016.
    EXPECT_THROW(box.validate(false), QBException);

    QBXMLObject inventory;
    inventory.setText(QBUString(L"<KRXInventory><System systemID=\"1\"/></KRXInventory>"));
    const QBXMLObject first = box.qualifySystem(inventory);
    EXPECT_NE(std::wstring::npos, first.getText().str().find(L"KRXValidation"));
    // qualifySystem clears what it cached.
    QBXMLObject other;
    other.setText(QBUString(L"<KRXInventory lang=\"de\"><System systemID=\"2\"/></KRXInventory>"));
    // The second inventory differs in language and system id, so equal texts would mean the first
    // result had been served again.
    EXPECT_NE(first.getText().str(), box.qualifySystem(other).getText().str());
}

TEST_F(QuillboxTest, QualifySystemStopsAfterTheSystem)
{
    // The system qualifies, the operating system would not: the system
    // qualification ends before the operating system is looked at.
    files(otherOSPackage, config(false, "2"));
    Quillbox box(QBString("/pkg"));
    QBXMLObject inventory;
    inventory.setText(QBUString(L"<KRXInventory><System systemID=\"1\"/></KRXInventory>"));
    const QBXMLObject result = box.qualifySystem(inventory);
    // The needle stops before the closing bracket, so attributes on the root element do not
    // matter.
    EXPECT_NE(std::wstring::npos, result.getText().str().find(L"<KRXValidation"));
    EXPECT_TRUE(result.getElements(QBUString(L"Validation")).empty());
}

TEST_F(QuillboxTest, ConstructorsAndReplacements)
{
    EXPECT_THROW(Quillbox(QBString("/pkg")), QBException);  // no package.xml
    // The directory starts empty and gains one file between the two attempts, so the second throw
    // can come only from the absent configuration.
    m_dir.write("package.xml", anyOSPackage);
    EXPECT_THROW(Quillbox(QBString("/pkg")), QBException);  // no qbconfig.xml

    // From here on the constructors are given module names and succeed, still without a
    // qbconfig.xml.
    Quillbox inventoryOnly(QBString("inventory"), QBString("/pkg"));
    EXPECT_TRUE(inventoryOnly.getInventory().getText().empty());
    EXPECT_FALSE(inventoryOnly.impactsTPM());
    inventoryOnly.setInventoryModule(QBString("again"));
    EXPECT_TRUE(inventoryOnly.getInventory().getText().empty());

    Quillbox box(QBString("i"), QBString("v"), QBString("e"), QBString("/pkg"));
    QBXMLObject validation;
    validation.setText(QBUString(L"<KRXValidation/>"));
    // The caller supplies the validation document, so execute runs here with no earlier call to
    // validate.
    box.execute(validation, false, false, false);
    EXPECT_TRUE(box.getExecutionResults().getText().empty());
    box.setExecutionModule(QBString("e2"));
    box.setValidationModule(QBString("v2"));
    // Runs again after both modules were replaced, now with the three flags all true instead of
    // all false.
    EXPECT_NO_THROW(box.execute(validation, true, true, true));
}

}  // namespace
