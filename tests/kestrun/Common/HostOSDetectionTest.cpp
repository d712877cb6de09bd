/*
 * Checks how the host system is told from its release files, using a table of small fake root
 * directories. A case lists the files to create, and the test writes them below a fresh TempRoot,
 * calls classifyReleaseFiles on it and compares both the code and the flag for an unrecognised
 * release. Many cases hold several files at once, because the order of examination matters: a file
 * may decide, stop the search without a code, or let it go on to the next file.
 */
#include "kestrun/Platform/HostOSDetection.h"

#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using testing_support::TempRoot;

namespace {

const char VMW[] = "/etc/vmware-release";
const char RH[] = "/etc/redhat-release";
const char QRKNEW[] = "/qrk-version";
const char SUSE[] = "/etc/SuSE-release";
const char VERSION[] = "/VERSION";
const char VERINFO[] = "/VER_INFO";

// Writing below the path makes it a directory: present, but not readable
// as a file.
const char UNREADABLE[] = "\x01unreadable";

// One fake root and its expected answer. A code of -1 comes in two kinds: unrecognised is false
// when the search found nothing it knows, and true when a Red Hat or SuSE release file ended the
// search without a code.
struct Case {
    const char* name;
    // Path and content of each file; the content UNREADABLE asks for a directory at that path
    // instead.
    std::vector<std::pair<const char*, std::string>> files;
    int code;
    bool unrecognised;
};

// These two lengths lie on either side of the line limit. After a line of 1023 characters the
// marker on the next line is still found, while a line of 1100 ends the reading of that file.
const std::string c_Long(1100, 'x');
const std::string c_MaxLine(1023, 'x');

// Several rows hold two possible answers to pin down which one wins. "suse9 before 10" has both
// numbers in its text and expects SUSE9, and "esx wins over red hat" has two valid files and
// expects ESX4. When adding a row, give the losing file content that would match by itself, or the
// row proves nothing about order.
const std::vector<Case>& cases()
{
    // Built on the first call, when the long strings above are already initialised. The binary row
    // passes its length of 8 because the content holds NUL bytes, and splits the literal after
    // \x7f so that the E of ELF is not read as another hex digit.
    static const std::vector<Case> table = {
        {"nothing", {}, -1, false},
        // VMware
        {"esx4", {{VMW, "VMware ESX 4.0 (Kandinsky)\n"}}, ESX4, false},
        {"esx3", {{VMW, "VMware ESX Server 3.5\n"}}, ESX, false},
        {"esx wins over red hat", {{VMW, "VMware ESX 4.1\n"}, {RH, "Red Hat Enterprise Linux release 5\n"}}, ESX4, false},
        {"other vmware falls through", {{VMW, "VMware Workstation 6\n"}, {RH, "Red Hat release 4 (Nahant)\n"}}, REDHAT4, false},
        {"vmware only first line", {{VMW, "junk\nVMware ESX 4\n"}}, -1, false},
        {"vmware long first line examined", {{VMW, "VMware ESX 4" + c_Long}}, ESX4, false},
        // Red Hat
        {"rhel4", {{RH, "Red Hat Enterprise Linux AS release 4 (Nahant Update 8)\n"}}, REDHAT4, false},
        {"rhel5 minor", {{RH, "Red Hat Enterprise Linux Server release 5.3 (Tikanga)\n"}}, REDHAT5, false},
        {"rhel6", {{RH, "Red Hat Enterprise Linux Server release 6.0 (Santiago)"}}, REDHAT6, false},
        {"rhel7 stops", {{RH, "Red Hat Enterprise Linux Server release 7.2\n"}, {SUSE, "SuSE 10\n"}, {VERSION, "QRK_MAJOR_VERSION=1\n"}}, -1, true},
        {"red hat release past the line limit", {{RH, "Red Hat" + c_Long + "release 5\n"}}, -1, true},
        {"xenserver", {{RH, "XenServer release 5.6.0-31188p (xenenterprise)\n"}}, XENSERVER, false},
        {"red hat case-sensitive", {{RH, "red hat release 5\n"}}, -1, false},
        {"rzn new", {{RH, "CentOS release 5\n"}, {QRKNEW, "QRK_NAME=x\nQRK_MAJOR_VERSION=3\n"}}, RZN_NEW, false},
        {"qrk-version needs a redhat-release", {{QRKNEW, "QRK_MAJOR_VERSION=3\n"}}, -1, false},
        {"qrk-version without marker goes on", {{RH, "CentOS\n"}, {QRKNEW, "QRK_NAME=x\n"}, {SUSE, "SUSE Linux Enterprise Server 11 (x86_64)\n"}}, SUSE11, false},
        {"empty redhat-release goes on", {{RH, ""}, {VERSION, "QRK_MAJOR_VERSION=2\n"}}, RZN, false},
        {"binary redhat-release goes on", {{RH, std::string("\x7f" "ELF\0\0\xff\xfe", 8)}, {VERINFO, "WQX_MAJOR_VERSION=1"}}, RZN, false},
        {"unreadable redhat-release goes on", {{RH, UNREADABLE}, {SUSE, "SUSE LINUX Enterprise Server 9 (i586)\n"}}, SUSE9, false},
        // SuSE
        {"suse9 before 10", {{SUSE, "SUSE LINUX Enterprise Server 10 (i586) 9\n"}}, SUSE9, false},
        {"suse10", {{SUSE, "SUSE Linux Enterprise Server 10 (x86_64)\nVERSION = 10\n"}}, SUSE10, false},
        {"suse11", {{SUSE, "SUSE Linux Enterprise Server 11 (i586)\n"}}, SUSE11, false},
        {"other suse stops", {{SUSE, "openSUSE 12.3 (i586)\n"}, {VERSION, "QRK_MAJOR_VERSION=1\n"}}, -1, true},
        {"empty suse stops", {{SUSE, ""}, {VERINFO, "WQX_MAJOR_VERSION=1\n"}}, -1, true},
        {"unreadable suse stops", {{SUSE, UNREADABLE}}, -1, true},
        // Deployment environments
        {"rzn third line", {{VERSION, "A=1\nB=2\nQRK_MAJOR_VERSION=4\n"}}, RZN, false},
        {"rzn without marker", {{VERSION, "A=1\nB=2\n"}}, -1, false},
        {"rzn via ver_info", {{VERSION, "A=1\n"}, {VERINFO, "X\nWQX_MAJOR_VERSION=7\n"}}, RZN, false},
        {"unreadable version goes on", {{VERSION, UNREADABLE}, {VERINFO, "WQX_MAJOR_VERSION=7\n"}}, RZN, false},
        {"longest line still read", {{VERSION, c_MaxLine + "\nQRK_MAJOR_VERSION=1\n"}}, RZN, false},
        {"long line ends the loop", {{VERSION, c_Long + "\nQRK_MAJOR_VERSION=1\n"}}, -1, false},
        {"long line with marker ends the loop", {{VERSION, "QRK_MAJOR_VERSION=1" + c_Long + "\n"}}, -1, false},
        {"long line then the next file", {{VERSION, c_Long + "\nQRK_MAJOR_VERSION=1\n"}, {VERINFO, "WQX_MAJOR_VERSION=1\n"}}, RZN, false},
        {"long line in qrk-version", {{RH, "Fedora\n"}, {QRKNEW, c_Long + "\nQRK_MAJOR_VERSION=1\n"}}, -1, false},
        {"marker on last line without line end", {{VERINFO, "A\nWQX_MAJOR_VERSION=1"}}, RZN, false},
    };
    return table;
}

TEST(HostOSDetection, ReleaseFileTable)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // A new root for each case keeps one row's release files from deciding the next row.
        TempRoot root;
        for (const auto& file : c.files) {
            // The marker starts with a control character, so no ordinary release text in the table
            // equals it.
            if (file.second == UNREADABLE)
                root.write(std::string(file.first) + "/inside", "");
            else
                root.write(file.first, file.second);
        }
        const hostos::Classification got = hostos::classifyReleaseFiles(root);
        EXPECT_EQ(c.code, got.code);
        // Checked apart from the code, since -1 by itself does not tell a stopped search from one
        // that ran out of files.
        EXPECT_EQ(c.unrecognised, got.unrecognisedRelease);
    }
}

}  // namespace
