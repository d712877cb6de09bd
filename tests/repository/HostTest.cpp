// The client's host OS detection and HAL policy files: what each host
// gets installed and removed, and the log lines of each detection; and the
// real platform's processes, whose answers the client's commands are read
// by.
#include "tests/repository/TelmoRig.h"
#include "repository/secureTelmo.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>

using telmotest::Rig;

namespace {

// Started as its own child with this variable set, the test program writes
// on its standard output without end and never reaches its tests: the one
// child a test starts for real, so that reading a bounded part of an
// endless output is shown on the real pipe.
const char c_EndlessWriter[] = "KESTRUN_TEST_ENDLESS_WRITER";
const bool g_endlessWriter = [] {
    if (!std::getenv(c_EndlessWriter))
        return false;
    static const std::string block(4096, 'w');
    for (;;)
        if (::write(STDOUT_FILENO, block.data(), block.size()) < 0)
            ::_exit(3); // the broken pipe did not end it
}();

// Every command sent on to the real runner under a path where no program
// is: a host on which none of the programs is installed, and nothing runs.
class NothingInstalledRunner : public platform::Processes {
public:
    int run(const std::vector<std::string>& argv, const platform::ProcessOptions& options) override
    {
        texts.push_back(argv.empty() ? "" : argv[0]);
        return m_real.run(absent(argv), options);
    }
    int runCapture(const std::vector<std::string>& argv, std::string& output, bool stderrToNull) override
    {
        texts.push_back(argv.empty() ? "" : argv[0]);
        return m_real.runCapture(absent(argv), output, stderrToNull);
    }
    std::vector<std::string> texts;

private:
    platform::RealProcesses m_real;
    static std::vector<std::string> absent(std::vector<std::string> argv)
    {
        if (!argv.empty())
            argv[0] = "/nonexistent-kestrun-test/" + argv[0];
        return argv;
    }
};

struct Host {
    const char* what;
    const char* file;
    const char* text;
};

// One host of each HAL policy kind.
TEST(UdevHal, PolicyInstalledAndRemovedPerHost)
{
    const char* rhel5Copy = "cp -rf 10-ignore-secupd.fdi /usr/share/hal/fdi/policy/20thirdparty";
    const char* rhel5Remove = "rm -rf /usr/share/hal/fdi/policy/20thirdparty/10-ignore-secupd.fdi";
    const char* stop = "killall -9 hald";
    const char* start = "/etc/init.d/haldaemon start";
    struct Case {
        Host host;
        std::vector<std::string> commands; // construction and teardown
        bool esx3Line;
    } cases[] = {
        {{"RHEL4", "/etc/redhat-release", "Red Hat Enterprise Linux AS release 4 (Nahant)"},
         {"cp -rf 10-ignore-secupd-rhel4.fdi /usr/share/hal/fdi/95userpolicy/", stop, start,
          "rm -rf /usr/share/hal/fdi/95userpolicy/10-ignore-secupd-rhel4.fdi", stop, start},
         false},
        {{"RHEL5", "/etc/redhat-release", "Red Hat Enterprise Linux Server release 5.4"},
         {rhel5Copy, stop, start, rhel5Remove, stop, start, "rm -f /dev/sectlmupd-SECUPD /dev/sectlmupd-TLM022"},
         false},
        {{"ESX4", "/etc/vmware-release", "VMware ESX 4.0"},
         {rhel5Copy, stop, start, rhel5Remove, stop, start, "rm -f /dev/sectlmupd-SECUPD /dev/sectlmupd-TLM022"},
         false},
        {{"SLES10", "/etc/SuSE-release", "SUSE Linux Enterprise Server 10 (i586)"},
         {rhel5Copy, stop, start, rhel5Remove, stop, start},
         false},
        {{"ESX3", "/etc/vmware-release", "VMware ESX Server 3"}, {}, true},
        {{"RHEL6", "/etc/redhat-release", "Red Hat Enterprise Linux Server release 6.0"}, {}, false},
        {{"SLES9", "/etc/SuSE-release", "SUSE LINUX Enterprise Server 9 (i586)"}, {}, false},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.libraryAsFirstName();
        std::remove(rig.host.root.path("/etc/redhat-release").c_str());
        rig.host.root.write(c.host.file, std::string(c.host.text) + "\n");
        rig.host.root.write("/dev/sectlmupd-TLM022", "");
        rig.host.root.write("/dev/sectlmupd-SECUPD", "");
        rig.host.root.write("/dev/sdb", "");
        {
            secureTelmo client(rig.host);
        }
        auto texts = rig.host.runner.texts();
        // The link list is expanded in directory order; compare it sorted.
        for (std::string& t : texts)
            if (t.compare(0, 6, "rm -f ") == 0) {
                std::vector<std::string> parts;
                size_t at = 6, next;
                while ((next = t.find(' ', at)) != std::string::npos) {
                    parts.push_back(t.substr(at, next - at));
                    at = next + 1;
                }
                parts.push_back(t.substr(at));
                std::sort(parts.begin(), parts.end());
                t = "rm -f";
                for (const std::string& p : parts)
                    t += " " + p;
            }
        EXPECT_EQ(c.commands, texts) << c.host.what;
        for (const auto& call : rig.host.runner.calls()) {
            EXPECT_TRUE(call.options.stdoutToNull) << call.text();
            EXPECT_TRUE(call.options.stderrToNull) << call.text();
        }
        EXPECT_EQ(c.esx3Line, rig.logHas("VMware ESX Server 3")) << c.host.what;
        EXPECT_TRUE(rig.logHas("Udev and Hal successfully Installed")) << c.host.what;
        EXPECT_TRUE(rig.logHas("Udev and Hal successfully Uninstalled")) << c.host.what;
    }
}

TEST(UdevHal, OnlyACommandThatCannotStartFails)
{
    struct Case {
        const char* command;
        const char* log;
        size_t run; // commands of the install run, the failing one last
    } cases[] = {{"cp", "copying fdi file failed", 1},
                 {"killall", "failed to stop the haldaemon", 2},
                 {"/etc/init.d/haldaemon", "failed to start the haldaemon", 3}};
    for (const Case& c : cases) {
        Rig rig;
        rig.libraryAsFirstName();
        rig.host.runner.script(c.command, -1);
        rig.host.runner.script("rm", 1); // a failing exit status is no failure
        secureTelmo client(rig.host);
        EXPECT_TRUE(rig.logHas(c.log)) << c.command;
        EXPECT_TRUE(rig.logHas("Udev and Hal Installation failed")) << c.command;
        EXPECT_TRUE(client.isReady());
        // Nothing after the step that could not start: no restart of the
        // daemon after a copy that could not start.
        ASSERT_EQ(c.run, rig.host.runner.calls().size()) << c.command;
        EXPECT_EQ(c.command, rig.host.runner.calls().back().argv[0]);
    }
}

// A daemon (or any of the HAL commands) that is not installed is no
// failure: both ends still succeed and the uninstall goes on to the links.
TEST(UdevHal, ProgramsThatAreNotInstalledStillSucceed)
{
    Rig rig;
    rig.libraryAsFirstName();
    rig.host.root.write("/dev/sectlmupd-TLM022", "");
    NothingInstalledRunner runner;
    {
        testing_support::ComposedPlatform host(rig.host);
        host.withProcesses(runner);
        secureTelmo client(host);
        EXPECT_TRUE(client.isReady());
    }
    EXPECT_EQ((std::vector<std::string>{"cp", "killall", "/etc/init.d/haldaemon", "rm", "killall",
                                        "/etc/init.d/haldaemon", "rm"}),
              runner.texts);
    EXPECT_TRUE(rig.logHas("Udev and Hal successfully Installed"));
    EXPECT_TRUE(rig.logHas("removing link \n"));
    EXPECT_TRUE(rig.logHas("Udev and Hal successfully Uninstalled"));
    EXPECT_FALSE(rig.logHas("failed"));
}

// What the real runner answers, on programs that are not there or cannot
// be executed (nothing runs) and on the test program itself.
TEST(RealProcesses, AnswersAsTheShellDidAndNotStartedOnlyWithoutAChild)
{
    testing_support::TempDir dir;
    dir.write("not-executable", "#!/bin/sh\n");
    ::chmod(dir.file("not-executable").c_str(), 0644);
    struct Case {
        std::vector<std::string> argv;
        int status;
    } cases[] = {
        {{"/nonexistent-kestrun-test/prog", "arg"}, platform::kNotFound},
        {{"kestrun-test-no-such-program"}, platform::kNotFound},
        {{dir.file("not-executable")}, platform::kCannotExecute},
        {{dir.path()}, platform::kCannotExecute},
    };
    platform::RealProcesses real;
    for (const Case& c : cases) {
        EXPECT_EQ(c.status, real.run(c.argv, platform::ProcessOptions())) << c.argv[0];
        std::string out = "left";
        EXPECT_EQ(c.status, real.runCapture(c.argv, out, true)) << c.argv[0];
        EXPECT_EQ("", out);
        EXPECT_EQ(c.status, real.runCaptureAtMost(c.argv, out, 16, true)) << c.argv[0];
    }

    // No descriptor left for a pipe: no child at all.
    struct rlimit saved;
    ASSERT_EQ(0, ::getrlimit(RLIMIT_NOFILE, &saved));
    struct rlimit none = saved;
    none.rlim_cur = 0;
    ASSERT_EQ(0, ::setrlimit(RLIMIT_NOFILE, &none));
    const int run = real.run({"/nonexistent-kestrun-test/prog"}, platform::ProcessOptions());
    std::string out;
    const int capture = real.runCapture({"/nonexistent-kestrun-test/prog"}, out, true);
    ASSERT_EQ(0, ::setrlimit(RLIMIT_NOFILE, &saved));
    EXPECT_EQ(platform::kNotStarted, run);
    EXPECT_EQ(platform::kNotStarted, capture);
}

TEST(RealProcesses, BoundedCaptureEndsAChildThatWritesWithoutEnd)
{
    // Even when this process ignores the broken pipe, the child does not.
    struct sigaction ignore = {}, saved = {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(0, ::sigaction(SIGPIPE, &ignore, &saved));
    ::setenv(c_EndlessWriter, "1", 1);
    std::string out;
    const int status = platform::RealProcesses().runCaptureAtMost({"/proc/self/exe"}, out, 1024, true);
    ::unsetenv(c_EndlessWriter);
    ::sigaction(SIGPIPE, &saved, nullptr);
    EXPECT_EQ(std::string(1024, 'w'), out);
    EXPECT_EQ(128 + SIGPIPE, status);
    EXPECT_FALSE(g_endlessWriter);
}

TEST(HostOS, DetectionLogsAndCodes)
{
    struct Case {
        std::vector<std::pair<const char*, const char*>> files;
        int type;
        const char* log;
        int code; // error code left after construction
    } cases[] = {
        {{{"/etc/vmware-release", "VMware Server 1"}, {"/etc/redhat-release", "Red Hat release 5"}},
         REDHAT5, "getLinuxOSVer: Unrecognized VMWare Found", 0},
        {{{"/etc/redhat-release", "Red Hat release 7"}, {"/etc/SuSE-release", "SUSE 10"}}, LINUX_OS_UNKNOWN,
         "getLinuxOSVer: Unrecognized Redhat Found", 0},
        {{{"/etc/SuSE-release", "SUSE Linux Enterprise Server 12"}}, LINUX_OS_UNKNOWN,
         "getLinuxOSVer: Unrecognized SLES Found", 0},
        {{{"/etc/redhat-release", "Corvanest Linux"}, {"/qrk-version", "x\nQRK_MAJOR_VERSION=2\n"}}, RZN_NEW,
         "getLinuxOSVer: NEW RZN(WQX) Found", 0},
        {{{"/VERSION", "QRK_MAJOR_VERSION=1"}}, RZN, "getLinuxOSVer: RZN(QRK) Found", 0},
        {{{"/VER_INFO", "WQX_MAJOR_VERSION=1"}}, RZN, "getLinuxOSVer: RZN(WQX) Found", 0},
        {{{"/etc/redhat-release", "XenServer release 5"}}, XENSERVER, "getLinuxOSVer Xenserver found", 0},
        {{}, LINUX_OS_UNKNOWN, "getLinuxOSVer: Unsupported OS", VRIM_UNSUPPORTEDOS},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.libraryAsFirstName();
        std::remove(rig.host.root.path("/etc/redhat-release").c_str());
        for (const auto& f : c.files)
            rig.host.root.write(f.first, std::string(f.second) + "\n");
        secureTelmo client(rig.host);
        EXPECT_EQ(c.type, client.osType()) << c.log;
        EXPECT_TRUE(rig.logHas(c.log)) << c.log << "\n" << rig.log();
        EXPECT_EQ(c.code, client.getVRIMError()) << c.log;
    }
}

TEST(HostOS, NotRootAndAlreadyKnown)
{
    {
        Rig rig;
        rig.libraryAsFirstName();
        rig.host.user.failWith(-1);
        secureTelmo client(rig.host);
        EXPECT_EQ(LINUX_OS_UNKNOWN, client.osType());
        EXPECT_TRUE(rig.logHas("getLinuxOSVer:user is not root"));
        EXPECT_EQ(0, client.getVRIMError());
    }
    {
        Rig rig;
        rig.libraryAsFirstName();
        secureTelmo client(rig.host);
        rig.host.root.write("/etc/redhat-release", "Red Hat release 6\n");
        EXPECT_TRUE(client.getLinuxOSVer());
        EXPECT_EQ(REDHAT5, client.osType());
        EXPECT_TRUE(rig.logHas("getLinuxOSVer OS Version previously set"));
    }
}

} // namespace
