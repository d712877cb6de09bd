/*
 * Feeds result documents to a QBLogger and compares the events that reach the recording system log
 * of the process fake. The logger works out an outcome from the document's devices, validations
 * and status; failures and partial results send an event, and so does a successful execution, with
 * its previous and new versions. The new version comes from package.xml in the working directory,
 * so a test that expects versions has to write that file before logging. A logger reports only its
 * first result, so tests with several cases build a new logger for each.
 */
#include "tests/qbsetup/framework/KernelFixture.h"
#include "qbsetup/framework/QBException.h"
#include "qbsetup/framework/QBLogger.h"
#include "tests/qbsetup/support/FakePlatform.h"
#include "tests/qbsetup/framework/TempDir.h"

#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace {

// One logger of a package "pkg" described as "Demo", its logs in a
// temporary directory that is also the working directory (where the
// package description is read), the system log recorded.
class ResultLogging : public testing_support::OnKernel {
protected:
    // The static flag is saved before a logger is built and restored after the last one is gone,
    // so a test that changes it does not affect the tests that follow.
    ResultLogging() : m_wasInitialized(QBLogger::m_bInitialized)
    {
        char cwd[4096];
        m_previousDirectory = ::getcwd(cwd, sizeof cwd) ? cwd : "/";
        ::mkdir(dir.path("support").c_str(), 0755);
        if (::chdir(dir.path().c_str()) != 0)
            throw std::runtime_error("chdir failed");
        logger.reset(new QBLogger(QBString("pkg.bin"), QBString(dir.path().c_str()), QBString(), QBString(),
                                  QBString("Demo"), false, false));
    }
    ~ResultLogging() override
    {
        // The logger goes first, while its directory is still in place. The process then leaves
        // that directory before the TempDir member is destroyed, which happens after this body.
        logger.reset();
        QBLogger::m_bInitialized = m_wasInitialized;
        // Reported as a test failure and not thrown, since an exception leaving a destructor would
        // end the program.
        if (::chdir(m_previousDirectory.c_str()) != 0)
            ADD_FAILURE() << "chdir back failed";
    }

    void package(const std::string& text) { dir.write("package.xml", text); }

    // The log takes its name from the package ID, with "log" in place of "bin".
    std::string supportPath() const { return dir.path("support/pkg.log"); }

    // The event texts sent, in order.
    std::vector<std::string> texts() const
    {
        std::vector<std::string> all;
        for (const qbtest::SystemLogEvent& event : syslog.events)
            all.push_back(event.text);
        return all;
    }

    // The event text for failures and partial results: four values, each followed by a space,
    // which explains the space at the end. The last one, "detail", is the text logResult below
    // passes in.
    std::string failure() const
    {
        return "Package Release ID=pkg.bin Package Description=Demo Support Log path=" + supportPath() + " detail ";
    }

    // Two more values than a failure has: the versions stand between the description and the log
    // path.
    std::string success(const char* previous, const char* next) const
    {
        return std::string("Package Release ID=pkg.bin Package Description=Demo Previous version=") + previous +
               " New Version=" + next + " Support Log path=" + supportPath() + " detail ";
    }

    // Works on a copy because the logger takes the document by reference and replaces its text.
    void logResult(const std::wstring& text, bool send = true)
    {
        QBUString document(text);
        logger->logResult(document, send, QBUString(L"detail"));
    }

    testing_support::TempDir dir;
    qbtest::RecordingSystemLog& syslog = qbtest::processFake().systemLog();
    std::unique_ptr<QBLogger> logger;

private:
    bool m_wasInitialized;
    std::string m_previousDirectory;
};

// Counts as a failed device in the outcome.
const std::wstring hardDevice =
    L"<Device display=\"a\"><Validation type=\"hard\" result=\"false\"/></Device>";
// A soft validation does not count as a failure, so this device passes.
const std::wstring softDevice =
    L"<Device display=\"b\"><Validation type=\"soft\" result=\"true\"/></Device>";

struct OutcomeCase {
    const char* name;
    std::wstring document;
    // 0 stands for a success that sends no event.
    int expectedEvents;
};

// A document fails when all its devices have failed hard or its status is "false", and is partial
// when only some devices failed. One hard and one soft device are therefore partial even with a
// status of "true". Without devices, a hard or qualification validation is enough to fail. A text
// without a result root is reported like a failure.
TEST_F(ResultLogging, OutcomesAndTheirEvents)
{
    package("<SoftwareComponent vendorVersion=\"2.0\"/>");
    const OutcomeCase cases[] = {
        {"one of two hard: partial", L"<KRXExecution><QBStatus result=\"true\"/>" + hardDevice + softDevice +
                                          L"</KRXExecution>",
         1},
        {"both hard: fail", L"<KRXExecution>" + hardDevice + hardDevice + L"</KRXExecution>", 1},
        {"status false: fail", L"<KRXExecution>" + softDevice + L"<QBStatus result=\"false\"/></KRXExecution>", 1},
        {"status false with one hard stays fail",
         L"<KRXExecution>" + hardDevice + softDevice + L"<QBStatus result=\"false\"/></KRXExecution>", 1},
        // The status result is compared case-sensitively.
        {"status FALSE is no failure", L"<KRXValidation><QBStatus result=\"FALSE\"/></KRXValidation>", 0},
        {"qualification without devices: fail",
         L"<KRXValidation><Validation type=\"qualification\" result=\"false\"/></KRXValidation>", 1},
        {"hard without devices: fail", L"<krxvalidation><Validation type=\"hard\"/></krxvalidation>", 1},
        {"soft without devices: success, no versions", L"<KRXValidation><Validation type=\"soft\"/></KRXValidation>",
         0},
        {"inventory succeeds silently", L"<KRXInventory>" + softDevice + L"</KRXInventory>", 0},
        {"not a result document", L"<QBStatus result=\"true\"/>", 1},
        {"no root at all", L"just text", 1},
        {"escaped document is unescaped first", L"&lt;KRXExecution&gt;" + hardDevice + hardDevice +
                                                     L"&lt;/KRXExecution&gt;",
         1},
    };
    for (const OutcomeCase& c : cases) {
        syslog.events.clear();
        // The logger of the previous row has already reported its result and would stay silent.
        logger.reset(new QBLogger(QBString("pkg.bin"), QBString(dir.path().c_str()), QBString(), QBString(),
                                  QBString("Demo"), false, false));
        logResult(c.document);
        // Has to be an assertion that stops the test, because front() below needs at least one
        // event.
        ASSERT_EQ(static_cast<std::size_t>(c.expectedEvents), syslog.events.size()) << c.name;
        if (c.expectedEvents == 0)
            continue;
        const qbtest::SystemLogEvent& event = syslog.events.front();
        EXPECT_EQ("qbsetup.bin", event.identity) << c.name;
        EXPECT_EQ(LOG_PID, event.option) << c.name;
        EXPECT_EQ(LOG_USER, event.facility) << c.name;
        // Failures go out as notices too, not as errors.
        EXPECT_EQ(LOG_NOTICE, event.priority) << c.name;
        // The failure and the partial event carry the same four values.
        EXPECT_EQ(failure(), event.text) << c.name;
    }
}

// The previous version is that of the Application element in the document. The new one is the
// version of the package's SubComponent with the same subComponentID, or else the vendorVersion:
// ID 7 finds "2.1" in the first row, while the second row has only ID 8 and falls back to "2.0".
// Without an application both are "?", even though the package has a vendorVersion.
TEST_F(ResultLogging, SuccessOfAnExecutionSendsTheVersions)
{
    const struct {
        const char* name;
        std::string package;
        std::wstring application;
        std::string event;
    } cases[] = {
        {"matching sub-component", "<SoftwareComponent vendorVersion=\"2.0\"><SubComponent subComponentID=\"7\" "
                                   "version=\"2.1\"/></SoftwareComponent>",
         L"<Application componentType=\"FRMW\" subComponentID=\"7\" version=\"1.0\"/>", success("1.0", "2.1")},
        {"no matching sub-component", "<SoftwareComponent vendorVersion=\"2.0\"><SubComponent subComponentID=\"8\" "
                                      "version=\"2.1\"/></SoftwareComponent>",
         L"<Application subComponentID=\"7\" version=\"1.0\"/>", success("1.0", "2.0")},
        {"sub-component without version", "<SoftwareComponent vendorVersion=\"2.0\"><SubComponent "
                                          "subComponentID=\"7\"/></SoftwareComponent>",
         L"<Application subComponentID=\"7\" version=\"1.0\"/>", success("1.0", "2.0")},
        {"no application", "<SoftwareComponent vendorVersion=\"2.0\"/>", L"", success("?", "?")},
        {"application without version", "<SoftwareComponent/>", L"<Application componentType=\"FRMW\"/>",
         success("?", "?")},
    };
    for (const auto& c : cases) {
        syslog.events.clear();
        // The logger is built before the package description is written, which works because the
        // file is read only when a result is logged.
        logger.reset(new QBLogger(QBString("pkg.bin"), QBString(dir.path().c_str()), QBString(), QBString(),
                                  QBString("Demo"), false, false));
        package(c.package);
        logResult(L"<KRXExecution><Device display=\"d\">" + c.application +
                  L"</Device><QBStatus result=\"true\"/></KRXExecution>");
        ASSERT_EQ(1u, syslog.events.size()) << c.name;
        EXPECT_EQ(c.event, syslog.events[0].text) << c.name;
    }
}

TEST_F(ResultLogging, BiosComponentSendsItsOwnSuccessEvent)
{
    package("<SoftwareComponent vendorVersion=\"2.0\"/>");
    // There is no status element here, and the execution still counts as a success. The
    // application has no subComponentID, so the new version is the vendorVersion, "2.0".
    logResult(L"<KRXExecution><Device><Application componentType=\"bios\" version=\"1.0\"/></Device></KRXExecution>");
    ASSERT_EQ(1u, syslog.events.size());
    // Both success ids carry the same values.
    EXPECT_EQ(success("1.0", "2.0"), syslog.events[0].text);
}

TEST_F(ResultLogging, TheDocumentTextIsReplacedByItsUnescapedForm)
{
    // The doubly escaped ampersand is resolved all the way: "&amp;amp;" becomes "&amp;" and then
    // "&".
    QBUString document(L"&lt;KRXInventory&gt;&amp;amp;&lt;/KRXInventory&gt;");
    logger->logResult(document, false, QBUString());
    EXPECT_STREQ(L"<KRXInventory>&</KRXInventory>", document.c_str());
}

TEST_F(ResultLogging, OnlyTheFirstResultOrFailureCounts)
{
    // Not a result document, so it sends a failure event. That uses up the logger's one report,
    // and neither the failing validation nor reportFailure adds another.
    logResult(L"<QBStatus/>");
    ASSERT_EQ(1u, syslog.events.size());
    logResult(L"<KRXValidation><Validation type=\"hard\"/></KRXValidation>");
    logger->reportFailure(true);
    EXPECT_EQ(1u, syslog.events.size());

    logger.reset(new QBLogger(QBString("pkg.bin"), QBString(dir.path().c_str()), QBString(), QBString(),
                              QBString("Demo"), false, false));
    syslog.events.clear();
    // Sends nothing but still uses up the report, so the two calls after it stay silent although
    // they ask for an event.
    logger->reportFailure(false);
    logger->reportFailure(true);
    logResult(L"<KRXValidation><Validation type=\"hard\"/></KRXValidation>");
    EXPECT_TRUE(syslog.events.empty());
}

TEST_F(ResultLogging, NothingWhileTheLoggerIsNotInitialised)
{
    // Cleared after the fixture has built its logger. The same document sends an event in the test
    // above, so the silence here comes from the flag alone.
    QBLogger::m_bInitialized = false;
    logResult(L"<QBStatus/>");
    logger->reportFailure(true);
    EXPECT_TRUE(syslog.events.empty());
}

TEST_F(ResultLogging, MissingPackageDescriptionLeavesBeforeAnyEvent)
{
    try {
        // A successful execution needs the versions, and this test has not written package.xml, so
        // the exception leaves logResult before an event is sent.
        logResult(L"<KRXExecution><QBStatus result=\"true\"/></KRXExecution>");
        FAIL() << "no exception";
    } catch (const QBException& e) {
        EXPECT_EQ(6047, e.getCode());
    }
    EXPECT_TRUE(syslog.events.empty());
    // No result was logged, so a later failure is still reported.
    logger->reportFailure(true);
    EXPECT_EQ(1u, syslog.events.size());
}

TEST_F(ResultLogging, EventsNoteTheSourceAndJoinTheirValues)
{
    const std::vector<QBString> two = {QBString("first"), QBString("second"), QBString("third")};
    // The count decides how many values are used, so "third" is left out although the list holds
    // it.
    logger->logEvent(6105, 2, &two);
    const std::vector<QBString> one = {QBString("only")};
    logger->logEvent(6106, 1, &one);
    // With a count of 0 no list is needed.
    logger->logEvent(6106, 0, nullptr);
    logger->logEvent(1234, 0, nullptr);
    // Each place for a value is followed by a space, and a missing value leaves its place empty:
    // one value of two gives "only" and two spaces, none gives two spaces. An unknown event number
    // gives an empty text but is sent all the same.
    const std::vector<std::string> expected = {"first second ", "only  ", "  ", ""};
    EXPECT_EQ(expected, texts());
    // Every event opens and closes the system log for itself.
    EXPECT_EQ(4, syslog.opens);
    EXPECT_EQ(4, syslog.closes);
    // Written to the support log once per event, the unknown number included.
    const std::string note = "Registered system log event source\n\n";
    EXPECT_EQ(note + note + note + note, dir.read("support/pkg.log"));
}

}  // namespace
