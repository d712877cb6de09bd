/*
 * Checks how a system description is built from the kernel's release text, and how two
 * descriptions compare and copy. The tests set the text, or a failure, in the fixed kernel of the
 * process-wide fake platform and then construct a QBOSInfo. The constructor turns the text into
 * numbers once, while getKernelRelease() asks the kernel again on each call. Most comparison and
 * copy tests use described() instead, which starts from a filled version record.
 */
#include "qbsetup/framework/QBException.h"
#include "tests/qbsetup/support/FakePlatform.h"
#include "qbsetup/framework/QBOSInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// One release text and the numbers expected from it. The first two parts form the major version as
// a single number and the third is the minor: "2.6.18-8.el5" gives 2.6 and 18.
struct ReleaseCase {
    const char* release;
    double major;
    int minor;
    const char* version;
};

class RunningSystem : public ::testing::TestWithParam<ReleaseCase> {};

TEST_P(RunningSystem, NumbersFromTheKernelRelease)
{
    const ReleaseCase& c = GetParam();
    qbtest::FixedKernel& kernel = qbtest::processFake().kernel();
    // The text must be set before the object is constructed, because the numbers are taken from it
    // at that moment.
    kernel.text = c.release;

    const QBOSInfo os;
    EXPECT_DOUBLE_EQ(c.major, os.getVersionRecord().majorVersion) << c.release;
    EXPECT_EQ(c.minor, os.getVersionRecord().minorVersion) << c.release;
    // The text form prints the major version with one decimal. So 5.14 becomes "5.1", and with the
    // minor version 0 the result is "5.1.0".
    EXPECT_STREQ(c.version, os.getVersion().c_str()) << c.release;
    // The release text supplies no service pack, so both its numbers stay 0 and the full version
    // is the version followed by ".0.0".
    EXPECT_STREQ("0.0", os.getServicePackVersion().c_str());
    EXPECT_EQ(std::string(c.version) + ".0.0", os.getFullVersion().str());
    EXPECT_STREQ(c.release, os.getKernelRelease().c_str());
    EXPECT_TRUE(os.getVendor().empty());
    EXPECT_TRUE(os.getArchitecture().empty());
}

// The major version is a number: a two-digit second part loses its second
// digit, and 4.15 rounds up as a float.
INSTANTIATE_TEST_SUITE_P(Releases, RunningSystem, ::testing::Values(
    ReleaseCase{"2.6.18-8.el5", 2.6, 18, "2.6.18"},
    ReleaseCase{"3.10.0-957.el7.x86_64", 3.1, 0, "3.1.0"},
    ReleaseCase{"4.15.0-20-generic", 4.15, 0, "4.2.0"},
    ReleaseCase{"5.14.0-70.13.1.el9_0.x86_64", 5.14, 0, "5.1.0"},
    ReleaseCase{"4.5", 4.5, 0, "4.5.0"},
    ReleaseCase{"2.6.x", 2.6, 0, "2.6.0"},
    ReleaseCase{"", 0.0, 0, "0.0.0"},
    ReleaseCase{"abc", 0.0, 0, "0.0.0"},
    ReleaseCase{"1e999.3", HUGE_VAL, 0, "inf.0"}),
    [](const ::testing::TestParamInfo<ReleaseCase>& info) { return "Row" + std::to_string(info.index); });

TEST(RunningSystem, KernelFailureIsThrownByValue)
{
    qbtest::FixedKernel& kernel = qbtest::processFake().kernel();
    kernel.fails = true;
    try {
        // The failure comes out of the constructor, so no partly filled object is left behind.
        QBOSInfo os;
        FAIL() << "no exception";
    } catch (const QBException& e) {
        EXPECT_EQ(0, e.getCode());
        EXPECT_STREQ("Cannot get current OS version.", e.getNarrowMessage().c_str());
    }
}

TEST(RunningSystem, KernelReleaseIsAskedAnew)
{
    qbtest::FixedKernel& kernel = qbtest::processFake().kernel();
    kernel.text = "2.6.18-8.el5";
    const QBOSInfo os;
    kernel.text = "3.10.0-957.el7.x86_64";
    // The release text follows the kernel, while the version keeps the numbers read at
    // construction. The two can therefore disagree on one object.
    EXPECT_STREQ("3.10.0-957.el7.x86_64", os.getKernelRelease().c_str());
    EXPECT_STREQ("2.6.18", os.getVersion().c_str());
    kernel.fails = true;
    EXPECT_THROW(os.getKernelRelease(), QBException);
}

// Builds an object from given numbers rather than from a release text. Fields not set here keep
// the defaults of the record.
QBOSInfo described(double major, int minor, int spMajor, int spMinor, const wchar_t* vendor = L"")
{
    QBOSVersion version;
    version.majorVersion = major;
    version.minorVersion = minor;
    version.servicePackMajor = spMajor;
    version.servicePackMinor = spMinor;
    version.osVendor = QBUString(vendor);
    return QBOSInfo(version);
}

// Expected results in the order ==, <, <=, >, >=. Each is listed because none follows from the
// others: for the "mixed" row all five are false.
struct RelationCase {
    const char* name;
    QBOSInfo left;
    QBOSInfo right;
    bool equal, less, lessOrEqual, greater, greaterOrEqual;
};

TEST(OSComparison, EveryRelationNeedsAllFourNumbers)
{
    // A relation has to hold for major, minor and both service pack numbers at once, and the
    // vendors must be the same, including case. In "minor only", 18 against 9 with the rest equal
    // satisfies just >=. In "same text", 2.61 and 2.58 both print as 2.6 and so are equal, yet <=
    // fails because it compares the numbers themselves.
    const RelationCase cases[] = {
        {"same", described(2.6, 18, 0, 0), described(2.6, 18, 0, 0), true, false, true, false, true},
        // Equal majors: no strict relation holds for all four numbers.
        {"minor only", described(2.6, 18, 0, 0), described(2.6, 9, 0, 0), false, false, false, false, true},
        // A strict relation needs a strictly ordered major version too.
        {"equal majors, rest less", described(2.6, 1, 1, 1), described(2.6, 2, 2, 2), false, false, true, false,
         false},
        {"equal majors, rest greater", described(2.6, 2, 2, 2), described(2.6, 1, 1, 1), false, false, false, false,
         true},
        {"all greater", described(3.0, 2, 2, 2), described(2.6, 1, 1, 1), false, false, false, true, true},
        {"all less", described(2.6, 1, 1, 1), described(3.0, 2, 2, 2), false, true, true, false, false},
        {"mixed", described(3.0, 1, 0, 0), described(2.6, 2, 0, 0), false, false, false, false, false},
        // Equality compares the one-digit texts of the majors.
        {"same text", described(2.61, 18, 0, 0), described(2.58, 18, 0, 0), true, false, false, false, true},
        {"vendors differ", described(2.6, 18, 0, 0, L"V"), described(2.6, 18, 0, 0, L"W"), false, false, false,
         false, false},
        {"vendor case", described(2.6, 18, 0, 0, L"V"), described(2.6, 18, 0, 0, L"v"), false, false, false,
         false, false},
    };
    for (const RelationCase& c : cases) {
        EXPECT_EQ(c.equal, c.left == c.right) << c.name;
        EXPECT_EQ(c.less, c.left < c.right) << c.name;
        EXPECT_EQ(c.lessOrEqual, c.left <= c.right) << c.name;
        EXPECT_EQ(c.greater, c.left > c.right) << c.name;
        EXPECT_EQ(c.greaterOrEqual, c.left >= c.right) << c.name;
        // The second argument selects the relation. 0 and 6 select none, so the answer is false
        // even for equal operands.
        EXPECT_FALSE(c.left.compareTo(c.right, 0)) << c.name;
        EXPECT_FALSE(c.left.compareTo(c.right, 6)) << c.name;
    }
}

TEST(OSComparison, TwoObjectsOfTheRunningSystemAreEqual)
{
    qbtest::FixedKernel& kernel = qbtest::processFake().kernel();
    kernel.text = "2.6.18-8.el5";
    EXPECT_TRUE(QBOSInfo() == QBOSInfo());
}

TEST(OSCopy, CopiesVendorArchitectureAndNumbers)
{
    // The version joins 5.1 and 3, the service pack joins 1 and 2, and the full version joins both
    // results into "5.1.3.1.2".
    QBOSInfo original = described(5.1, 3, 1, 2, L"V");
    QBOSInfo copy(original);
    EXPECT_STREQ(L"V", copy.getVendor().c_str());
    EXPECT_STREQ("5.1.3", copy.getVersion().c_str());
    EXPECT_STREQ("1.2", copy.getServicePackVersion().c_str());
    EXPECT_STREQ("5.1.3.1.2", copy.getFullVersion().c_str());
    EXPECT_STREQ(L"na", copy.getEdition().c_str());

    // Starts with other numbers, so the final equality can only come from the assignment.
    QBOSInfo assigned = described(1.0, 0, 0, 0);
    assigned = original;
    // A second name for the same object makes the next line a self-assignment, which must leave
    // the contents intact.
    const QBOSInfo& same = assigned;
    assigned = same;
    EXPECT_TRUE(assigned == original);
}

}  // namespace
