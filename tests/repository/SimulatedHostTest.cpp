// The simulated host: commands emulated inside its root, journalled as
// argument vectors, unknown commands answered 127, scripted faults.
#include "tests/support/FakePlatform.h"
#include "sim/host/SimulatedHost.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::TempDir;

namespace {

// Reads the host's journal from the root, one JSON object per line, in the order written. With no
// journal file the stream never opens, so the result is empty. A line that isn't valid JSON makes
// the parse throw, which fails the calling test.
std::vector<json> journal(const TempDir& root)
{
    std::vector<json> lines;
    std::ifstream in(root.file("sim-host.journal"));
    std::string line;
    while (std::getline(in, line))
        lines.push_back(json::parse(line));
    return lines;
}

TEST(SimulatedHost, FileCommandsWorkInsideTheRoot)
{
    TempDir root;
    testing_support::ScopedChdir cwd(root.path());
    simhost::SimulatedHost host(root.path());
    platform::ProcessOptions quiet;
    EXPECT_EQ(0, host.run({"mkdir", "-p", "/tmp/TLM022"}, quiet));
    EXPECT_TRUE(root.exists("tmp/TLM022"));
    // An ordinary file stands in for the device node. Reading its text back through the link shows
    // that the absolute link target was resolved under the root, not against the machine's own
    // /dev.
    root.write("dev/sdb1", "node");
    EXPECT_EQ(0, host.run({"ln", "-sf", "/dev/sdb1", "/dev/sectlmupd-TLM022"}, quiet));
    EXPECT_EQ("node", root.read("dev/sectlmupd-TLM022"));
    root.write("policy.fdi", "p");
    // Writing a placeholder makes the target directory exist beforehand, so the copy lands inside
    // it under its own name.
    root.write("usr/share/hal/fdi/policy/20thirdparty/.keep", "");
    EXPECT_EQ(0, host.run({"cp", "-rf", "policy.fdi", "/usr/share/hal/fdi/policy/20thirdparty"}, quiet));
    EXPECT_EQ("p", root.read("usr/share/hal/fdi/policy/20thirdparty/policy.fdi"));
    EXPECT_EQ(0, host.run({"rm", "-rf", "/tmp/TLM022"}, quiet));
    EXPECT_FALSE(root.exists("tmp/TLM022"));
    // A missing file is an error for plain rm, but -f turns the same case into success.
    EXPECT_EQ(1, host.run({"rm", "/tmp/absent"}, quiet));
    EXPECT_EQ(0, host.run({"rm", "-f", "/tmp/absent"}, quiet));
    EXPECT_EQ(0, host.run({"mknod", "/dev/sdc1", "b", "8", "33"}, quiet));
    // The emulated node is a text file holding type, major and minor. A second mknod on the same
    // path fails because the first one left that file behind.
    EXPECT_EQ("b 8 33\n", root.read("dev/sdc1"));
    EXPECT_EQ(1, host.run({"mknod", "/dev/sdc1", "b", "8", "33"}, quiet));
    std::string out;
    EXPECT_EQ(0, host.runCapture({"uname", "-r"}, out, true));
    EXPECT_EQ("2.6.18-8.el5\n", out);
    // The drop box's tools by their paths; a package file named by its
    // real path is the file under the root, not mapped once more.
    EXPECT_EQ(0, host.run({"/bin/mkdir", "-p", "/tmp/SECUPD/7/current"}, quiet));
    EXPECT_EQ(0, host.run({"/bin/cp", root.file("policy.fdi"), "/tmp/SECUPD/7/current/fw.bin"}, quiet));
    EXPECT_EQ("p", root.read("tmp/SECUPD/7/current/fw.bin"));
    EXPECT_EQ(0, host.run({"/bin/cp", "policy.fdi", "/tmp/SECUPD/"}, quiet));
    EXPECT_EQ("p", root.read("tmp/SECUPD/policy.fdi"));
    EXPECT_EQ(1, host.run({"/bin/cp", "absent.bin", "/tmp/SECUPD/"}, quiet));

    const std::vector<json> lines = journal(root);
    ASSERT_FALSE(lines.empty());
    // The journal keeps the arguments as the caller gave them: the path is still /tmp/TLM022,
    // without the root in front.
    EXPECT_EQ(json({"mkdir", "-p", "/tmp/TLM022"}), lines.front()["argv"]);
    EXPECT_EQ(0, lines.front()["status"]);
}

TEST(SimulatedHost, UnknownAndMissingProgramsAnswerAsTheShellDid)
{
    TempDir root;
    testing_support::ScopedChdir cwd(root.path());
    simhost::SimulatedHost host(root.path());
    EXPECT_EQ(127, host.run({"reboot"}, platform::ProcessOptions()));
    // No shell is emulated, so the command string is never interpreted and the touch inside it has
    // no effect.
    EXPECT_EQ(127, host.run({"sh", "-c", "touch /tmp/x"}, platform::ProcessOptions()));
    EXPECT_FALSE(root.exists("tmp/x"));
    // A program that is not there started nothing but is no failure to
    // start: the shell answered 127 for it.
    EXPECT_EQ(127, host.run({"./doRPM.sh"}, platform::ProcessOptions()));
    EXPECT_EQ(127, host.run({"/usr/bin/absent-tool"}, platform::ProcessOptions()));
    EXPECT_EQ(127, host.run({root.path() + "/./fwkmarlowinstall.sh", "install"}, platform::ProcessOptions()));
    std::string out;
    EXPECT_EQ(127, host.runCapture({root.path() + "/getSystemId"}, out, true));
    EXPECT_EQ("", out);
    // Commands answered 127 are journalled too, and runCapture counts like run: five runs and one
    // capture make six.
    EXPECT_EQ(6u, journal(root).size());
}

TEST(SimulatedHost, ScriptedFaultsFromTheRootsFaultFile)
{
    TempDir root;
    // The first fault is limited to two uses. The second matches on the leading words of the
    // command, so "killall -9 hald" meets it and "killall hald" does not.
    root.write("sim-host-faults.json",
               R"([{"command": "mount", "times": 2, "status": 32}, {"command": "killall -9", "cannotStart": true}])");
    testing_support::ScopedChdir cwd(root.path());
    simhost::SimulatedHost host(root.path());
    const std::vector<std::string> mount = {"mount", "-t", "vfat", "-oshortname=mixed,ro", "/dev/x", "/tmp/x"};
    EXPECT_EQ(32, host.run(mount, platform::ProcessOptions()));
    EXPECT_EQ(32, host.run(mount, platform::ProcessOptions()));
    // The third try reaches the emulation: no such device.
    EXPECT_EQ(32, host.run(mount, platform::ProcessOptions()));
    EXPECT_EQ(-1, host.run({"killall", "-9", "hald"}, platform::ProcessOptions()));
    EXPECT_EQ(0, host.run({"killall", "hald"}, platform::ProcessOptions()));
    const std::vector<json> lines = journal(root);
    // Three mounts and two killalls; the one that could not start is journalled as well.
    ASSERT_EQ(5u, lines.size());
    // All three mounts return 32, so the status can't tell a scripted fault from the emulation's
    // own answer. Only the fault mark can: entry 0 has it, entry 2 does not.
    EXPECT_TRUE(lines[0].value("fault", false));
    EXPECT_FALSE(lines[2].value("fault", false));
}

TEST(SimulatedHost, MountShowsTheNodesContentAndUmountHidesIt)
{
    TempDir root;
    testing_support::ScopedChdir cwd(root.path());
    simhost::SimulatedHost host(root.path());
    root.write("dev/sdb1", "");
    root.write("sim/media/sdb1/current/fw.rom", "image");
    // Writing and then removing a file leaves an empty directory behind to serve as the mount
    // point.
    root.write("tmp/TLM022/.keep", "");
    std::remove(root.file("tmp/TLM022/.keep").c_str());
    platform::ProcessOptions quiet;
    ASSERT_EQ(0, host.run({"ln", "-sf", "/dev/sdb1", "/dev/sectlmupd-TLM022"}, quiet));
    ASSERT_EQ(0, host.run({"mount", "-t", "vfat", "-oshortname=mixed,ro", "/dev/sectlmupd-TLM022", "/tmp/TLM022"},
                          quiet));
    EXPECT_EQ("image", root.read("tmp/TLM022/current/fw.rom"));
    // The mount was asked for through the link, yet the table names the node it points to, and the
    // options appear without their -o prefix.
    EXPECT_NE(std::string::npos, root.read("proc/mounts").find("/dev/sdb1 /tmp/TLM022 vfat shortname=mixed,ro"));
    EXPECT_EQ(0, host.run({"umount", "/tmp/TLM022"}, quiet));
    EXPECT_FALSE(root.exists("tmp/TLM022/current"));
    // Unmounting must clear the mount point only; the medium's own files stay for a later mount.
    EXPECT_TRUE(root.exists("sim/media/sdb1/current/fw.rom"));
    // Nothing is mounted there any more, so a repeated umount fails with 32.
    EXPECT_EQ(32, host.run({"umount", "/tmp/TLM022"}, quiet));
}

TEST(SimulatedHost, InstallScriptPlacesTheKeptLibrary)
{
    TempDir root;
    testing_support::ScopedChdir cwd(root.path());
    simhost::SimulatedHost host(root.path());
    root.write("fwkmarlowinstall.sh", "");
    const std::string script = root.path() + "/./fwkmarlowinstall.sh";
    // The script exists, so the answer is no longer 127; the install fails with 1 because there is
    // no kept library to place yet. The script file is empty, so the effects checked below come
    // from the emulation.
    EXPECT_EQ(1, host.run({script, "install"}, platform::ProcessOptions()));
    root.write("sim/wxipm/libwxipm.so.5", "lib");
    EXPECT_EQ(0, host.run({script, "install"}, platform::ProcessOptions()));
    EXPECT_EQ("lib", root.read("opt/varn/fwk/lib/libwxipm.so.5"));
    EXPECT_EQ(0, host.run({script, "uninstall"}, platform::ProcessOptions()));
    EXPECT_FALSE(root.exists("opt/varn/fwk/lib/libwxipm.so.5"));
    // Bare library names are looked for in the root only, and so are the
    // system's absolute paths.
    EXPECT_EQ(nullptr, host.libraries().open("libc.so.6"));
    EXPECT_EQ(nullptr, host.libraries().open("/lib/i386-linux-gnu/libc.so.6"));
}

TEST(SimulatedHost, SleepsAreCountedNeverSlept)
{
    TempDir root;
    simhost::SimulatedHost host(root.path());
    host.sleepSeconds(60);
    host.sleepSeconds(10);
    EXPECT_EQ(70u, host.slept());
    // Each sleep is a separate journal entry holding just its seconds, so the first shows 60 and
    // not the total of 70.
    EXPECT_EQ(json({{"sleep", 60}}), journal(root)[0]);
}

} // namespace
