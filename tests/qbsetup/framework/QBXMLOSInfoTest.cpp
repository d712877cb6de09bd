/*
 * Pins the two separate sides of the operating system element: reading fills the object's own
 * fields, while writing describes the running kernel and uses the held numbers only to decide
 * whether anything is written. The tests change the fixture's kernel, its text or its failure
 * flag, between building an object and calling toXML, so the order of those steps matters. Tables
 * cover which held numbers count as cleared and how missing, textual and huge attribute values are
 * read.
 */
#include "tests/qbsetup/framework/KernelFixture.h"
#include "qbsetup/framework/QBException.h"
#include "qbsetup/framework/QBXMLOSInfo.h"

#include <gtest/gtest.h>

namespace {

using testing_support::runningSystemElement;

class OSElement : public testing_support::OnKernel {};

TEST_F(OSElement, WritesTheRunningSystem)
{
    // Has to be built before kernel.text changes, so that it holds 2.6.18 while the kernel later
    // reports another version.
    const QBXMLOSInfo os;
    EXPECT_EQ(runningSystemElement(), os.toXML().str());

    // The element describes the kernel at the time of writing, not the
    // numbers the object holds.
    kernel.text = "4.15.0-20-generic";
    // The major version takes the first two parts of the kernel's number and is written with one
    // decimal, so 4.15 becomes 4.2; the 0 that follows is the minor version.
    EXPECT_EQ(L"<OperatingSystem majorVersion=\"4.2\"  minorVersion=\"0\"  spMajorVersion=\"0\"  "
              L"spMinorVersion=\"0\" ></OperatingSystem>",
              os.toXML().str());
    EXPECT_STREQ("2.6.18", os.getVersion().c_str());
}

TEST_F(OSElement, ClearedWritesNothingUntilItReadsAgain)
{
    QBXMLOSInfo os;
    os.clear();
    EXPECT_TRUE(os.toXML().empty());
    // Reading an empty text sets the numbers to 0 and not to their cleared value of -1, which is
    // enough for the element to be written again.
    os.fromXML(QBUString());
    EXPECT_EQ(runningSystemElement(), os.toXML().str());

    // Only all four numbers at their cleared values write nothing; any one
    // of them set is enough to write the element.
    const struct {
        const char* name;
        const wchar_t* major;
        const wchar_t* minor;
        const wchar_t* spMajor;
        const wchar_t* spMinor;
        // The limits differ by field: a major version of -0.5 still counts as cleared, while a
        // service pack minor of -2 counts as set.
        bool written;
    } cases[] = {
        {"all cleared", L"-1", L"-1", L"-1", L"-1", false},
        {"below zero is cleared", L"-0.5", L"-1", L"-1", L"-1", false},
        {"major version set", L"0", L"-1", L"-1", L"-1", true},
        {"minor version set", L"-1", L"0", L"-1", L"-1", true},
        {"service pack major set", L"-1", L"-1", L"3", L"-1", true},
        {"service pack minor set", L"-1", L"-1", L"-1", L"-2", true},
    };
    for (const auto& c : cases) {
        QBXMLOSInfo read;
        read.fromXML(QBUString(std::wstring(L"<OperatingSystem majorVersion=\"") + c.major + L"\" minorVersion=\"" +
                               c.minor + L"\" spMajorVersion=\"" + c.spMajor + L"\" spMinorVersion=\"" + c.spMinor +
                               L"\"/>"));
        // A row that is written gives the running system's element, not the numbers the row has
        // just read.
        EXPECT_EQ(c.written ? std::wstring(runningSystemElement()) : std::wstring(), read.toXML().str()) << c.name;
    }
}

TEST_F(OSElement, ReadsEveryAttribute)
{
    // Absent attributes give 0 for numbers, "na" for the architecture and empty text otherwise.
    // References are resolved in display but kept in osVendor. Numbers are read up to the first
    // character that does not fit, so 12abc gives 12 and abc gives 0; 1e99 is beyond single
    // precision and becomes inf, and 99999999999 stops at 2147483647.
    const struct {
        const char* name;
        const wchar_t* text;
        const wchar_t* vendor;
        const wchar_t* arch;
        const wchar_t* display;
        const char* version;
        const char* servicePack;
    } cases[] = {
        {"all but osArch",
         L"<OperatingSystem osVendor=\"V\" majorVersion=\"5.1\" minorVersion=\"3\" spMajorVersion=\"1\" "
         L"spMinorVersion=\"2\" display=\"D\"/>",
         L"V", L"na", L"D", "5.1.3", "1.2"},
        {"empty text", L"", L"", L"na", L"", "0.0.0", "0.0"},
        {"architecture and references", L"<OperatingSystem osArch=\"x86\" display=\"a&amp;b\" osVendor=\"R&amp;D\"/>",
         L"R&amp;D", L"x86", L"a&b", "0.0.0", "0.0"},
        {"numbers holding text", L"<OperatingSystem majorVersion=\"abc\" minorVersion=\"12abc\" spMajorVersion=\"-\"/>",
         L"", L"na", L"", "0.0.12", "0.0"},
        {"huge numbers", L"<OperatingSystem majorVersion=\"1e99\" minorVersion=\"99999999999\"/>", L"", L"na", L"",
         "inf.2147483647", "0.0"},
    };
    for (const auto& c : cases) {
        QBXMLOSInfo os;
        os.fromXML(QBUString(c.text));
        EXPECT_STREQ(c.vendor, os.getVendor().c_str()) << c.name;
        EXPECT_STREQ(c.arch, os.getArchitecture().c_str()) << c.name;
        EXPECT_STREQ(c.display, os.getDisplay().c_str()) << c.name;
        EXPECT_STREQ(c.version, os.getVersion().c_str()) << c.name;
        EXPECT_STREQ(c.servicePack, os.getServicePackVersion().c_str()) << c.name;
        EXPECT_EQ(runningSystemElement(), os.toXML().str()) << c.name;

        // A copy must carry the values read from the text and not take fresh ones from the kernel.
        const QBXMLOSInfo copy(os);
        EXPECT_STREQ(c.vendor, copy.getVendor().c_str()) << c.name;
        EXPECT_STREQ(c.arch, copy.getArchitecture().c_str()) << c.name;
        EXPECT_STREQ(c.display, copy.getDisplay().c_str()) << c.name;
        EXPECT_STREQ(c.version, copy.getVersion().c_str()) << c.name;
    }
}

TEST_F(OSElement, MajorVersionIsHeldInSinglePrecision)
{
    QBXMLOSInfo os;
    os.fromXML(QBUString(L"<OperatingSystem majorVersion=\"2.6\"/>"));
    // The float nearest to 2.6 is about 2.5999999, so comparing with the double 2.6 would fail.
    EXPECT_EQ(static_cast<double>(2.6f), os.getVersionRecord().majorVersion);
}

TEST_F(OSElement, FailingKernelPassesThrough)
{
    kernel.fails = true;
    // The constructor already asks the kernel for its version, so it fails along with the kernel.
    EXPECT_THROW(QBXMLOSInfo(), QBException);
    kernel.fails = false;
    QBXMLOSInfo os;
    kernel.fails = true;
    // The object was built while the kernel still answered, so this exception comes from toXML
    // asking again.
    EXPECT_THROW(os.toXML(), QBException);
    os.clear();
    // A cleared object returns its empty text without asking the kernel, so nothing is thrown
    // here.
    EXPECT_TRUE(os.toXML().empty());
}

}  // namespace
