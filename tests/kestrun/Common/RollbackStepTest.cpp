/*
 * Runs the wrapper's rollback repository step against a scripted client and checks three things:
 * the exact sequence of client calls, the returned result and the debug log. runStep builds the
 * images, wrapper and log for a run, while the caller's ClientScript sets which calls fail and
 * records what was called. copyCalls and changeLogCalls give the expected sequences, which the
 * tests join or cut short. A failure while preparing or copying ends the step with false, whereas
 * a failed record or power cycle is just logged. The last test replaces the scripted client with
 * the program's own.
 */
#include "kestrun/Common/FWKWrapper.h"

#include "kestrun/Common/DebugLog.h"
#include "tests/kestrun/Common/FWKWrapperTestAccess.h"
#include "tests/support/FakePlatform.h"
#include "kestrun/Common/ImageFile.h"
#include "kestrun/Common/ImageFiles.h"
#include "tests/support/LogText.h"
#include "kestrun/Common/RepositoryClient.h"
#include "tests/support/ScriptedRepositoryClient.h"
#include "kestrun/Main/TelmoClientFactory.h"
#include "repository/TelmoConstants.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using testing_support::FakePlatform;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::ClientScript;
using testing_support::ScriptedFactory;

namespace {

// The log text has its time prefixes masked, so expected lines can be written as fixed text
// beginning with "<T>".
struct StepResult {
    bool result;
    std::string log;
};

const std::vector<std::string> kImages = {"/pkg/fw/a.rom", "/pkg/fw/b.rom", "/pkg/fw/c.rom"};

// The script is taken by reference because the caller reads the recorded calls and the created and
// deleted counts from it afterwards. The scripted factory is used unless another one is passed.
StepResult runStep(ClientScript& script, bool rollback, bool powerCycle, const std::vector<std::string>& entries,
                   RepositoryClientFactory* factory = nullptr, const std::vector<std::string>& imagePaths = kImages,
                   bool earlierLineLeftHex = false)
{
    FakePlatform host;
    TempDir dir;
    ScriptedFactory scripted(script);

    ImageFiles images(dir.path());
    // Each image has four zero bytes as content. Its name is the part after the last slash: in
    // "/pkg/fw/a.rom" that slash is at index 7, so the name starts at 8 and is "a.rom".
    for (const std::string& path : imagePaths)
        images.addImage(new ImageFile(4, new unsigned char[4](), path.substr(path.rfind('/') + 1), path));

    FWKWrapper* wrapper = new FWKWrapper(host, factory ? *factory : scripted);
    FWKWrapperTestAccess::changeLogEntries(*wrapper) = entries;
    // Logging starts after the wrapper is constructed, so lines from the constructor do not come
    // before those of the step.
    DebugLog::getInstance()->enable(dir.file("debug.log"));
    // The log stream keeps the base its last writer set.
    if (earlierLineLeftHex)
        DebugLog::getInstance()->Log() << std::hex << 255 << std::endl;
    const bool result = wrapper->UpdateRollBackRepository(&images, rollback, powerCycle);
    delete wrapper;  // disables the log
    // The file is read after the delete above has disabled the log; reading sooner could miss
    // lines still to be written.
    return {result, testing_support::maskTimePrefixes(readFile(dir.file("debug.log")))};
}

// The second entry is empty on purpose: it must still produce a record of its own.
const std::vector<std::string> kEntries = {"<Device ComponentID=\"1\"/>", ""};

// Seven calls in the order the step must make them. The failure table counts prefixes of this
// list, so a change here shifts its callsMade values.
std::vector<std::string> copyCalls()
{
    std::vector<std::string> calls = {"secureTelmoInit", "StartCopyFile"};
    for (const std::string& path : kImages)
        calls.push_back("AddNFile " + path);
    calls.push_back("CompleteCopyFile");
    calls.push_back("EndCopyFile");
    return calls;
}

// The brackets make an empty entry visible as [].
std::vector<std::string> changeLogCalls()
{
    return {"UpdateTWL 0 10 [<Device ComponentID=\"1\"/>]", "UpdateTWL 0 10 []"};
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The full successful path. Exactly one client is created and deleted, and the power cycle is
// staged after the last record.
TEST(RollbackStep, CopiesImagesThenWritesOneRecordPerEntryThenStagesThePowerCycle)
{
    ClientScript script;
    StepResult run = runStep(script, true, true, kEntries);
    EXPECT_TRUE(run.result);
    EXPECT_EQ(concat(concat(copyCalls(), changeLogCalls()), {"regPowerCycle"}), script.calls);
    EXPECT_EQ(1, script.created);
    EXPECT_EQ(1, script.deleted);
    const std::string expected =
        "<T>FWKWrapper::UpdateRollBackRepository:Attempting to update the rollback repository\n"
        "<T>FWKWrapper::UpdateRollBackRepository: imagefilecount = 3\n"
        "<T>FWKWrapper::UpdateRollBackRepository:AddNFile adding:/pkg/fw/a.rom\n"
        "<T>FWKWrapper::UpdateRollBackRepository:AddNFile adding:/pkg/fw/b.rom\n"
        "<T>FWKWrapper::UpdateRollBackRepository:AddNFile adding:/pkg/fw/c.rom\n"
        "<T>FWKWrapper: In UPDATEROLL Str = <Device ComponentID=\"1\"/>\n"
        "<T>FWKWrapper: In UPDATEROLL Str = \n"
        "<T>FWKWrapper::UpdateRollBackRepository: calling to stage power cycle:\n"
        "<T>FWKWrapper::UpdateRollBackRepository: stage power cycle: rc=0\n";
    // Just the beginning is compared, since further lines may follow before the log is disabled.
    EXPECT_EQ(expected, run.log.substr(0, expected.size())) << run.log;
}

// Twelve images are used because the default three would print as "3" in either base, whereas 12
// would show as "c" in hexadecimal.
TEST(RollbackStep, ImageCountIsDecimalWhateverBaseTheLogWasLeftIn)
{
    std::vector<std::string> twelve;
    for (int i = 0; i < 12; ++i)
        twelve.push_back("/pkg/fw/image" + std::to_string(i) + ".rom");
    ClientScript script;
    StepResult run = runStep(script, true, false, kEntries, nullptr, twelve, true);
    EXPECT_TRUE(run.result);
    // The "ff" line, which is 255, proves that the stream really was in hexadecimal when the step
    // began.
    EXPECT_NE(std::string::npos, run.log.find("<T>ff\n<T>FWKWrapper::UpdateRollBackRepository:Attempting")) << run.log;
    EXPECT_NE(std::string::npos, run.log.find("imagefilecount = 12\n")) << run.log;
}

// Without rollback the client is still initialised, but no copy call is made. The failing power
// cycle is logged as rc=-1 and the result stays true.
TEST(RollbackStep, WithoutRollbackOnlyRecordsAndPowerCycle)
{
    ClientScript script;
    script.powerCycleResult = -1;  // a failed staging changes nothing
    StepResult run = runStep(script, false, true, kEntries);
    EXPECT_TRUE(run.result);
    EXPECT_EQ(concat(concat({"secureTelmoInit"}, changeLogCalls()), {"regPowerCycle"}), script.calls);
    EXPECT_NE(std::string::npos, run.log.find("stage power cycle: rc=-1\n")) << run.log;
    EXPECT_EQ(1, script.deleted);
}

TEST(RollbackStep, FailedRecordIsLoggedAndTheOthersAreStillWritten)
{
    ClientScript script;
    // Failures are keyed by the full call text, so just the first record fails and the second,
    // with empty text, succeeds.
    script.failures[changeLogCalls()[0]] = 31;
    StepResult run = runStep(script, true, false, kEntries);
    EXPECT_TRUE(run.result);
    EXPECT_EQ(concat(copyCalls(), changeLogCalls()), script.calls);
    EXPECT_NE(std::string::npos, run.log.find("<T>UpdRollBack: WriteTWL call failed\n")) << run.log;
    EXPECT_EQ(1, script.deleted);
}

// Each step of preparing the repository or copying the images that fails
// ends the step with false: the client is deleted, nothing after the failing
// call is asked for, and the code is logged in decimal.
TEST(RollbackStep, EachFailingOperationEndsTheStepAndDeletesTheClient)
{
    struct Case {
        const char* name;
        std::string failing;  // call text, or empty for "not ready"
        U8 code;
        std::string line;
        // The failing call itself is counted. For the second image these are init, start, a.rom
        // and b.rom, which makes 4; a client that is not ready receives 0 calls.
        size_t callsMade;  // prefix of copyCalls() that reaches the client
    } cases[] = {
        {"not ready", "", 16, "FWKWrapper::3: VRIM creation failed rc:16", 0},
        {"init", "secureTelmoInit", 2, "FWKWrapper::UpdateRollBackRepository: VRIM init failed rc:2", 1},
        {"start", "StartCopyFile", 12, "FWKWrapper::UpdateRollBackRepository: StartCopyFile failed rc:12", 2},
        {"second image", "AddNFile /pkg/fw/b.rom", 37, "FWKWrapper::UpdateRollBackRepository:AddNFile failed rc:37", 4},
        {"complete", "CompleteCopyFile", 247,
         "FWKWrapper::UpdateRollBackRepository:CompleteCopyFile failed rc:247", 6},
        {"end", "EndCopyFile", 9, "FWKWrapper::UpdateRollBackRepository:EndCopyFile failed rc:9", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClientScript script;
        if (c.failing.empty()) {
            script.ready = false;
            script.creationError = c.code;
        } else {
            script.failures[c.failing] = c.code;
        }
        StepResult run = runStep(script, true, true, kEntries);
        EXPECT_FALSE(run.result);
        // Kept in a variable because both iterators below must come from the same vector.
        const std::vector<std::string> all = copyCalls();
        EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + c.callsMade), script.calls);
        EXPECT_EQ(1, script.deleted);
        // The closing line break makes the match exact, so "rc:2" cannot be satisfied by a longer
        // code such as "rc:25".
        EXPECT_NE(std::string::npos, run.log.find("<T>" + c.line + "\n")) << run.log;
    }
}

// For these three types the step counts as done, not as failed: the result is true and no call
// reaches the client, not even secureTelmoInit. The client is still created to learn the type, so
// it must be deleted.
TEST(RollbackStep, WithoutFullRepositoryNothingHappensAndTheStepSucceeds)
{
    for (int type : {noTelmoPresent, TelmoLite, Liter}) {
        SCOPED_TRACE(type);
        ClientScript script;
        script.telmoType = type;
        StepResult run = runStep(script, true, true, kEntries);
        EXPECT_TRUE(run.result);
        EXPECT_TRUE(script.calls.empty());
        EXPECT_EQ(1, script.deleted);
        EXPECT_NE(std::string::npos,
                  run.log.find("<T>FWKWrapper::UpdateRollBackRepository: System does not support system rollback\n"))
            << run.log;
    }
}

// The program's own client on a host without the IPMI library and its
// install script.
TEST(RollbackStep, ProgramClientWithoutTheIpmiLibraryIsNeverReadyAndReportsSixteen)
{
    FakePlatform host;
    TempDir dir;
    // The empty directory becomes current, so a lookup relative to it finds neither library nor
    // script.
    testing_support::ScopedChdir cwd(dir.path());
    repository::TelmoClientFactory programClients(host);
    FWKWrapper* wrapper = new FWKWrapper(host, programClients);
    FWKWrapperTestAccess::changeLogEntries(*wrapper) = kEntries;
    DebugLog::getInstance()->enable(dir.file("debug.log"));
    // Null images are acceptable here because the step gives up on the unready client before it
    // touches them.
    EXPECT_FALSE(wrapper->UpdateRollBackRepository(nullptr, true, true));
    delete wrapper;
    const std::string log = testing_support::maskTimePrefixes(readFile(dir.file("debug.log")));
    // Position 0 requires these two lines to open the log, with nothing between them.
    EXPECT_EQ(0u, log.find("<T>FWKWrapper::UpdateRollBackRepository:Attempting to update the rollback repository\n"
                           "<T>FWKWrapper::3: VRIM creation failed rc:16\n"))
        << log;
}

}  // namespace
