/*
 * Tests the talker that loads up to three storage libraries on demand and passes commands to them.
 * Each test sets up a package directory with simulated libraries and a fake host, sends commands
 * through a talker, and reads back the journal the libraries wrote. A library is loaded and
 * initialised by its first command, and destroying the talker sends the exit commands, unloads the
 * libraries and tidies up the support package. Tests of that last step therefore put the talker in
 * an inner scope and look at the journal afterwards.
 */
#include "kestrun/Common/FWKStoreLibTalker.h"

#include "tests/support/FakePlatform.h"
#include "kestrun/Platform/HostOSDetection.h"
#include "tests/support/SimPackage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace testing_support;
using nlohmann::json;

namespace {

const char* const LIB0 = "libstorelib.so";
const char* const LIB1 = "libstorelibir.so";
const char* const LIB2 = "libstorelibir-2.so";

// One controller per library, tagged as the enumeration tags them, each
// with a drive (id 8) and an enclosure (id 20).
json smallServer()
{
    json drive = {{"id", 8}, {"scsiDevType", 0}, {"interface", "SAS"},
                  {"inquiry", {{"vendor", "VELDRA"}, {"product", "VLD300SA657"}, {"revision", "0006"}}}};
    json enclosure = {{"id", 20}, {"scsiDevType", 0x0D},
                      {"inquiry", {{"vendor", "QORVA"}, {"product", "ZT4866"}, {"revision", "A00"}}},
                      {"diag", {{"4", {{"status", 7}, {"emm0", "A04"}, {"emm1", "A05"}}}}}};
    // The top byte of each controller id matches the library that holds it, since the talker
    // routes by that byte.
    return {{"libraries",
             {{LIB0, {{"controllers", {{{"id", 0}, {"devices", {drive, enclosure}}}}}}},
              {LIB1, {{"controllers", {{{"id", "0x01000000"}, {"devices", {drive, enclosure}}}}}}},
              {LIB2, {{"controllers", {{{"id", "0x02000000"}, {"devices", {drive, enclosure}}}}}}}}}};
}

// A package directory with the stand-ins, the working directory set to it,
// a fake host (the support script exists and leaves the marker, so the
// package counts as already installed unless a test scripts otherwise).
struct TalkerRig {
    // Members are built in this order, and cwd needs the directory that package creates, so
    // package must stay ahead of it. On destruction cwd goes first.
    FakePlatform host;
    SimPackage package;
    ScopedChdir cwd{package.dir()};

    explicit TalkerRig(const std::string& subdir = "") : package(subdir)
    {
        package.describe(smallServer());
        package.tempDir().write("doRPM.sh", "#!/bin/sh\n");
        // Running the script creates rpm_rc through this effect. Tests that replace the script
        // with a bare status leave the marker out.
        RecordingRunner::Script script;
        const std::string marker = package.tempDir().file("rpm_rc");
        script.effect = [marker](const std::vector<std::string>&) { std::ofstream(marker) << "1"; };
        host.runner.script("./doRPM.sh", script);
    }
    std::vector<SimCall> commands() const { return commandsOf(package.journal()); }
    std::vector<std::string> runs() const { return host.runner.texts(); }
};

// Sends the simplest routed command, type 0 command 3, so that a test can trigger loading with
// nothing but a controller id.
U32 controllerList(FWKStoreLibTalker& talker, U32 ctrlId)
{
    SL_CTRL_LIST_T list;
    std::memset(&list, 0, sizeof list);
    return talker.doProcessLibCommand(0, 3, ctrlId, 0, &list, sizeof list, 255);
}

TEST(FWKStoreLibTalker, RoutesByTopByteAndMasksTheTopNibble)
{
    // Top bytes 1 and 2 pick the second and third library, and the other values here fall to the
    // first. 0xFF000005 loses its top four bits and arrives as 0x0F000005, still with the first
    // library.
    struct Case { U32 ctrlId; const char* library; U32 received; } cases[] = {
        {0x00000005, LIB0, 0x00000005}, {0x01000005, LIB1, 0x01000005}, {0x02000005, LIB2, 0x02000005},
        {0x03000005, LIB0, 0x03000005}, {0xFF000005, LIB0, 0x0F000005},
    };
    TalkerRig rig;
    FWKStoreLibTalker talker(rig.host);
    for (const Case& c : cases) {
        rig.package.clearJournal();
        SL_LIB_CMD_PARAM_T lcp;
        std::memset(&lcp, 0, sizeof lcp);
        SL_CTRL_LIST_T list;
        lcp.cmdType = 0;
        lcp.cmd = 3;
        lcp.ctrlId = c.ctrlId;
        lcp.dataSize = sizeof list;
        lcp.pData = &list;
        EXPECT_EQ(0u, talker.ProcessLibCommand(&lcp)) << std::hex << c.ctrlId;
        // The mask is applied to the caller's own record, so the changed id is visible here after
        // the call.
        EXPECT_EQ(c.received, lcp.ctrlId);
        std::vector<SimCall> calls = rig.commands();
        ASSERT_FALSE(calls.empty());
        // The last entry is the command itself; the first one to reach a library is preceded by
        // its initialisation.
        EXPECT_EQ(c.library, calls.back().library) << std::hex << c.ctrlId;
        EXPECT_TRUE(calls.back().is(0, 3));
        EXPECT_EQ(c.received, calls.back().ctrlId);
    }
}

TEST(FWKStoreLibTalker, InitialisesEachLibraryOnceBeforeItsFirstCommand)
{
    TalkerRig rig;
    FWKStoreLibTalker talker(rig.host);
    EXPECT_EQ(0u, controllerList(talker, 0x01000000));
    EXPECT_EQ(0u, controllerList(talker, 0x01000000));
    EXPECT_EQ(0u, controllerList(talker, 0));
    std::vector<SimCall> calls = rig.commands();
    // The first library used gets an initialisation and two commands, the second an initialisation
    // and one command.
    ASSERT_EQ(5u, calls.size());
    EXPECT_EQ(LIB1, calls[0].library);
    EXPECT_TRUE(calls[0].is(0, 0));
    // Initialisation goes out with controller id 0, although the command that caused it named
    // 0x01000000.
    EXPECT_EQ(0u, calls[0].ctrlId);
    EXPECT_EQ(68u, calls[0].dataSize);
    EXPECT_TRUE(calls[1].is(0, 3));
    EXPECT_TRUE(calls[2].is(0, 3));
    EXPECT_EQ(LIB0, calls[3].library);
    EXPECT_TRUE(calls[3].is(0, 0));
    EXPECT_TRUE(calls[4].is(0, 3));
}

TEST(FWKStoreLibTalker, MissingFileOrEntryGives8002AndIsRetriedByTheNextCommand)
{
    TalkerRig rig;
    rig.package.removeLibrary(LIB0);
    // This library can be opened but lacks the entry point, and must give the same code as a
    // missing file.
    rig.package.replaceWithEntrylessLibrary(LIB2);
    {
        FWKStoreLibTalker talker(rig.host);
        EXPECT_EQ(0x8002u, controllerList(talker, 0));
        EXPECT_EQ(0x8002u, controllerList(talker, 0x02000000));
        EXPECT_TRUE(rig.commands().empty());
        // The missing file appears: the next command loads and initialises it.
        std::filesystem::copy_file(std::string(SIM_LIBRARY_DIR) + "/" + LIB0, rig.package.tempDir().file(LIB0));
        EXPECT_EQ(0u, controllerList(talker, 0));
        // The failed load is tried again here too, and fails again because the entry is still
        // absent.
        EXPECT_EQ(0x8002u, controllerList(talker, 0x02000000));
        std::vector<SimCall> calls = rig.commands();
        ASSERT_EQ(2u, calls.size());
        EXPECT_TRUE(calls[0].is(0, 0));
        EXPECT_TRUE(calls[1].is(0, 3));
        rig.package.clearJournal();
    }
    // Only the library that has an entry gets the exit command.
    std::vector<SimCall> calls = rig.commands();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(LIB0, calls[0].library);
    EXPECT_TRUE(calls[0].is(0, 9));
}

TEST(FWKStoreLibTalker, FailedInitialisationIsReturnedAndNotRepeated)
{
    TalkerRig rig;
    json d = smallServer();
    // Only the first initialisation fails, so a repeated one would succeed and show up as an extra
    // call.
    d["faults"] = {{{"library", LIB1}, {"cmdType", 0}, {"cmd", 0}, {"result", "0x8005"}, {"failFirst", 1}}};
    rig.package.describe(d);
    {
        FWKStoreLibTalker talker(rig.host);
        EXPECT_EQ(0x8005u, controllerList(talker, 0x01000000));
        EXPECT_EQ(0u, controllerList(talker, 0x01000000));
        std::vector<SimCall> calls = rig.commands();
        // The command behind the failed initialisation is never sent. The second request goes
        // straight through, without another initialisation.
        ASSERT_EQ(2u, calls.size());
        EXPECT_TRUE(calls[0].is(0, 0));
        EXPECT_EQ(0x8005u, calls[0].result);
        EXPECT_TRUE(calls[1].is(0, 3));
        rig.package.clearJournal();
    }
    std::vector<SimCall> calls = rig.commands();
    // A library whose initialisation failed still counts as loaded and gets the exit command.
    ASSERT_EQ(1u, calls.size());
    EXPECT_TRUE(calls[0].is(0, 9));
}

TEST(FWKStoreLibTalker, ExitSendsExitCommandsThenUnloadsInLibraryOrder)
{
    TalkerRig rig;
    {
        FWKStoreLibTalker talker(rig.host);
        // The loading order 2, 0, 1 differs from the expected exit order, which shows that the
        // exit follows the library index.
        controllerList(talker, 0x02000000);
        controllerList(talker, 0);
        controllerList(talker, 0x01000000);
        rig.package.clearJournal();
    }
    std::vector<SimCall> j = rig.package.journal();
    ASSERT_EQ(6u, j.size());
    const char* order[] = {LIB0, LIB1, LIB2};
    // All three exit commands come before the first unload, so entry i pairs with entry 3 + i.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(order[i], j[i].library);
        EXPECT_TRUE(j[i].is(0, 9));
        EXPECT_EQ(0u, j[i].ctrlId);
        EXPECT_EQ(0u, j[i].dataSize);
        EXPECT_EQ(order[i], j[3 + i].library);
        EXPECT_EQ("unload", j[3 + i].event);
    }
}

TEST(FWKStoreLibTalker, SupportPackageMarkerDecidesRemovalAtExit)
{
    // The marker decides between these two: if it is there after the script has run, the package
    // was present before and stays; if not, the exit erases the package.
    const std::string rmMarker = "rm rpm_rc", rpmErase = "rpm -e plinthos-storelib-sysfs.i386";
    {
        // Marker after every run: the script runs before each of the three
        // loads, and the exit deletes the marker.
        TalkerRig rig;
        {
            FWKStoreLibTalker talker(rig.host);
            controllerList(talker, 0);
            controllerList(talker, 0x01000000);
            controllerList(talker, 0x02000000);
        }
        EXPECT_EQ((std::vector<std::string>{"./doRPM.sh", "./doRPM.sh", "./doRPM.sh", rmMarker}), rig.runs());
        for (const RecordingRunner::Call& c : rig.host.runner.calls()) {
            EXPECT_TRUE(c.options.stdoutToNull);
            EXPECT_TRUE(c.options.stderrToNull);
        }
    }
    {
        // No marker after the first run: this run installed the package.
        TalkerRig rig;
        // The script succeeds but creates no marker. After that the second load does not run it
        // again.
        rig.host.runner.script("./doRPM.sh", 0);
        {
            FWKStoreLibTalker talker(rig.host);
            controllerList(talker, 0);
            controllerList(talker, 0x01000000);
        }
        EXPECT_EQ((std::vector<std::string>{"./doRPM.sh", rpmErase}), rig.runs());
    }
    {
        // No library ever loaded.
        TalkerRig rig;
        { FWKStoreLibTalker talker(rig.host); }
        EXPECT_EQ(std::vector<std::string>{rmMarker}, rig.runs());
        EXPECT_TRUE(rig.package.journal().empty());
    }
}

TEST(FWKStoreLibTalker, ScriptThatIsMissingOrCannotStartInstallsNothing)
{
    {
        TalkerRig rig;
        std::filesystem::remove(rig.package.tempDir().file("doRPM.sh"));
        {
            FWKStoreLibTalker talker(rig.host);
            // A missing script does not stop the library from loading.
            EXPECT_EQ(0u, controllerList(talker, 0));
        }
        EXPECT_EQ(std::vector<std::string>{"rm rpm_rc"}, rig.runs());
    }
    // Nothing started, or a script that is there but could not be executed
    // (as the shell reported it: 126, or 127 for a missing interpreter).
    for (const int status : {platform::kNotStarted, platform::kCannotExecute, platform::kNotFound}) {
        // A script that did not run says nothing about the package, so each load tries again and
        // the exit only removes the marker.
        TalkerRig rig;
        rig.host.runner.script("./doRPM.sh", status);
        {
            FWKStoreLibTalker talker(rig.host);
            controllerList(talker, 0);
            controllerList(talker, 0x01000000);
        }
        EXPECT_EQ((std::vector<std::string>{"./doRPM.sh", "./doRPM.sh", "rm rpm_rc"}), rig.runs()) << status;
    }
}

TEST(FWKStoreLibTalker, Esx4HostLoadsFromEsxDirectory)
{
    TalkerRig rig("ESX");
    rig.host.root.write("/etc/vmware-release", "VMware ESX 4.0 (Kandinsky)\n");
    if (hostos::classifyReleaseFiles(rig.host.root).code != ESX4)
        GTEST_SKIP() << "release-file classifier not available yet";
    FWKStoreLibTalker talker(rig.host);
    EXPECT_EQ(ESX4, talker.getLinuxOSType());
    // The libraries lie in the ESX subdirectory, so success means that the talker looked there.
    EXPECT_EQ(0u, controllerList(talker, 0x01000000));
}

TEST(FWKStoreLibTalker, OtherHostsLoadFromWorkingDirectory)
{
    TalkerRig rig("ESX");
    // The failing lookup of user 0 makes the host type -1, so the ESX directory is not searched
    // and the load fails with 0x8002.
    rig.host.user.failWith(-1);
    FWKStoreLibTalker talker(rig.host);
    EXPECT_EQ(-1, talker.getLinuxOSType());
    EXPECT_EQ(std::vector<uid_t>{0}, rig.host.user.calls());
    EXPECT_EQ(0x8002u, controllerList(talker, 0x01000000));
}

TEST(FWKStoreLibTalker, ArgumentFormsFillTheRecord)
{
    TalkerRig rig;
    FWKStoreLibTalker talker(rig.host);
    U8 image[16] = {};
    // A last argument of 255 arrives as 0 in the record's byte, while 3 is passed on for command
    // {1,3}. For {1,0} the 7 is dropped and 0 is sent.
    talker.doProcessLibCommand(1, 3, 0x01000000, 0, image, sizeof image, 255);
    talker.doProcessLibCommand(1, 3, 0x01000000, 0, image, sizeof image, 3);
    talker.ProcessLibCommand(1, 0, 0x01000000, nullptr, image, sizeof image, 7);  // not {1,3}
    U8 info[512] = {};
    EXPECT_EQ(0u, talker.doProcessLibCommand(2, 0, 0x01000000, 8, info, sizeof info, 255));
    std::vector<SimCall> calls = rig.commands();
    ASSERT_EQ(5u, calls.size());
    EXPECT_EQ(0u, calls[1].byte16);
    EXPECT_EQ(3u, calls[2].byte16);
    EXPECT_EQ(16u, calls[2].dataSize);
    EXPECT_EQ(0u, calls[3].byte16);
    EXPECT_TRUE(calls[4].is(2, 0));
    EXPECT_EQ(8u, calls[4].deviceId);
    EXPECT_EQ(0x01000000u, calls[4].ctrlId);
    EXPECT_EQ(0, std::memcmp(info + 20, "VLD300SA657", 11));
}

// Header bytes of a pass-through record as the library received it.
struct Header {
    // Keeps only a reference, so the recorded call must outlive this view.
    explicit Header(const std::vector<uint8_t>& h) : b(h) {}
    // Low byte first: the shift binds tighter than the |, so bytes 0x2C 0x01 read as 0x12C. No
    // bounds are checked; the record must hold the full 64 bytes.
    unsigned u16(size_t o) const { return b[o] | b[o + 1] << 8; }
    unsigned u32(size_t o) const { return u16(o) | u16(o + 2) << 16; }
    const std::vector<uint8_t>& b;
};

TEST(FWKStoreLibTalker, PassThroughRecordLayout)
{
    TalkerRig rig;
    json d = smallServer();
    d["faults"] = {{{"opcode", "0xC1"}, {"scsiStatus", 2}, {"sense", "7000050000000000"}}};
    rig.package.describe(d);
    FWKStoreLibTalker talker(rig.host);

    // Read: INQUIRY into a 48-byte buffer.
    U8 cdb[6] = {0x12, 0x00, 0x00, 0x00, 0x30, 0x00};
    U8 buf[48];
    std::memset(buf, 0xAA, sizeof buf);
    // The last argument gives the direction: 2 reads into the buffer, 1 writes from it and 0 moves
    // no data.
    EXPECT_EQ(0u, talker.SCSIPassThrough(0x01000000, 8, cdb, 6, buf, sizeof buf, 2));
    EXPECT_EQ(0, std::memcmp(buf + 8, "VELDRA  ", 8));
    // Write: the caller's bytes travel in the record; status and sense return.
    U8 wcdb[10] = {0xC1, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    U8 out[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // SCSI status 2 comes back as the result, with or without a sense buffer; the longer form also
    // hands over the sense bytes.
    EXPECT_EQ(2u, talker.SCSIPassThrough(0x01000000, 8, wcdb, 10, out, sizeof out, 1));
    U8 sense[32];
    EXPECT_EQ(2u, talker.SCSIPassThrough(0x01000000, 8, wcdb, 10, out, sizeof out, sense, 1));
    EXPECT_EQ(0x70, sense[0]);
    EXPECT_EQ(0x05, sense[2]);
    // No data.
    U8 tur[6] = {};
    talker.SCSIPassThrough(0x01000000, 8, tur, 6, nullptr, 0, 0);
    // A CDB longer than the record's field is refused before anything is sent.
    U8 longCdb[17] = {0x85};
    // The field holds 16 bytes. The refusal gives 3 and adds nothing to the journal, so the count
    // below stays at five.
    EXPECT_EQ(3u, talker.SCSIPassThrough(0x01000000, 8, longCdb, 17, buf, sizeof buf, 2));

    std::vector<SimCall> calls = rig.commands();
    ASSERT_EQ(5u, calls.size());  // init + four pass-throughs
    const SimCall& read = calls[1];
    EXPECT_TRUE(read.is(6, 0));
    EXPECT_EQ(8u, read.deviceId);
    // The record is 65 bytes without data, one more than its 64 header bytes, and the data length
    // is added on top: 48 + 65 = 113.
    EXPECT_EQ(48u + 65u, read.dataSize);
    ASSERT_EQ(64u, read.header.size());
    Header h(read.header);
    EXPECT_EQ(8u, h.u16(0));
    EXPECT_EQ(1u, h.b[2]);
    EXPECT_EQ(0u, h.b[3]);
    EXPECT_EQ(2u, h.b[4]);
    EXPECT_EQ(0u, h.b[5] | h.b[6] | h.b[7]);
    EXPECT_EQ(30u, h.u16(8));
    EXPECT_EQ(0u, h.b[10]);
    EXPECT_EQ(6u, h.b[11]);
    EXPECT_EQ(std::vector<uint8_t>(cdb, cdb + 6), std::vector<uint8_t>(h.b.begin() + 12, h.b.begin() + 18));
    // The unused rest of the CDB field and everything up to the length must be zero, so nothing
    // from an earlier command is left there.
    for (size_t i = 18; i < 60; ++i)
        EXPECT_EQ(0u, h.b[i]) << i;
    EXPECT_EQ(48u, h.u32(60));
    EXPECT_TRUE(read.out.empty());

    const SimCall& write = calls[2];
    EXPECT_EQ(std::vector<uint8_t>(wcdb, wcdb + 10), write.cdb);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), write.out);
    EXPECT_EQ(8u + 65u, write.dataSize);
    EXPECT_EQ(2u, write.scsiStatus);

    const SimCall& none = calls[4];
    EXPECT_EQ(65u, none.dataSize);
    EXPECT_EQ(0u, Header(none.header).u32(60));
    EXPECT_EQ(0u, none.header[4]);
}

TEST(FWKStoreLibTalker, PassThroughLibraryFailureStillOverwritesTheCallersBuffer)
{
    TalkerRig rig;
    json d = smallServer();
    d["faults"] = {{{"opcode", "0x12"}, {"result", "0x8009"}}};
    rig.package.describe(d);
    FWKStoreLibTalker talker(rig.host);
    // A larger write first leaves its bytes in the record the talker keeps
    // for every command; none of them may reach the read's caller.
    U8 wcdb[10] = {0x3B, 0x05};
    // 96 bytes is twice what the later read asks for, so 0xBB would cover the whole of its buffer
    // if old data came through.
    U8 payload[96];
    std::memset(payload, 0xBB, sizeof payload);
    talker.SCSIPassThrough(0x01000000, 8, wcdb, 10, payload, sizeof payload, 1);
    U8 cdb[6] = {0x12, 0, 0, 0, 0x30, 0};
    U8 buf[48];
    std::memset(buf, 0xAA, sizeof buf);
    EXPECT_EQ(0x8009u, talker.SCSIPassThrough(0x01000000, 8, cdb, 6, buf, sizeof buf, 2));
    // Neither the caller's 0xAA nor the earlier 0xBB remains: a failed read delivers zeros.
    EXPECT_EQ(std::vector<U8>(48, 0), std::vector<U8>(buf, buf + 48));
    U8 sense[32];
    // With a sense buffer a library failure is reported as 3 and not as the library's own code.
    EXPECT_EQ(3u, talker.SCSIPassThrough(0x01000000, 8, cdb, 6, buf, sizeof buf, sense, 2));
}

TEST(FWKStoreLibTalker, ReceiveDiagnosticResultHandsOverThePage)
{
    TalkerRig rig;
    FWKStoreLibTalker talker(rig.host);
    // Starts with a bogus pointer and length so that the checks prove both outputs were written.
    unsigned char* page = reinterpret_cast<unsigned char*>(1);
    U16 length = 99;
    ASSERT_EQ(0, talker.ReceiveDiagnosticResult(0x02000000, 20, 4, page, length));
    ASSERT_NE(nullptr, page);
    // The page is handed over as a new[] array that the caller must release.
    std::unique_ptr<unsigned char[]> owned(page);
    EXPECT_EQ(128u, length);
    EXPECT_EQ(7u, page[4]);
    EXPECT_EQ(0, std::memcmp(page + 16, "A04 A05 ", 8));
    std::vector<SimCall> calls = rig.commands();
    EXPECT_EQ((std::vector<uint8_t>{0x1C, 0x01, 0x04, 0x00, 0x80, 0x00}), calls.back().cdb);
    EXPECT_EQ(128u + 65u, calls.back().dataSize);

    // An absent page: the failure, no buffer.
    page = reinterpret_cast<unsigned char*>(1);
    // Failure returns the SCSI status, and both outputs are reset, so the caller has nothing to
    // free.
    EXPECT_EQ(2, talker.ReceiveDiagnosticResult(0x02000000, 20, 2, page, length));
    EXPECT_EQ(nullptr, page);
    EXPECT_EQ(0u, length);
}

}  // namespace
