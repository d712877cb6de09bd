// The environment checks: root rights from the platform's machine and the
// kernel release as a plain-text prefix of a configured version.
#include "qbsetup/package/QBEnvironment.h"
#include "qbsetup/framework/QBException.h"
#include "tests/qbsetup/support/FakePlatform.h"

#include "tests/qbsetup/framework/TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <unistd.h>

namespace {

// Checks the root and kernel-release functions against the fake platform of the process. Each test
// assigns the user id or kernel text it depends on before calling, because the fake is reached
// through one shared accessor.
TEST(Environment, RootIsTheEffectiveUserIdZero)
{
    qbtest::RecordingMachine& machine = qbtest::processFake().machine();
    machine.euid = 0;
    EXPECT_TRUE(isRoot());
    machine.euid = 1;
    EXPECT_FALSE(isRoot());
}

TEST(Environment, SupportedKernelIsAPrefixMatch)
{
    // Releases are compared as text, not as numbers: "2.60" begins with "2.6" and is supported,
    // while "2.6" is shorter than "2.6.18" and is not. Letter case and blanks around a configured
    // version do not matter, and an empty list supports nothing.
    struct {
        const char* release;
        std::vector<QBString> versions;
        bool supported;
    } cases[] = {
        {"2.6.32-71.el6", {"2.6"}, true},
        {"2.4.21", {"2.6"}, false},
        {"2.60", {"2.6"}, true},
        {"2.6.18-8.EL5", {"3.0", " 2.6.18-8.el ", "4"}, true},
        {"2.6", {"2.6.18"}, false},
        {"2.6.18", {}, false},
    };
    for (const auto& c : cases) {
        qbtest::FixedKernel& kernel = qbtest::processFake().kernel();
        kernel.text = c.release;
        EXPECT_EQ(c.supported, isSupportedOS(c.versions)) << c.release;
        const QBOSInfo os;
        EXPECT_EQ(c.supported, isSupportedOS(os, c.versions)) << c.release;
    }
}

TEST(Environment, SupportedKernelFromTheConfiguration)
{
    testing_support::TempDir dir;
    char here[PATH_MAX];
    // The working directory belongs to the whole process, so it is saved here and restored at the
    // end. The checks in between use EXPECT, which lets a failed one still reach the restoring
    // chdir.
    ASSERT_NE(nullptr, getcwd(here, sizeof here));
    ASSERT_EQ(0, chdir(dir.path().c_str()));
    qbtest::FixedKernel& kernel = qbtest::processFake().kernel();
    kernel.text = "3.10.0-514.el7";
    // The new directory holds no qbconfig.xml yet; that is an exception, not a plain false.
    EXPECT_THROW(isSupportedOS(), QBException);
    dir.write("qbconfig.xml", "<QBConfig><OperatingSystem a=\"2\" b=\"6\"/><OperatingSystem a=\"3\" b=\"10\"/></QBConfig>");
    EXPECT_TRUE(isSupportedOS());
    // The answer has to follow the rewritten file, so a result kept from the previous call would
    // fail here.
    dir.write("qbconfig.xml", "<QBConfig><OperatingSystem a=\"2\" b=\"6\"/></QBConfig>");
    EXPECT_FALSE(isSupportedOS());
    EXPECT_EQ(0, chdir(here));
}

}  // namespace
