/*
 * Drives runKestrun from start to finish and judges it by what a user would see: exit code,
 * printed text and the files left behind. runWrapper builds the fake host, enters the given
 * temporary directory, captures stdout and returns the code together with the text. The directory
 * belongs to the test, so logs and result documents can still be read after the run has ended.
 * DebugLog is one object for the whole process, so a run has to leave it switched off for the
 * tests that follow.
 */
#include "kestrun/Common/FWKWrapper.h"

#include "tests/support/ArgumentVector.h"
#include "tests/support/CaptureStdout.h"
#include "kestrun/Common/DebugLog.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/LogText.h"
#include "tests/support/ScriptedRepositoryClient.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

using testing_support::CaptureStdout;
using testing_support::FakePlatform;
using testing_support::readFile;
using testing_support::ScopedChdir;
using testing_support::TempDir;

namespace {

struct WrapperRun {
    int rc;
    std::string printed;
};

// One whole run (what main does) in a package directory of its own, the
// host faked; `setUp` scripts the fake host.
WrapperRun runWrapper(const TempDir& dir, const std::vector<std::string>& args,
                      const std::function<void(FakePlatform&)>& setUp = nullptr)
{
    FakePlatform host;
    // Calling an empty std::function would throw, so tests without special host behaviour can
    // leave the argument out.
    if (setUp)
        setUp(host);
    // Relative names on the command line, such as trace.log or result.xml, resolve against this
    // directory.
    ScopedChdir cwd(dir.path());
    testing_support::ArgumentVector argv(args);
    CaptureStdout out;
    testing_support::UnavailableRepository repository;
    const int rc = runKestrun(argv.argc(), argv.argv(), host, repository);
    // The text is fetched while the capture is still alive, because the return value is built
    // before the locals are destroyed.
    return {rc, out.text()};
}

TEST(FWKWrapper, CommandLineErrorsAndVersionEndWithNine)
{
    struct Case {
        std::vector<std::string> args;
        int rc;
        bool printsBanner;
    } cases[] = {
        {{}, 9, false},
        {{"-x"}, 9, false},
        {{"-v"}, 9, true},
        {{"-h"}, 0, false},
    };
    for (const Case& c : cases) {
        // An empty argument list has no element 0 to name the case by.
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        TempDir dir;
        WrapperRun run = runWrapper(dir, c.args);
        EXPECT_EQ(c.rc, run.rc);
        // A run prints either the banner or the usage text, not both: -v expects the banner and no
        // usage, the other three the reverse.
        EXPECT_EQ(c.printsBanner, run.printed.find("Download Program v.6.3\n") != std::string::npos);
        EXPECT_EQ(!c.printsBanner, run.printed.find("Usage: -h\n") != std::string::npos);
        EXPECT_FALSE(dir.exists("debug.log"));
    }
}

TEST(FWKWrapper, DebugLogGetsOpeningAndClosingLines)
{
    TempDir dir;
    WrapperRun run = runWrapper(dir, {"-debug", "trace.log"});
    EXPECT_EQ(0, run.rc);
    EXPECT_EQ("", run.printed);
    // The log was switched on by the run itself; left on, it would go on recording into this
    // test's file.
    EXPECT_FALSE(DebugLog::getInstance()->isEnabled());
    const std::string text = testing_support::maskTimePrefixes(readFile(dir.file("trace.log")));
    const std::string opening = "<T>" + std::string(47, '=') + "\n" +
                                "<T><T>FWKWrapper: Logging enabled\n\n\n"
                                "<T>FWKWrapper:~ started\n"
                                "<T>Started ~DeviceEnumerator\n"
                                "<T>Finished ~DeviceEnumerator\n"
                                "<T>FWKWrapper:deleting m_FWKStoreLibTalker\n";
    // The talker's own lines come in between.
    const std::string closing = "<T>FWKWrapper:Finished deleting m_FWKStoreLibTalker\n"
                                "<T>FWKWrapper:~ finished\n";
    // Guards the subtraction below: with a text shorter than closing, the unsigned difference
    // would wrap and substr would throw. Requiring the sum of both lengths also keeps the two
    // compared parts from overlapping.
    ASSERT_GE(text.size(), opening.size() + closing.size()) << text;
    EXPECT_EQ(opening, text.substr(0, opening.size())) << text;
    EXPECT_EQ(closing, text.substr(text.size() - closing.size())) << text;
}

TEST(FWKWrapper, UnopenableDebugLogIsReportedAndTheRunGoesOn)
{
    TempDir dir;
    // The directory nodir does not exist, so the log cannot be opened; -h then shows that the
    // remaining options still take effect.
    WrapperRun run = runWrapper(dir, {"-debug", "nodir/x.log", "-h"});
    EXPECT_EQ(0, run.rc);
    EXPECT_EQ(0u, run.printed.find("===="));  // usage first, from -h
    EXPECT_NE(std::string::npos, run.printed.find("\nError opening debug log file.\n"));
    EXPECT_FALSE(dir.exists("nodir"));
}

// An exception that leaves the run (here from loading the control driver,
// before any device is known) still gives a closed document, an
// unspecified-error element and the failure code of the mode.
TEST(FWKWrapper, ExceptionThatLeavesTheRunClosesTheDocumentWithAFailureCode)
{
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    const std::string error =
        "<QBStatus result = \"false\"><Message id=\"1\">The operation failed due to the occurrence of an "
        "unspecified error.  Run diagnostics to verify configuration and try again.</Message></QBStatus>";
    struct Case {
        std::vector<std::string> args;
        int rc;
        std::string document;
    } cases[] = {
        {{"-i"}, 1, declaration + "<KRXInventory lang=\"en\">" + error + "</KRXInventory>"},
        {{"-u", "-s", "."}, 2,
         declaration + "<KRXExecution lang=\"en\">" + error + "<RebootRequired>0</RebootRequired></KRXExecution>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        TempDir dir;
        // The case is const, so the shared options are appended to a copy.
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", "result.xml", "-debug", "debug.log"});
        WrapperRun run = runWrapper(dir, args, [](FakePlatform& host) {
            // The fake runner throws when modprobe is started, which puts the exception in the
            // middle of a run whose document is already open.
            testing_support::RecordingRunner::Script throwing;
            throwing.effect = [](const std::vector<std::string>&) { throw std::bad_alloc(); };
            host.runner.script("modprobe", throwing);
        });
        EXPECT_EQ(c.rc, run.rc);
        EXPECT_EQ(c.document, dir.read("result.xml"));
        const std::string log = testing_support::maskTimePrefixes(dir.read("debug.log"));
        EXPECT_NE(std::string::npos, log.find("<T>FWKWrapper: run ended by an exception: std::bad_alloc\n"));
        // The closing line proves that the wrapper's teardown still ran to its end after the
        // exception.
        EXPECT_NE(std::string::npos, log.find("<T>FWKWrapper:~ finished\n"));
    }
}

}  // namespace
