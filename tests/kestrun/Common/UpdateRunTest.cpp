/*
 * Runs the wrapper's update action against scripted devices and a scripted template object, and
 * checks the exit code, the document, the log, the change-log entries and the waits it leaves
 * behind. UpdateRun owns the devices, puts them in the place of the wrapper's enumerated list,
 * runs the action and collects the results before and after the wrapper is destroyed. Devices and
 * template append to one shared event list, so a test can compare the order of calls across all of
 * them. Images and devices have to be added before run(), which hands the list over just before
 * the action starts.
 */
#include "kestrun/Common/FWKWrapper.h"

#include "kestrun/KVSASBP/KVSASBPFamily.h"
#include "kestrun/Mirelta/MireltaFamily.h"
#include "kestrun/QUOR/QUORFamily.h"
#include "kestrun/SASCtrl/SAS2ControllerFamily.h"
#include "kestrun/SASCtrl/SASControllerFamily.h"
#include "kestrun/SASExpander/SASExpanderFamily.h"
#include "kestrun/SASHDD/SASHardDriveFamily.h"
#include "kestrun/Tavik/TavikFamily.h"

#include "tests/support/ArgumentVector.h"
#include "kestrun/Common/CLIParser.h"
#include "kestrun/Common/DebugLog.h"
#include "kestrun/Common/DeviceEnumerator.h"
#include "kestrun/Common/FWKControllerDevice.h"
#include "kestrun/Common/FWKHardDriveDevice.h"
#include "tests/kestrun/Common/FWKWrapperTestAccess.h"
#include "tests/support/FakePlatform.h"
#include "kestrun/Common/ImageFiles.h"
#include "tests/support/LogText.h"
#include "tests/support/ScriptedRepositoryClient.h"
#include "tests/support/SimPackage.h"
#include "kestrun/Common/XMLWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

using testing_support::ClientScript;
using testing_support::FakePlatform;
using testing_support::readFile;
using testing_support::ScopedChdir;
using testing_support::ScriptedFactory;
using testing_support::SimPackage;

namespace {

// Everything the run asked of the devices and the template object, in order.
using Events = std::vector<std::string>;

// The defaults describe a device that passes its dependency check, is out of date and flashes with
// status 0. A test therefore sets just the fields in which its device differs, and {"a"} alone is
// a drive that gets flashed.
struct DeviceScript {
    std::string name;
    int family = SASHDD_FAMILY;
    // 0 and 15 leave the device's update status alone; another value is also stored as that
    // status, and the run then reports it without calling depCheck.
    int populateRC = 0;
    bool dep = true;
    // Takes effect when dep is false. With 7 the run leaves the device out of the document; with 5
    // it reports the device and ends with exit code 2.
    unsigned depStatus = 7;
    bool outOfDate = true;
    unsigned flashStatus = 0;
    // Set together with a failing flashStatus, it keeps later out-of-date devices from being
    // flashed; they are reported with status 24.
    bool abort = false;
    bool reboot = false;
    bool powerCycle = false;
    U8 processTime = 0;
    int delay = 0;
    // The call that throws std::bad_alloc, as an allocation deep in a
    // device would: "depCheck" or "updateDevice"; empty for none.
    std::string throwsIn = std::string();
};

// Plays one device of a family base as its script says.
template <class Base>
class ScriptedDevice : public Base {
public:
    // The arguments after the event list go to the base constructor unchanged, which lets one
    // template serve controllers (one id) and drives (controller id, device id, pointer). The
    // script is copied, so a test may alter and reuse its own afterwards.
    template <class... Args>
    ScriptedDevice(const DeviceScript& s, Events& events, Args... args) : Base(args...), m_s(s), m_events(events)
    {
        // Base depends on the template parameter, so its members are found only through this->; a
        // bare m_myDeviceType would not compile.
        this->m_myDeviceType = s.family;
        this->m_RebootRequired = s.reboot;
        this->m_PowerCycleRebootRequired = s.powerCycle;
        this->m_ProcessTime = s.processTime;
        this->m_DeviceName = s.name;
    }
    // The brackets make an empty id visible: a run without -useid records "setDeviceID []".
    void setDeviceID(const std::string& id) override { log("setDeviceID [" + id + "]"); }
    int populateFileVersion(ImageFiles*) override
    {
        log("populateFileVersion");
        this->m_ImageVersion = "2.0";
        // 15 is returned but not stored, because the run carries on after it: a device returning
        // 15 still gets its depCheck call, and status 15 is then expected from the run itself.
        if (m_s.populateRC != 0 && m_s.populateRC != 15)
            this->m_UpdateStatus = m_s.populateRC;
        return m_s.populateRC;
    }
    bool depCheck() override
    {
        // Recorded before the throw, so a test sees that the call was reached even when it ends in
        // an exception. updateDevice keeps the same order.
        log("depCheck");
        if (m_s.throwsIn == "depCheck")
            throw std::bad_alloc();
        if (!m_s.dep)
            this->m_UpdateStatus = m_s.depStatus;
        return m_s.dep;
    }
    bool isOutOfDate() override { return m_s.outOfDate; }
    int getMultipleDeviceDelay() override { return m_s.delay; }
    int updateDevice(ImageFiles*) override
    {
        log("updateDevice");
        if (m_s.throwsIn == "updateDevice")
            throw std::bad_alloc();
        // The outcome travels through the update status and the abort flag, not through the return
        // value, which stays 0 even for a scripted failure such as flashStatus 3.
        this->m_UpdateStatus = m_s.flashStatus;
        this->m_AbortErrorOccured = m_s.abort;
        return 0;
    }
    int getFWImageFiles(ImageFiles*) override { return 0; }

private:
    void log(const std::string& what) { m_events.push_back(m_s.name + " " + what); }
    DeviceScript m_s;
    // A reference to the fixture's list, which must outlive the device.
    Events& m_events;
};

// Reduces the controller's constructor to the id alone, since ScriptedDevice passes on just the
// arguments it was given.
class ControllerBase : public FWKControllerDevice {
public:
    explicit ControllerBase(U32 ctrlId) : FWKControllerDevice(ctrlId, nullptr, IdentityOnly()) {}
};
using ScriptedController = ScriptedDevice<ControllerBase>;
using ScriptedDrive = ScriptedDevice<FWKHardDriveDevice>;

// The defaults let each step of the template succeed. A non-zero checkRC ends the run before
// images are loaded, a non-zero loadRC before a device is touched, and a non-zero preRC before the
// first flash.
struct TemplateScript {
    int checkRC = 0;
    // The id written to the document when the check fails; checkRC itself is not what gets
    // written.
    unsigned checkStatus = 0;
    int loadRC = 0;
    std::string loadPattern;  // images loaded from the directory when set
    int preRC = 0;
    // Asks for the repository step after a successful flash, even if no device wants a power
    // cycle.
    bool rollback = false;
};

// Plays the family-wide part of the run: the system check, image loading and the actions around
// the flashes. Its per-device methods record nothing, so a call to one of them would not show up
// in the event list.
class ScriptedTemplate : public FWKDevice {
public:
    ScriptedTemplate(const TemplateScript& s, Events& events) : m_s(s), m_events(events)
    {
        m_TelmoRoolbackSupported = s.rollback;
    }
    // The destructor leaves an event so that tests can check that the run deletes the template on
    // its early exits and after exceptions too.
    ~ScriptedTemplate() override { m_events.push_back("template deleted"); }
    int checkFamilySystemDep() override
    {
        m_events.push_back("template checkFamilySystemDep");
        m_UpdateStatus = m_s.checkStatus;
        return m_s.checkRC;
    }
    int getFWImageFiles(ImageFiles* imageFiles) override
    {
        m_events.push_back("template getFWImageFiles");
        // Without a pattern the image list stays as it was, which is enough for scripted devices
        // because they ignore it. The repository test sets a pattern, since there the loaded paths
        // are what gets copied.
        if (!m_s.loadPattern.empty())
            imageFiles->loadImageFile(m_s.loadPattern);
        return m_s.loadRC;
    }
    int preUpdateActions() override
    {
        m_events.push_back("template preUpdateActions");
        return m_s.preRC;
    }
    int postUpdateActions() override
    {
        m_events.push_back("template postUpdateActions");
        return 0;
    }
    bool depCheck() override { return false; }
    int updateDevice(ImageFiles*) override { return 0; }
    int populateFileVersion(ImageFiles*) override { return 0; }
    bool isOutOfDate() override { return false; }
    void setDeviceID(const std::string&) override {}

private:
    TemplateScript m_s;
    Events& m_events;
};

// Hands the run a scripted template object for the family the images name;
// a code of no family still goes to the program's own choice.
class TestWrapper : public FWKWrapper {
public:
    TestWrapper(platform::Platform& host, RepositoryClientFactory& repositoryClients, const TemplateScript& s,
                Events& events)
        : FWKWrapper(host, repositoryClients), m_s(s), m_events(events)
    {
    }
    FWKDevice* getFamilyDevice(int targetDeviceFamily) override
    {
        // Recorded before the choice below, so a code that yields no template still shows up, as
        // "family 9" does.
        m_events.push_back("family " + std::to_string(targetDeviceFamily));
        if (targetDeviceFamily == IMAGE_NOT_FOUND_CODE)
            return FWKWrapper::getFamilyDevice(targetDeviceFamily);
        // The caller takes over the new object; its deletion appears as "template deleted".
        return new ScriptedTemplate(m_s, m_events);
    }
    static const int IMAGE_NOT_FOUND_CODE = ImageFiles::IMAGE_NOT_FOUND;

private:
    TemplateScript m_s;
    Events& m_events;
};

// Holds copies, so a test can examine them after the wrapper is gone.
struct RunResult {
    int rc;
    std::string document;
    std::vector<std::string> summary;
    std::string log;
    std::vector<std::string> entries;
    std::vector<unsigned> sleeps;
    // True if the action itself released the libraries; it is sampled before the wrapper's
    // destructor could do so.
    bool talkerReleased;
};

// One update action of a wrapper whose devices are the scripted ones.
class UpdateRun {
public:
    // m_cwd is built from m_package.dir(), so m_package has to stay declared before it.
    UpdateRun() : m_cwd(m_package.dir()) {}

    // Image files by name; their content does not matter to scripted devices.
    void image(const std::string& name) { m_package.tempDir().write("img/" + name, "image " + name); }
    std::string imageDir() const { return m_package.dir() + "/img"; }

    // The script is taken by value because its family may change here: the default family is that
    // of drives, so a controller left at the default becomes one of QUOR_FAMILY. The returned
    // pointer remains owned by m_devices.
    ScriptedController* controller(DeviceScript s, U32 ctrlId)
    {
        if (s.family == SASHDD_FAMILY)
            s.family = QUOR_FAMILY;
        auto* d = new ScriptedController(s, events, ctrlId);
        m_devices.emplace_back(d);
        return d;
    }
    ScriptedDrive* drive(const DeviceScript& s, U32 ctrlId, U16 deviceId)
    {
        auto* d = new ScriptedDrive(s, events, ctrlId, deviceId, nullptr);
        m_devices.emplace_back(d);
        return d;
    }

    // Calls takeUpdateAction directly, so the settings it relies on are put in place here first:
    // parsed arguments, image directory, output file and debug log. With enumerate false the
    // device list is not handed over and enumeration has not completed.
    RunResult run(const std::vector<std::string>& extraArgs, const TemplateScript& t = {}, bool enumerate = true)
    {
        image(".keep");  // the image directory exists even when empty
        std::vector<std::string> args = {"-u", "-s", imageDir(), "-o", m_package.dir() + "/out.xml"};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        testing_support::ArgumentVector argv(args);

        // The rollback step meets the factory given to repository(), or the unavailable one if
        // none was given. Either has to live until the wrapper is deleted below.
        RepositoryClientFactory& clients = m_repositoryClients ? *m_repositoryClients : m_noRepository;
        // Held by a plain pointer because its deletion has a fixed place: after its state is read
        // and before the output files are.
        TestWrapper* w = new TestWrapper(m_host, clients, t, events);
        EXPECT_EQ(0, FWKWrapperTestAccess::parser(*w)->parseCLI(argv.argc(), argv.argv()));
        // Both settings come from the parsed command line, so these lines must follow parseCLI.
        FWKWrapperTestAccess::imageDir(*w) = FWKWrapperTestAccess::parser(*w)->getImageFileDirectory();
        FWKWrapperTestAccess::writer(*w)->setFileName(FWKWrapperTestAccess::parser(*w)->getOutputFileName());
        DebugLog::getInstance()->enable(m_package.dir() + "/debug.log");
        if (enumerate) {
            // An empty simulated server: enumeration completes, finds nothing.
            FWKWrapperTestAccess::enumerator(*w)->populateDeviceVector();
            // A reference to the wrapper's own pointer, so the assignment further down makes the
            // wrapper use m_list. The order in which a test added its devices thereby becomes the
            // enumeration order.
            std::vector<FWKDevice*>*& list = FWKWrapperTestAccess::deviceVector(*w);
            m_list.clear();
            for (auto& d : m_devices)
                m_list.push_back(d.get());
            list = &m_list;
        }
        // Taken after enumeration, so waits before the action are cut off. If one wait came
        // earlier and the action waited 2 and 30 seconds, the result holds 2 and 30.
        const size_t sleepsBefore = m_host.sleeper.sleeps().size();
        // What runKestrun does with an exception that leaves the run.
        try {
            w->takeUpdateAction();
        } catch (const std::exception& e) {
            w->endAfterException(e.what());
        }

        RunResult r;
        // The exit code, entries and talker state live in the wrapper and must be read before the
        // delete.
        r.rc = w->getRC();
        r.entries = FWKWrapperTestAccess::changeLogEntries(*w);
        r.talkerReleased = FWKWrapperTestAccess::talker(*w) == nullptr;
        // Deleting first means that whatever the destructor still writes is in the files read
        // next.
        delete w;
        r.document = readFile(m_package.dir() + "/out.xml");
        r.summary = summarize(r.document);
        // The time prefixes become <T>, so tests can compare whole log lines.
        r.log = testing_support::maskTimePrefixes(readFile(m_package.dir() + "/debug.log"));
        // Only the action's own waits.
        r.sleeps.assign(m_host.sleeper.sleeps().begin() + sleepsBefore, m_host.sleeper.sleeps().end());
        return r;
    }

    // "device <enum id> <status>", "error <status>" and "reboot <flag>" in
    // document order.
    static std::vector<std::string> summarize(const std::string& doc)
    {
        // The spaces around the equals sign in errorMark belong to the searched text: a status
        // written as result="true" or result="false" does not match it.
        static const std::string deviceMark = "enum=\"", messageMark = "<Message id=\"",
                                 errorMark = "<QBStatus result = \"false\"><Message id=\"",
                                 rebootMark = "<RebootRequired>";
        std::vector<std::string> out;
        // Returns the text between a mark found at `at` and the next `end` character. If that
        // character is missing, the length becomes huge and substr stops at the end of the
        // document.
        auto textAfter = [&doc](size_t at, const std::string& mark, char end) {
            const size_t from = at + mark.size();
            return doc.substr(from, doc.find(end, from) - from);
        };
        for (size_t at = 0; at < doc.size();) {
            const size_t device = doc.find(deviceMark, at), error = doc.find(errorMark, at),
                         reboot = doc.find(rebootMark, at);
            // npos is the largest size_t, so a mark that does not occur loses to one that does.
            // With a device at 120, no error and a reboot at 400, next is 120; if all three are
            // missing, next is npos and the loop ends.
            const size_t next = std::min({device, error, reboot});
            if (next == std::string::npos)
                break;
            if (next == device) {
                // The first message after the device mark is taken as its status. The id "CtrlId
                // 1000000 DeviceId 1" followed by message 15 gives "device CtrlId 1000000 DeviceId
                // 1 15".
                const size_t message = doc.find(messageMark, device);
                if (message == std::string::npos)
                    break;
                out.push_back("device " + textAfter(device, deviceMark, '"') + " " +
                              textAfter(message, messageMark, '"'));
                // Moves past the message as well as the device mark, so a status element between
                // the two is not counted again as an error.
                at = message + messageMark.size();
            } else if (next == error) {
                out.push_back("error " + textAfter(error, errorMark, '"'));
                at = error + errorMark.size();
            } else {
                out.push_back("reboot " + textAfter(reboot, rebootMark, '<'));
                at = reboot + rebootMark.size();
            }
        }
        return out;
    }

    // The repository the rollback step meets; without one, that of a
    // machine without the IPMI library.
    void repository(RepositoryClientFactory& clients) { m_repositoryClients = &clients; }

    // Public so that tests can compare it. It is declared ahead of m_devices and therefore
    // destroyed after them, which the references held by the devices depend on.
    Events events;

private:
    FakePlatform m_host;
    testing_support::UnavailableRepository m_noRepository;
    RepositoryClientFactory* m_repositoryClients = nullptr;
    SimPackage m_package;
    ScopedChdir m_cwd;
    // Owns the devices; m_list holds plain pointers to the same objects, so both must outlast the
    // wrapper in run().
    std::vector<std::unique_ptr<FWKDevice>> m_devices;
    std::vector<FWKDevice*> m_list;
};

bool contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// The ids the document gives the drives of controller 0x01000000: the controller id in hexadecimal
// without its leading zero, then the device id.
const char kDriveA[] = "CtrlId 1000000 DeviceId 1";
const char kDriveB[] = "CtrlId 1000000 DeviceId 2";
const char kDriveC[] = "CtrlId 1000000 DeviceId 3";
const char kDriveD[] = "CtrlId 1000000 DeviceId 4";

// A text file names no family, so code 9 goes to the program's own choice, which yields no
// template. The drive is present but receives no call.
TEST(UpdateRun, NoFamilyInTheImageDirectoryEndsWithErrorNineAndExitZero)
{
    UpdateRun u;
    u.image("readme.txt");
    u.drive({"a"}, 0x01000000, 1);
    RunResult r = u.run({});
    EXPECT_EQ(0, r.rc);
    EXPECT_EQ(0u, r.document.find("<KRXExecution lang=\"en\">"));
    EXPECT_EQ((std::vector<std::string>{"error 9", "reboot 0"}), r.summary);
    EXPECT_EQ((Events{"family 9"}), u.events);
    EXPECT_TRUE(contains(r.log, "<T>ERROR: FWKWrapper: unknown target device\n"));
    // The wrapper's destructor releases the libraries in this case.
    EXPECT_FALSE(r.talkerReleased);
}

// The document carries status 38, not the return code 1, and the exit code stays 0, unlike a
// failed image load, which ends with 2.
TEST(UpdateRun, FailedPrerequisiteWritesItsStatusKeepsExitZeroAndDeletesTheTemplate)
{
    UpdateRun u;
    u.image("disk.fwh");
    u.drive({"a"}, 0x01000000, 1);
    TemplateScript t;
    t.checkRC = 1;
    t.checkStatus = 38;
    RunResult r = u.run({}, t);
    EXPECT_EQ(0, r.rc);
    EXPECT_EQ((std::vector<std::string>{"error 38", "reboot 0"}), r.summary);
    EXPECT_EQ((Events{"family -5", "template checkFamilySystemDep", "template deleted"}), u.events);
}

// The image would name a family, yet no template is even requested: the check for a completed
// enumeration comes first.
TEST(UpdateRun, IncompleteEnumerationEndsWithExitTwoAndReleasesTheLibraries)
{
    UpdateRun u;
    u.image("disk.fwh");
    RunResult r = u.run({}, {}, /*enumerate=*/false);
    EXPECT_EQ(2, r.rc);
    EXPECT_EQ((std::vector<std::string>{"error 1", "reboot 0"}), r.summary);
    EXPECT_TRUE(u.events.empty());
    EXPECT_TRUE(r.talkerReleased);
}

// Here the return code of the load is itself the error id that is written, and the drive sees no
// call at all.
TEST(UpdateRun, ImagesThatDoNotLoadTouchNoDevice)
{
    UpdateRun u;
    u.image("disk.fwh");
    u.drive({"a"}, 0x01000000, 1);
    TemplateScript t;
    t.loadRC = 9;
    RunResult r = u.run({}, t);
    EXPECT_EQ(2, r.rc);
    EXPECT_EQ((std::vector<std::string>{"error 9", "reboot 0"}), r.summary);
    EXPECT_EQ((Events{"family -5", "template checkFamilySystemDep", "template getFWImageFiles", "template deleted"}),
              u.events);
    EXPECT_TRUE(r.talkerReleased);
}

// Each way a device can leave the loop, in one list: what is written, which
// entry is kept and what the exit code becomes.
TEST(UpdateRun, EachDeviceOutcomeInEnumerationOrder)
{
    UpdateRun u;
    u.image("disk.fwh");
    // A controller among drive images: its family does not match, so it gets no call and no place
    // in the document, just a log line.
    DeviceScript other{"ctrl"};
    other.family = QUOR_FAMILY;
    u.controller(other, 0x01000000);
    DeviceScript unreadable{"a"};
    // Reported with its own status 2 and not asked for its dependency check; it is this drive that
    // turns the exit code to 2.
    unreadable.populateRC = 2;
    u.drive(unreadable, 0x01000000, 1);
    DeviceScript notOurs{"b"};
    notOurs.dep = false;
    u.drive(notOurs, 0x01000000, 2);
    DeviceScript upToDate{"c"};
    upToDate.outOfDate = false;
    upToDate.populateRC = 15;
    u.drive(upToDate, 0x01000000, 3);
    // The one drive that is flashed. The pre-update actions run right before its flash rather than
    // at the start of the loop, as the expected events show.
    DeviceScript flashed{"d"};
    u.drive(flashed, 0x01000000, 4);

    RunResult r = u.run({});
    EXPECT_EQ(2, r.rc);
    EXPECT_EQ((std::vector<std::string>{"device " + std::string(kDriveA) + " 2", "device " + std::string(kDriveC) + " 15",
                                        "device " + std::string(kDriveD) + " 0", "reboot 0"}),
              r.summary);
    EXPECT_EQ((Events{"family -5", "template checkFamilySystemDep", "template getFWImageFiles",
                      "a setDeviceID []", "a populateFileVersion",
                      "b setDeviceID []", "b populateFileVersion", "b depCheck",
                      "c setDeviceID []", "c populateFileVersion", "c depCheck",
                      "d setDeviceID []", "d populateFileVersion", "d depCheck", "template preUpdateActions",
                      "d updateDevice", "template postUpdateActions", "template deleted"}),
              u.events);
    // One empty entry per drive that passed its dependency check.
    EXPECT_EQ((std::vector<std::string>{"", ""}), r.entries);
    EXPECT_TRUE(r.talkerReleased);
    EXPECT_TRUE(contains(r.log, "<T>FWKWrapper: Wrong Device Class. This is not the target device.\n"));
}

// Differs from a device that is not the target (status 7): the failure is reported and sets the
// exit code, but no change-log entry is kept.
TEST(UpdateRun, FailedDependencyCheckOtherThanSevenIsReportedWithExitTwo)
{
    UpdateRun u;
    u.image("disk.fwh");
    DeviceScript s{"a"};
    s.dep = false;
    s.depStatus = 5;
    u.drive(s, 0x01000000, 1);
    RunResult r = u.run({});
    EXPECT_EQ(2, r.rc);
    EXPECT_EQ((std::vector<std::string>{"device " + std::string(kDriveA) + " 5", "reboot 0"}), r.summary);
    EXPECT_TRUE(r.entries.empty());
}

TEST(UpdateRun, ForceFlashesDevicesAlreadyAtTheImageVersionAndUseIdReachesEveryDevice)
{
    // The two passes differ only in -f: without it both drives end with 15 and no flash, with it
    // both are flashed and end with 0. The exit code is 0 either way.
    for (bool force : {false, true}) {
        SCOPED_TRACE(force);
        UpdateRun u;
        u.image("disk.fwh");
        DeviceScript s{"a"};
        s.outOfDate = false;
        u.drive(s, 0x01000000, 1);
        s.name = "b";
        u.drive(s, 0x01000000, 2);
        std::vector<std::string> args = {"-useid", "12345"};
        if (force)
            args.push_back("-f");
        RunResult r = u.run(args);
        EXPECT_EQ(0, r.rc);
        const std::string status = force ? " 0" : " 15";
        EXPECT_EQ((std::vector<std::string>{"device " + std::string(kDriveA) + status,
                                            "device " + std::string(kDriveB) + status, "reboot 0"}),
                  r.summary);
        int flashes = 0;
        for (const std::string& e : u.events)
            flashes += e.find("updateDevice") != std::string::npos;
        EXPECT_EQ(force ? 2 : 0, flashes);
        // Events 0 to 2 are the family choice, the system check and the image load, so index 3 is
        // the first call to a device.
        EXPECT_EQ("a setDeviceID [12345]", u.events[3]);
        // An up-to-date drive keeps an entry too, so the count does not depend on -f.
        EXPECT_EQ(2u, r.entries.size());
    }
}

// Drives b and c are out of date but come after the abort, so they get 24 instead of a flash.
// Drive d needs no flash and keeps its usual 15.
TEST(UpdateRun, AbortStopsTheLaterFlashesButNotTheReports)
{
    UpdateRun u;
    u.image("disk.fwh");
    DeviceScript failing{"a"};
    failing.flashStatus = 3;
    failing.abort = true;
    u.drive(failing, 0x01000000, 1);
    u.drive({"b"}, 0x01000000, 2);
    u.drive({"c"}, 0x01000000, 3);
    DeviceScript upToDate{"d"};
    upToDate.outOfDate = false;
    u.drive(upToDate, 0x01000000, 4);
    RunResult r = u.run({});
    EXPECT_EQ(2, r.rc);
    EXPECT_EQ((std::vector<std::string>{"device " + std::string(kDriveA) + " 3", "device " + std::string(kDriveB) + " 24",
                                        "device " + std::string(kDriveC) + " 24",
                                        "device " + std::string(kDriveD) + " 15", "reboot 0"}),
              r.summary);
    for (const std::string& e : u.events)
        EXPECT_TRUE(e == "a updateDevice" || e.find("updateDevice") == std::string::npos) << e;
    // All four passed their dependency check, so each has an entry, whether or not it was flashed.
    EXPECT_EQ(4u, r.entries.size());
    EXPECT_TRUE(r.sleeps.empty());
}

// Drive a needs no flash and is reported before the pre-update actions are reached. They fail when
// b is due, so the document gets error 35 in place of b, and c is never touched.
TEST(UpdateRun, FailedPreUpdateActionsEndTheLoopButPostUpdateActionsStillRun)
{
    UpdateRun u;
    u.image("disk.fwh");
    DeviceScript upToDate{"a"};
    upToDate.outOfDate = false;
    u.drive(upToDate, 0x01000000, 1);
    u.drive({"b"}, 0x01000000, 2);
    u.drive({"c"}, 0x01000000, 3);
    TemplateScript t;
    t.preRC = 35;
    RunResult r = u.run({}, t);
    EXPECT_EQ(2, r.rc);
    EXPECT_EQ((std::vector<std::string>{"device " + std::string(kDriveA) + " 15", "error 35", "reboot 0"}), r.summary);
    EXPECT_EQ((Events{"family -5", "template checkFamilySystemDep", "template getFWImageFiles", "a setDeviceID []",
                      "a populateFileVersion", "a depCheck", "b setDeviceID []", "b populateFileVersion", "b depCheck",
                      "template preUpdateActions", "template postUpdateActions", "template deleted"}),
              u.events);
    EXPECT_EQ(1u, r.entries.size());
}

// An exception from a device still restores what the pre-update actions
// changed (patrol read for drives) and closes the document.
TEST(UpdateRun, DeviceThatThrowsStillGetsThePostUpdateActionsAndAClosedDocument)
{
    struct Case {
        const char* throwsIn;  // of the second drive, after the first was flashed
        bool rebootOfFirst;
        Events tail;           // events after the second drive's depCheck
    };
    // The two cases place the exception before and during the second flash. In both, the first
    // drive was flashed already, so the pre-update actions have run and need their counterpart.
    const Case cases[] = {
        {"depCheck", false, {"template postUpdateActions", "template deleted"}},
        {"updateDevice", true, {"b updateDevice", "template postUpdateActions", "template deleted"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.throwsIn);
        UpdateRun u;
        u.image("disk.fwh");
        DeviceScript first{"a"};
        // The flag of a drive reported before the exception must still reach the closing reboot
        // element.
        first.reboot = c.rebootOfFirst;
        u.drive(first, 0x01000000, 1);
        DeviceScript second{"b"};
        second.throwsIn = c.throwsIn;
        u.drive(second, 0x01000000, 2);
        u.drive({"c"}, 0x01000000, 3);
        RunResult r = u.run({});
        EXPECT_EQ(2, r.rc);
        // The throwing drive gets no device element; error 1 stands in its place, and the third
        // drive does not appear.
        EXPECT_EQ((std::vector<std::string>{"device " + std::string(kDriveA) + " 0", "error 1",
                                            std::string("reboot ") + (c.rebootOfFirst ? "1" : "0")}),
                  r.summary);
        EXPECT_EQ("</RebootRequired></KRXExecution>",
                  r.document.substr(r.document.size() - std::string("</RebootRequired></KRXExecution>").size()));
        Events expected = {"family -5", "template checkFamilySystemDep", "template getFWImageFiles",
                           "a setDeviceID []", "a populateFileVersion", "a depCheck", "template preUpdateActions",
                           "a updateDevice", "b setDeviceID []", "b populateFileVersion", "b depCheck"};
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(expected, u.events);
        // The end of this line is the what() text of std::bad_alloc, whose wording the C++
        // standard leaves to the library.
        EXPECT_TRUE(contains(r.log, "<T>FWKWrapper: run ended by an exception: std::bad_alloc\n"));
    }
}

// The counterpart of the test above: the pre-update actions have not run yet, so there is nothing
// to restore, but the template is still deleted.
TEST(UpdateRun, ThrowBeforeAnyFlashRunsNoPostUpdateActions)
{
    UpdateRun u;
    u.image("disk.fwh");
    DeviceScript s{"a"};
    s.throwsIn = "depCheck";
    u.drive(s, 0x01000000, 1);
    RunResult r = u.run({});
    EXPECT_EQ(2, r.rc);
    EXPECT_EQ((std::vector<std::string>{"error 1", "reboot 0"}), r.summary);
    EXPECT_EQ((Events{"family -5", "template checkFamilySystemDep", "template getFWImageFiles", "a setDeviceID []",
                      "a populateFileVersion", "a depCheck", "template deleted"}),
              u.events);
}

// The expected waits are 2 and 30. The 2 falls between a and b; a has no flash before it, up is
// not flashed, and c has a delay of 0. The 30 is the longest processing time among the flashed
// drives' 10, 30 and 20, waited once at the end.
TEST(UpdateRun, DelayBetweenFlashedDevicesAndTheLongestProcessingTimeAfterTheLibrariesAreReleased)
{
    UpdateRun u;
    u.image("disk.fwh");
    DeviceScript s{"a"};
    s.delay = 2;
    s.processTime = 10;
    u.drive(s, 0x01000000, 1);
    s.name = "b";
    s.processTime = 30;
    u.drive(s, 0x01000000, 2);
    s.name = "up";
    s.outOfDate = false;  // no delay before a device that is not flashed
    u.drive(s, 0x01000000, 3);
    s.name = "c";
    s.outOfDate = true;
    s.processTime = 20;
    s.delay = 0;
    u.drive(s, 0x01000000, 4);
    RunResult r = u.run({});
    EXPECT_EQ(0, r.rc);
    EXPECT_EQ((std::vector<unsigned>{2, 30}), r.sleeps);
    EXPECT_TRUE(contains(r.log, "<T>FWKWrapper: TakeUpdateAction: Waiting between devices for 2 seconds\n"));
    const size_t released = r.log.find("<T>FWKWrapper:Finished deleting m_FWKStoreLibTalker\n");
    const size_t waited = r.log.find("<T>FWKWrapper: deviceProcessWaitTime=30\n");
    ASSERT_NE(std::string::npos, released);
    ASSERT_NE(std::string::npos, waited);
    // Positions in the log stand for time here: the libraries are let go before the long wait
    // begins.
    EXPECT_LT(released, waited);
    EXPECT_TRUE(contains(r.log, "<T>FWKWrapper: Waiting for Process Time\n"));
}

// The processing time of 30 counts only for a successful flash, and status 3 is a failure.
TEST(UpdateRun, NoWaitWhenNothingWasFlashedSuccessfully)
{
    UpdateRun u;
    u.image("disk.fwh");
    DeviceScript s{"a"};
    s.processTime = 30;
    s.flashStatus = 3;
    u.drive(s, 0x01000000, 1);
    RunResult r = u.run({});
    EXPECT_EQ(2, r.rc);
    EXPECT_TRUE(r.sleeps.empty());
}

// The drive is up to date, so no flash takes place, yet its flag is read because the drive is
// reported.
TEST(UpdateRun, RebootFlagOfAReportedDeviceClosesTheDocument)
{
    UpdateRun u;
    u.image("disk.fwh");
    DeviceScript s{"a"};
    s.outOfDate = false;
    s.reboot = true;
    u.drive(s, 0x01000000, 1);
    DeviceScript notOurs{"b"};
    notOurs.dep = false;
    notOurs.reboot = true;  // not reported, so not read
    u.drive(notOurs, 0x01000000, 2);
    RunResult r = u.run({});
    EXPECT_EQ(0, r.rc);
    EXPECT_EQ("reboot 1", r.summary.back());

    // A run with the unreported drive alone is needed, because in the first run the flag of drive
    // a would hide a wrongly read one.
    UpdateRun quiet;
    quiet.image("disk.fwh");
    quiet.drive(notOurs, 0x01000000, 2);
    EXPECT_EQ("reboot 0", quiet.run({}).summary.back());
}

// The repository step after the loop: the images the family loaded, one
// change-log record per kept entry (the controller's fragment, an empty one
// for any other device), and the power cycle when a device asked for it.
TEST(UpdateRun, RepositoryStepGetsTheImagesEntriesAndPowerCycle)
{
    UpdateRun u;
    u.image("FW1.rom");
    DeviceScript ctrl{"ctrl"};
    ctrl.family = QUOR_FAMILY;
    ctrl.powerCycle = true;
    u.controller(ctrl, 0x01000000);
    // Not flashed, but it keeps an entry, which is why two UpdateTWL calls are expected below.
    DeviceScript upToDate{"ctrl2"};
    upToDate.family = QUOR_FAMILY;
    upToDate.outOfDate = false;
    u.controller(upToDate, 0x01000001);

    TemplateScript t;
    t.rollback = true;
    t.loadPattern = "FW*.rom";
    ClientScript script;
    ScriptedFactory factory(script);
    u.repository(factory);
    RunResult r = u.run({}, t);
    EXPECT_EQ(0, r.rc);
    ASSERT_EQ(2u, r.entries.size());
    EXPECT_EQ(0u, r.entries[0].find("<Device ")) << r.entries[0];
    // Files are copied first, then one record per entry follows in enumeration order, and the
    // power cycle is registered last. The file path shows that the image list filled by
    // loadPattern reaches the client.
    const std::vector<std::string> expected = {"secureTelmoInit",
                                               "StartCopyFile",
                                               "AddNFile " + u.imageDir() + "/FW1.rom",
                                               "CompleteCopyFile",
                                               "EndCopyFile",
                                               "UpdateTWL 0 10 [" + r.entries[0] + "]",
                                               "UpdateTWL 0 10 [" + r.entries[1] + "]",
                                               "regPowerCycle"};
    EXPECT_EQ(expected, script.calls);
    EXPECT_EQ(1, script.deleted);
    // After the loop, before the post-update actions and the release of the libraries.
    EXPECT_LT(r.log.find("FWKWrapper:Device supports rolback."), r.log.find("FWKWrapper:Deleting ImageLoader."));
}

// A client is created when the family supports rollback or a device asks for a power cycle, each
// being enough alone. The last case sets both but fails the flash, and no client is created.
TEST(UpdateRun, RepositoryStepOnlyAfterASuccessfulFlashOfAFamilyThatAsksForIt)
{
    struct Case {
        const char* name;
        bool rollback;
        bool powerCycle;
        unsigned flashStatus;
        int clients;
    } cases[] = {
        {"rollback family", true, false, 0, 1},
        {"power cycle only", false, true, 0, 1},
        {"neither", false, false, 0, 0},
        {"flash failed", true, true, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateRun u;
        u.image("disk.fwh");
        DeviceScript s{"a"};
        s.powerCycle = c.powerCycle;
        s.flashStatus = c.flashStatus;
        u.drive(s, 0x01000000, 1);
        TemplateScript t;
        t.rollback = c.rollback;
        ClientScript script;
        ScriptedFactory factory(script);
        u.repository(factory);
        u.run({}, t);
        EXPECT_EQ(c.clients, script.created);
    }
}

// No factory is given, so the unavailable one is used. The failure goes to the log and changes
// neither the drive's status 0 nor the exit code 0.
TEST(UpdateRun, RepositoryClientThatIsNeverReadyIsLoggedAndTheUpdateSucceeds)
{
    UpdateRun u;
    u.image("disk.fwh");
    u.drive({"a"}, 0x01000000, 1);
    TemplateScript t;
    t.rollback = true;
    RunResult r = u.run({}, t);
    EXPECT_EQ(0, r.rc);
    EXPECT_EQ((std::vector<std::string>{"device " + std::string(kDriveA) + " 0", "reboot 0"}), r.summary);
    EXPECT_TRUE(contains(r.log, "<T>FWKWrapper::3: VRIM creation failed rc:16\n"
                                "<T>FWKWrapper: IE failed to update rollback repository\n"))
        << r.log;
}

TEST(UpdateRun, EveryFamilyCodeGetsItsTemplateObject)
{
    FakePlatform host;
    SimPackage package;
    ScopedChdir cwd(package.dir());
    testing_support::UnavailableRepository repository;
    FWKWrapper w(host, repository);
    for (int code : {SAS_FAMILY, QUOR_FAMILY, BP_FAMILY, MIRELTA_FAMILY, SASHDD_FAMILY, TAVIK_FAMILY, SAS2_FAMILY,
                     SASEXPANDER_FAMILY}) {
        SCOPED_TRACE(code);
        // The returned object belongs to the caller, hence the unique_ptr.
        std::unique_ptr<FWKDevice> device(w.getFamilyDevice(code));
        ASSERT_NE(nullptr, device);
        EXPECT_TRUE(device->isFamilyDeviceType(code));
    }
    // Codes that belong to no family, among them the 9 of a directory without a usable image, must
    // yield null.
    for (int code : {-6, 9, 0}) {
        std::unique_ptr<FWKDevice> device(w.getFamilyDevice(code));
        EXPECT_EQ(nullptr, device);
    }
}

}  // namespace
