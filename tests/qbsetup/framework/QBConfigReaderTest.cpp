/*
 * Writes configuration texts to a temporary directory, builds a reader on the file's path and
 * compares what its getters return. One test goes through the getters over a complete file, the
 * next runs a table of missing and malformed values, and the last two cover a UTF-16 file and
 * paths that cannot be read. Lists are converted to narrow standard strings first, so that a whole
 * list can be compared at once and printed when it differs.
 */
#include "qbsetup/framework/QBConfigReader.h"
#include "qbsetup/framework/QBException.h"
#include "tests/qbsetup/framework/TempDir.h"

#include <gtest/gtest.h>

namespace {

class ConfigReading : public ::testing::Test {
protected:
    // Writes the text to the same file name on every call and hands the resulting path to a new
    // reader.
    QBConfigReader read(const std::string& text) { return QBConfigReader(QBString(dir.write("qbconfig.xml", text).c_str())); }

    testing_support::TempDir dir;
};

// Wide items go through QBString::fromWide; the overload below takes items that are narrow
// already.
std::vector<std::string> narrow(const std::vector<QBUString>& list)
{
    std::vector<std::string> out;
    for (const QBUString& item : list)
        out.push_back(QBString::fromWide(item.c_str()).str());
    return out;
}

std::vector<std::string> narrow(const std::vector<QBString>& list)
{
    std::vector<std::string> out;
    for (const QBString& item : list)
        out.push_back(item.str());
    return out;
}

// The values are varied on purpose: attribute names that differ between entries, spaces around
// numbers, two install commands for different systems, a state in capitals and a number with a
// leading zero.
const char* const fullConfig =
    "<?xml version=\"1.0\"?>\n"
    "<QBConfig customized=\"1\">\n"
    "  <Plugins>\n"
    "    <Plugin type=\"Inventory\" file=\"inv.so\"/>\n"
    "    <Plugin type=\"Validation\" file=\"val.so\"/>\n"
    "  </Plugins>\n"
    "  <OperatingSystem majorVersion=\"2\" minorVersion=\"6\"/>\n"
    "  <OperatingSystem a=\"3\" b=\"10\" c=\"x\"/>\n"
    "  <WEXO minMajorVersion=\" 5 \" minMinorVersion=\" 2\"/>\n"
    "  <WEXOInstallCommand osMajorMinorVersion=\"2.6\" folder=\"rhel5\" value=\"install.sh\"/>\n"
    "  <WEXOInstallCommand osMajorMinorVersion=\"3.1\" folder=\"rhel7\" value=\"other.sh\"/>\n"
    "  <WEXOUnInstallCommand osMajorMinorVersion=\"2.6\" folder=\"un5\" value=\"remove.sh\"/>\n"
    "  <WEXOCheckStatusCommand value=\"status.sh\"/>\n"
    "  <InstallUtility command=\"setup -q\"/>\n"
    "  <UtilityPath value=\"/opt/tools\"/>\n"
    "  <Services state=\"stop\"><Service name=\"alpha\"/><Service name=\"beta\"/></Services>\n"
    "  <Services state=\"START\"><Service name=\"gamma\"/><Service name=\"delta\"/></Services>\n"
    "  <RebootRequired value=\"01\"/>\n"
    "</QBConfig>\n";

TEST_F(ConfigReading, EveryGetterOverOneFile)
{
    QBConfigReader config = read(fullConfig);
    // Plugin types are matched without regard to case, and a type that is not listed gives an
    // empty string.
    EXPECT_STREQ("val.so", config.getPlugin(QBString("validation")).c_str());
    EXPECT_STREQ("inv.so", config.getPlugin(QBString("INVENTORY")).c_str());
    EXPECT_STREQ("", config.getPlugin(QBString("execution")).c_str());
    // The first two attribute values are joined by a dot whatever the attributes are called: a="3"
    // b="10" c="x" gives "3.10", and the third value is ignored.
    EXPECT_EQ((std::vector<std::string>{"2.6", "3.10"}), narrow(config.getSupportedOSVersions()));
    // The major number " 5 " loses its spaces while the minor number " 2" keeps the leading one,
    // hence "5. 2".
    EXPECT_STREQ("5. 2", config.getWexoMinimumVersion().c_str());
    EXPECT_STREQ("5", config.getWexoMinimumVersion().getPrefix().c_str());
    EXPECT_STREQ("rhel7", config.getWexoInstallFolder(QBString("3.1")).c_str());
    EXPECT_STREQ("un5", config.getWexoUninstallFolder(QBString("2.6")).c_str());
    // Version 3.1 has an install entry but no uninstall entry, so the folder is empty.
    EXPECT_STREQ("", config.getWexoUninstallFolder(QBString("3.1")).c_str());
    // No version is passed here, and the first of the two install entries supplies the command.
    EXPECT_STREQ("install.sh", config.getWexoInstallCommand().c_str());
    EXPECT_STREQ("remove.sh", config.getWexoUninstallCommand().c_str());
    EXPECT_STREQ("status.sh", config.getWexoCheckStatusCommand().c_str());
    EXPECT_STREQ("setup -q", config.getInstallUtilityCommand().c_str());
    EXPECT_STREQ("/opt/tools", config.getUtilityPath().c_str());
    EXPECT_EQ((std::vector<std::string>{"alpha", "beta"}), narrow(config.getServicesToStop()));
    // The file has the state as "START", so states are matched without regard to case too.
    EXPECT_EQ((std::vector<std::string>{"gamma", "delta"}), narrow(config.getServicesToStart()));
    EXPECT_TRUE(config.getServices(QBUString(L"restart")).empty());
    // The file says "01", which counts as 1.
    EXPECT_TRUE(config.isRebootRequired());
    EXPECT_TRUE(config.isCustomized());
}

TEST_F(ConfigReading, MissingAndOddValues)
{
    const struct {
        const char* name;
        const char* text;
        // The value counts when its leading digits make 1, so "1x" asks for a reboot, while "2",
        // "-1" and "yes" do not.
        bool reboot;
        bool customized;
        // The dot is written even when both numbers are missing, so "." stands for no minimum
        // version.
        const char* wexo;
        // An entry with missing values still yields an item: one value "2" gives "2." and none
        // gives ".". A third value short of its closing quote does not disturb the first two,
        // "1.2". A name followed by a tab yields no item.
        std::vector<std::string> os;
    } cases[] = {
        {"empty file", "", false, false, ".", {}},
        {"words for numbers", "<QBConfig customized=\"yes\"><RebootRequired value=\"yes\"/></QBConfig>", false, false,
         ".", {}},
        {"other numbers", "<QBConfig customized=\"2\"><RebootRequired value=\"1x\"/></QBConfig>", true, false, ".", {}},
        {"numbers other than 1 for a reboot", "<QBConfig customized=\"1\"><RebootRequired value=\"2\"/></QBConfig>",
         false, true, ".", {}},
        {"a negative reboot", "<RebootRequired value=\"-1\"/>", false, false, ".", {}},
        // The longer element names are passed over.
        {"install command without WEXO", "<WEXOInstallCommand minMajorVersion=\"9\"/>", false, false, ".", {}},
        {"OS entries short of quotes",
         "<OperatingSystem majorVersion=\"2\"/><OperatingSystem v=\"7/><OperatingSystem/>"
         "<OperatingSystem a=\"1\" b=\"2\" c=\"3/>",
         false, false, ".", {"2.", ".", ".", "1.2"}},
        {"tab after the name", "<OperatingSystem\tmajor=\"1\" minor=\"2\"/>", false, false, ".", {}},
    };
    for (const auto& c : cases) {
        QBConfigReader config = read(c.text);
        EXPECT_EQ(c.reboot, config.isRebootRequired()) << c.name;
        EXPECT_EQ(c.customized, config.isCustomized()) << c.name;
        EXPECT_STREQ(c.wexo, config.getWexoMinimumVersion().c_str()) << c.name;
        EXPECT_EQ(c.os, narrow(config.getSupportedOSVersions())) << c.name;
        // No row has services or plugins, so these two getters have to come back empty whatever
        // else the text holds.
        EXPECT_TRUE(config.getServicesToStop().empty()) << c.name;
        EXPECT_STREQ("", config.getPlugin(QBString("validation")).c_str()) << c.name;
    }
}

TEST_F(ConfigReading, UTF16FileIsReadToo)
{
    // The element arrives as little-endian UTF-16, and the reader is given nothing but the path,
    // so it has to recognise the encoding from the content.
    dir.write("qbconfig.xml", testing_support::utf16le(L"<Plugin type=\"validation\" file=\"v.so\"/>"));
    QBConfigReader config(QBString(dir.path("qbconfig.xml").c_str()));
    EXPECT_STREQ("v.so", config.getPlugin(QBString("Validation")).c_str());
}

TEST_F(ConfigReading, UnreadableFileThrows)
{
    // The second path is the directory itself, which exists but cannot be read as a file. Both
    // paths must fail in the constructor with the same code.
    for (const std::string& path : {dir.path("missing.xml"), dir.path()}) {
        try {
            QBConfigReader config(QBString(path.c_str()));
            FAIL() << path;
        } catch (const QBException& e) {
            EXPECT_EQ(6047, e.getCode()) << path;
        }
    }
}

}  // namespace
