// qbsetup's simulated host over a root of the test's: the kernel release
// and physical memory are files of the root, CMOS lives in its map file
// across runs, the systems-management driver is there only when its
// directory is and its BIOS answers, commands are emulated, libraries come
// from the root only, and what would change the machine is journalled.
#include "sim/qbhost/SimulatedHost.h"

#include "qbsetup/smbios/CmosRW.h"
#include "qbsetup/smbios/Memory.h"
#include "qbsetup/smbios/Smi.h"
#include "tests/qbsetup/framework/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using testing_support::TempDir;

// Names are relative to the root and must list a parent before its children, because mkdir makes a
// single level. A failed ASSERT leaves this helper but not the calling test, which then runs on
// without the directory.
void makeDirectories(const TempDir& root, const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        ASSERT_EQ(0, ::mkdir(root.path(name).c_str(), 0755)) << name;
}

// Without a release file in the root the host answers with a built-in release. With one, it gives
// the file's text without the trailing newline.
TEST(SimulatedHost, KernelReleaseFromTheRoot)
{
    TempDir root;
    std::string release;
    {
        qbsim::SimulatedHost host(root.path());
        ASSERT_TRUE(host.kernel().release(release));
        EXPECT_EQ("2.6.18-8.el5", release);
    }
    makeDirectories(root, {"proc", "proc/sys", "proc/sys/kernel"});
    root.write("proc/sys/kernel/osrelease", "5.14.0-70.13.1.el9_0.x86_64\n");
    qbsim::SimulatedHost host(root.path());
    ASSERT_TRUE(host.kernel().release(release));
    EXPECT_EQ("5.14.0-70.13.1.el9_0.x86_64", release);
}

// An absolute path gets the root put in front. One that already lies under the root comes back
// unchanged, so mapping it does not add the prefix twice, and a relative path is left alone.
TEST(SimulatedHost, PathsMapIntoTheRoot)
{
    TempDir root;
    qbsim::SimulatedHost host(root.path());
    EXPECT_EQ(root.path() + "/dev/mem", host.map("/dev/mem"));
    EXPECT_EQ(root.path("pkg/file"), host.map(root.path("pkg/file")));
    EXPECT_EQ("relative/file", host.map("relative/file"));
}

TEST(SimulatedHost, CommandsAreEmulatedAndJournalled)
{
    TempDir root;
    makeDirectories(root, {"pkg"});
    qbsim::SimulatedHost host(root.path());
    std::string output;
    int status = -1;
    ASSERT_TRUE(host.processes().run("/pkg", {"echo", "a", "b"}, &output, 100, status));
    EXPECT_EQ("a b\n", output);
    EXPECT_EQ(0, status);
    // A command the host does not emulate still counts as started: run returns true, and the
    // failure shows in the output and in a wait status, which needs WEXITSTATUS to give 1.
    ASSERT_TRUE(host.processes().run("/pkg", {"flash-tool", "-x"}, &output, 100, status));
    EXPECT_EQ("execvp: No such file or directory\n\n", output);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(1, WEXITSTATUS(status));
    // The limit of 4 cuts the output "long line" to its first four bytes without making the run
    // fail.
    ASSERT_TRUE(host.processes().run("/pkg", {"echo", "long line"}, &output, 4, status));
    EXPECT_EQ("long", output);
    // A working directory missing from the root is the case where run itself returns false. Its
    // journal line has "started":false and no status.
    EXPECT_FALSE(host.processes().run("/missing", {"echo"}, &output, 100, status));
    EXPECT_EQ(0, host.machine().reboot(0x1234567));
    host.machine().syncFileSystems();
    host.systemLog().openLog("qbsetup.bin", 1, 8);
    host.systemLog().send(5, "Package Release ID=pkg");
    EXPECT_EQ(0u, host.machine().effectiveUserId());
    // The journal holds the exit code rather than the raw wait status, and numbers in decimal:
    // 0x1234567 is 19088743. Opening the log and asking for the user id leave no line of their
    // own; the identity appears with the message sent.
    EXPECT_EQ("{\"argv\":[\"echo\",\"a\",\"b\"],\"status\":0}\n"
              "{\"argv\":[\"flash-tool\",\"-x\"],\"status\":1}\n"
              "{\"argv\":[\"echo\",\"long line\"],\"status\":0}\n"
              "{\"argv\":[\"echo\"],\"directory\":\"/missing\",\"started\":false}\n"
              "{\"reboot\":19088743}\n"
              "{\"sync\":true}\n"
              "{\"syslog\":{\"identity\":\"qbsetup.bin\",\"priority\":5,\"text\":\"Package Release ID=pkg\"}}\n",
              root.read("qbsim-host.journal"));
}

TEST(SimulatedHost, PhysicalMemoryIsTheRootsImage)
{
    TempDir root;
    makeDirectories(root, {"dev"});
    // The image is 0x20000 bytes long, so 0x1FFFF is the last readable address and 0x20000 must
    // throw.
    std::string image(0x20000, '\0');
    image[0x1FFFF] = '\x5A';
    image[0x10000] = '\x33';
    root.write("dev/mem", image);
    qbsim::SimulatedHost host(root.path());
    memory::MemoryOsSpecific mem(host.physicalMemory(), "/dev/mem");
    EXPECT_EQ(0x5A, mem.readByte(0x1FFFF));
    EXPECT_EQ(0x33, mem.readByte(0x10000));
    EXPECT_THROW(mem.readByte(0x20000), memory::AccessError);
    EXPECT_THROW(memory::MemoryOsSpecific(host.physicalMemory(), "/dev/other"), memory::AccessError);
    // Three reads through one reader leave a single line, while the device that could not be
    // opened is journalled too.
    EXPECT_EQ("{\"memory\":\"/dev/mem\"}\n{\"memory\":\"/dev/other\"}\n", root.read("qbsim-host.journal"));
}

TEST(SimulatedHost, CmosLivesInTheRootsMapFileAcrossRuns)
{
    TempDir root;
    makeDirectories(root, {"sim"});
    {
        qbsim::SimulatedHost host(root.path());
        cmos::CmosRWIo io(host.ioPorts());
        // Nothing has been written yet and the map file does not exist, so the byte reads as zero
        // instead of failing.
        EXPECT_EQ(0x00, io.readByte(0x72, 0x73, 0x10));
        io.writeByte(0x70, 0x71, 0x0E, 0x5A);
        io.writeByte(0x72, 0x73, 0x10, 0xC3);
    }
    const std::string map = root.read("sim/cmos");
    // A byte lies at index port * 256 + offset, so a file that holds bank 0x72 to its end has 0x73
    // * 256 = 29440 bytes. Offset 0x0E of bank 0x70 is at 28686.
    ASSERT_EQ(0x73u * 256, map.size());
    EXPECT_EQ('\x5A', map[0x70 * 256 + 0x0E]);
    qbsim::SimulatedHost next(root.path());
    cmos::CmosRWIo io(next.ioPorts());
    EXPECT_EQ(0x5A, io.readByte(0x70, 0x71, 0x0E));
    EXPECT_EQ(0xC3, io.readByte(0x72, 0x73, 0x10));
    // Reads are not journalled, and the second host keeps the lines the first one wrote.
    EXPECT_EQ("{\"cmos\":{\"index\":112,\"offset\":14,\"value\":90}}\n"
              "{\"cmos\":{\"index\":114,\"offset\":16,\"value\":195}}\n",
              root.read("qbsim-host.journal"));
}

TEST(SimulatedHost, TheDriverIsThereWhenItsDirectoryIs)
{
    TempDir root;
    {
        qbsim::SimulatedHost host(root.path());
        EXPECT_EQ(nullptr, host.smiDriver().openFile("smi_data", "r+b"));
    }
    makeDirectories(root, {"sys", "sys/devices", "sys/devices/platform", "sys/devices/platform/vyrtek"});
    qbsim::SimulatedHost host(root.path());
    smi::SmiFactoryImpl factory(host);
    std::unique_ptr<smi::ISmi> call(factory.createSmi(1));
    smi::IVarnCallingInterfaceSmi& ci = dynamic_cast<smi::IVarnCallingInterfaceSmi&>(*call);
    ci.setClass(4);
    ci.setSelect(2);
    ci.execute();
    EXPECT_EQ(0u, ci.getRes(0));
    EXPECT_EQ(0x000C0FFEu, ci.getRes(1));
    // The attempt to open the driver before its directory existed has left no line.
    EXPECT_EQ("{\"smi\":{\"class\":4,\"select\":2}}\n", root.read("qbsim-host.journal"));
}

TEST(SimulatedHost, LibrariesComeFromTheRootOnly)
{
    TempDir root;
    qbsim::SimulatedHost host(root.path());
    // The real loader would find this name on the system's search path; here neither the bare name
    // nor the absolute path may reach the machine's own library.
    EXPECT_EQ(nullptr, host.libraries().load("libc.so.6"));
    EXPECT_EQ(nullptr, host.libraries().load("/lib/libc.so.6"));
    EXPECT_EQ("{\"found\":false,\"load\":\"libc.so.6\"}\n{\"found\":false,\"load\":\"/lib/libc.so.6\"}\n",
              root.read("qbsim-host.journal"));
}

}  // namespace
