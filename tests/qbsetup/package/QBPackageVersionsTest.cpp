// The package versions of the message action are read from package.xml
// again whenever the file is no longer the file read before: rewritten,
// replaced, removed or looked for in another directory.
#include "tests/qbsetup/framework/TempDir.h"
#include "tests/qbsetup/package/PackageFixture.h"
#include "qbsetup/package/QBActions.h"
#include "qbsetup/framework/QBException.h"
#include "qbsetup/package/QBPackageVersions.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string package(const std::string& vendorVersion, const std::string& bootVersion)
{
    return "<SoftwareComponent vendorVersion=\"" + vendorVersion + "\"><SubComponent subComponentID=\"boot\" version=\"" +
           bootVersion + "\"/><SubComponent subComponentID=\"boot\" version=\"later\"/></SoftwareComponent>";
}

QBXMLApplication application(const char* subComponentID, const wchar_t* packageVersion = L"")
{
    QBXMLApplication made(QBUString(L"fw"), "FRMW", subComponentID, "1.0");
    made.setPackageVersion(QBUString(packageVersion));
    return made;
}

std::string versionFor(QBPackageVersions& versions, const QBXMLApplication& of)
{
    return package_testing::narrow(versions.versionFor(of));
}

// The modification time set to a chosen one, so that one part of the
// file's identity at a time tells the files apart.
void setModified(const std::string& path, const timespec& modified)
{
    const timespec times[2] = {modified, modified};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, 0));
}

timespec modifiedOf(const std::string& path)
{
    struct stat status;
    EXPECT_EQ(0, ::stat(path.c_str(), &status));
    return status.st_mtim;
}

class PackageVersions : public package_testing::PackageTest {};

TEST_F(PackageVersions, OwnVersionSubComponentOrVendorVersion)
{
    testing_support::TempDir dir;
    const std::string path = dir.write("package.xml", package("2.0", "3.5"));
    QBPackageVersions versions{QBString(path)};
    EXPECT_EQ("7.1", versionFor(versions, application("boot", L"7.1")));
    EXPECT_EQ("3.5", versionFor(versions, application("boot")));
    EXPECT_EQ("2.0", versionFor(versions, application("other")));
    EXPECT_EQ("2.0", versionFor(versions, application("")));
    // Compared exactly.
    EXPECT_EQ("2.0", versionFor(versions, application("Boot")));
}

TEST_F(PackageVersions, AChangedFileIsReadAgain)
{
    testing_support::TempDir dir;
    const std::string path = dir.write("package.xml", package("2.0", "3.5"));
    QBPackageVersions versions{QBString(path)};
    ASSERT_EQ("3.5", versionFor(versions, application("boot")));

    // Rewritten with another size.
    dir.write("package.xml", package("2.0", "3.6.1"));
    EXPECT_EQ("3.6.1", versionFor(versions, application("boot")));

    // Rewritten in place with the same size, a second later.
    timespec modified = modifiedOf(path);
    dir.write("package.xml", package("2.0", "3.6.2"));
    ++modified.tv_sec;
    setModified(path, modified);
    EXPECT_EQ("3.6.2", versionFor(versions, application("boot")));

    // Replaced by another file of the same size and modification time.
    const std::string replacement = dir.write("next.xml", package("2.0", "3.6.3"));
    setModified(replacement, modifiedOf(path));
    ASSERT_EQ(0, std::rename(replacement.c_str(), path.c_str()));
    EXPECT_EQ("3.6.3", versionFor(versions, application("boot")));
    EXPECT_EQ("3.6.3", versionFor(versions, application("boot")));

    // Removed: the failure reading it raises, own version or not.
    ASSERT_EQ(0, ::unlink(path.c_str()));
    try {
        versions.versionFor(application("boot", L"9"));
        ADD_FAILURE() << "no failure for a removed package.xml";
    } catch (const QBException& failure) {
        EXPECT_EQ(6047, failure.getCode());
    }
    dir.write("package.xml", package("4.0", "4.5"));
    EXPECT_EQ("4.0", versionFor(versions, application("none")));
}

// The action's own lookup reads package.xml of the directory it runs in.
TEST_F(PackageVersions, TheActionReadsThePackageOfTheDirectoryItRunsIn)
{
    testing_support::TempDir first;
    testing_support::TempDir second;
    first.write("package.xml", package("1.0", "1.5"));
    second.write("package.xml", package("2.0", "2.5"));
    char here[PATH_MAX];
    ASSERT_NE(nullptr, ::getcwd(here, sizeof here));
    ASSERT_EQ(0, ::chdir(first.path().c_str()));
    EXPECT_EQ("1.5", package_testing::narrow(lookupPackageVersion(application("boot"))));
    ASSERT_EQ(0, ::chdir(second.path().c_str()));
    EXPECT_EQ("2.5", package_testing::narrow(lookupPackageVersion(application("boot"))));
    second.write("package.xml", package("2.0", "2.6.0"));
    EXPECT_EQ("2.6.0", package_testing::narrow(lookupPackageVersion(application("boot"))));
    EXPECT_EQ(0, ::chdir(here));
}

}  // namespace
