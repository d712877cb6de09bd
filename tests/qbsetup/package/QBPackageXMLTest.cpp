// Reading package.xml into the description model.
#include "tests/qbsetup/package/PackageFixture.h"
#include "qbsetup/framework/QBException.h"
#include "qbsetup/package/QBPackageXML.h"
#include "qbsetup/framework/QBXMLApplication.h"

#include <gtest/gtest.h>

using package_testing::narrow;

namespace {

// Parsing an OperatingSystem entry depends on the fixture's kernel, as the last test shows, so the
// shared description can be read only while that kernel works.
class PackageModel : public package_testing::PackageTest {};

// Shared by several tests, which address its parts by position: adding or reordering devices,
// models or systems shifts their indexes. The subcomponent id boot occurs under both devices with
// versions 2.1 and 9.9, which lets the version lookup show that the first one wins.
const wchar_t* const description =
    L"<?xml version=\"1.0\"?>"
    L"<SoftwareComponent vendorVersion=\" A07 \" packageID=\"QX1\">"
    L"<Name><Display lang=\"en\"><![CDATA[  Orbel  Array  Firmware ]]></Display>"
    L"<Display lang=\"de\">Orbel Firmware DE</Display></Name>"
    L"<ComponentType value=\"FRMW\"/>"
    L"<SupportedDevices>"
    L"<Device componentID=\"0042x\">"
    L"<Display lang=\"en\">Orbel 9 Adapter</Display>"
    L"<PCIInfo deviceID=\"0x1F\" vendorID=\"1A2B\" subVendorID=\"1a2b\"/>"
    L"<SubComponent subComponentID=\"boot\" version=\" 2.1 \"><Display>Boot block</Display>"
    L"<Dependency componentType=\"DRVR\" version=\"4.0\"><Display>driver</Display></Dependency>"
    L"</SubComponent>"
    L"<Dependency componentType=\"FRMW\" subComponentID=\"ctl\" componentID=\"17kb\" version=\"1.2\"/>"
    L"</Device>"
    L"<Device><PCIInfo vendorID=\"2000\" deviceID=\"0010\"/><PCIInfo vendorID=\"2000\" deviceID=\"0011\"/>"
    L"<SubComponent subComponentID=\"boot\" version=\"9.9\"/>"
    L"<SubComponent subComponentID=\"main\" version=\"3.0\"/></Device>"
    L"</SupportedDevices>"
    L"<SupportedSystems><Brand><Display>Orbel</Display>"
    L"<Model systemID=\"  0x01F3\"><Display>M1</Display>"
    L"<Dependency componentType=\"BIOS\" version=\"A10\"><Display>system BIOS</Display></Dependency></Model>"
    L"<Model systemID=\"zz\"><Display>M2</Display></Model>"
    L"<Model systemID=\"0000001f3ab\"><Display>M3</Display></Model>"
    L"</Brand></SupportedSystems>"
    L"<SupportedOperatingSystems>"
    L"<OperatingSystem osVendor=\"Velta\" osArch=\"x86_64\" majorVersion=\"5.1\" minorVersion=\"3\" "
    L"spMajorVersion=\"1\" spMinorVersion=\"2\" display=\"Velta 5\"/>"
    L"<OperatingSystem osVendor=\"Velta\"/>"
    L"</SupportedOperatingSystems>"
    L"</SoftwareComponent>";

TEST_F(PackageModel, ReadsEveryPartOfTheDescription)
{
    const QBPackageXML package{QBUString(description)};
    // Blanks around the value are cut, so " A07 " becomes "A07".
    EXPECT_EQ(narrow(package.getVendorVersion()), "A07");
    EXPECT_EQ(narrow(package.getComponentType()), "FRMW");
    // Only the outer blanks of the CDATA text go; the double blanks between the words stay.
    EXPECT_EQ(narrow(package.getDisplay()), "Orbel  Array  Firmware");

    ASSERT_EQ(package.getDevices().size(), 2u);
    const QBPackageDevice first = package.getDevice(0);
    // Read as decimal up to the first character that is no digit: "0042x" gives 42, and the
    // leading zeros do not make it octal.
    EXPECT_EQ(first.getComponentID(), 42);
    ASSERT_EQ(first.getPCIInfos().size(), 1u);
    // PCI ids are hexadecimal, with or without 0x and in either case, unlike the decimal component
    // id above.
    EXPECT_EQ(first.getPCIInfos()[0].getDeviceID(), 0x1F);
    EXPECT_EQ(first.getPCIInfos()[0].getVendorID(), 0x1A2B);
    EXPECT_EQ(first.getPCIInfos()[0].getSubVendorID(), 0x1A2B);
    // A missing PCI id is -1, which keeps it apart from a real id of 0.
    EXPECT_EQ(first.getPCIInfos()[0].getSubDeviceID(), -1);
    ASSERT_EQ(first.getSubComponents().size(), 1u);
    EXPECT_EQ(narrow(first.getSubComponents()[0].getSubComponentID()), "boot");
    EXPECT_EQ(narrow(first.getSubComponents()[0].getDisplay()), "Boot block");
    EXPECT_EQ(narrow(first.getSubComponents()[0].getVersion()), "2.1");

    // The dependency inside the subcomponent is one of the device's; both
    // get the device's first Display as parent display.
    ASSERT_EQ(first.getDependencies().size(), 2u);
    const QBDependency nested = first.getDependency(0);
    EXPECT_EQ(narrow(nested.getComponentType()), "DRVR");
    // Without a subcomponent id a blank stands between the parent display and the dependency's
    // own: "Orbel 9 Adapter" + " " + "driver".
    EXPECT_EQ(narrow(nested.getDisplay()), "Orbel 9 Adapter driver");
    EXPECT_EQ(nested.getComponentID(), 0);
    const QBDependency direct = first.getDependency(1);
    EXPECT_EQ(narrow(direct.getSubComponentID()), "ctl");
    // With a subcomponent id that id takes the place of the blank, and there is no own Display to
    // add: "Orbel 9 Adapter" + "ctl".
    EXPECT_EQ(narrow(direct.getDisplay()), "Orbel 9 Adapterctl");
    EXPECT_EQ(direct.getComponentID(), 17);
    EXPECT_EQ(direct.getVersion().str(), "1.2");

    const QBPackageDevice second = package.getDevice(1);
    // Neither this device nor anything nested in it carries a componentID, so the id falls back to
    // 0.
    EXPECT_EQ(second.getComponentID(), 0);
    EXPECT_EQ(second.getPCIInfos().size(), 2u);
    EXPECT_EQ(second.getSubComponents().size(), 2u);
    EXPECT_TRUE(second.getDependencies().empty());

    ASSERT_EQ(package.getSystems().size(), 3u);
    // Leading blanks and the 0x prefix are accepted: "  0x01F3" is 0x1F3.
    EXPECT_TRUE(package.getSystem(0).matches(0x1F3));
    ASSERT_EQ(package.getSystem(0).getDependencies().size(), 1u);
    // A model does not pass its Display "M1" on. The parent display is empty, so one blank stands
    // for it and a second for the missing subcomponent id.
    EXPECT_EQ(narrow(package.getSystem(0).getDependency(0).getDisplay()), "  system BIOS");
    // Ten characters are read: "0000001f3a".
    EXPECT_TRUE(package.getSystem(2).matches(0x1F3A));

    ASSERT_EQ(package.getOperatingSystems().size(), 2u);
    const QBPackageOS velta = package.getOperatingSystem(0);
    EXPECT_EQ(narrow(velta.getVendor()), "Velta");
    EXPECT_EQ(narrow(velta.getArchitecture()), "x86_64");
    // The major version may itself contain a dot; "5.1" and minor "3" are joined to "5.1.3".
    EXPECT_EQ(velta.getVersion().str(), "5.1.3");
    EXPECT_EQ(velta.getServicePackVersion().str(), "1.2");
    EXPECT_EQ(narrow(velta.getDisplay()), "Velta 5");
    const QBPackageOS bare = package.getOperatingSystem(1);
    // Missing attributes get defaults instead of empty values: "na" for the architecture and zeros
    // for both versions.
    EXPECT_EQ(narrow(bare.getArchitecture()), "na");
    EXPECT_EQ(bare.getVersion().str(), "0.0.0");
    EXPECT_EQ(bare.getServicePackVersion().str(), "0.0");
}

// Safe form: a Model whose systemID cannot be read has no id, so it never
// matches, not even an inventory id that reads as 0.
TEST_F(PackageModel, UnreadableModelIdMatchesNothing)
{
    const QBPackageXML package{QBUString(description)};
    // The second model has systemID "zz", which contains no hexadecimal digit.
    const QBPackageSystem unreadable = package.getSystem(1);
    EXPECT_FALSE(unreadable.hasSystemID());
    EXPECT_FALSE(unreadable.matches(0));
    EXPECT_FALSE(QBPackageSystem().matches(0));
    // A written 0 is a real id. Whether an id is present is therefore kept apart from its value,
    // and code must not take 0 to mean that there is none.
    EXPECT_TRUE(QBPackageSystem(QBUString(L"<Model systemID=\"0\"/>")).matches(0));
}

TEST_F(PackageModel, SystemIdSpellings)
{
    // The id column counts only in readable rows. "0xG" is readable because its leading 0 already
    // is a number, while "-5" is refused. "123456789ABC" is cut to "123456789A", which still
    // exceeds 32 bits and gives -1.
    struct Case {
        const wchar_t* text;
        bool readable;
        int id;
    } const cases[] = {
        {L"<Model systemID=\"1F3\"/>", true, 0x1F3},     {L"<Model systemID=\"0x1f3\"/>", true, 0x1F3},
        {L"<Model systemID=\"  01F3\"/>", true, 0x1F3},  {L"<Model systemID=\"0X01f3\"/>", true, 0x1F3},
        {L"<Model systemID=\"0xG\"/>", true, 0},         {L"<Model systemID=\"-5\"/>", false, 0},
        {L"<Model systemID=\"\"/>", false, 0},           {L"<Model/>", false, 0},
        {L"<Model systemID=\"123456789ABC\"/>", true, -1},  // beyond 32 bits
        {L"<Model systemID=\"00000000001F3\"/>", true, 0},  // the first ten characters only
    };
    for (const Case& c : cases) {
        const QBPackageSystem system{QBUString(c.text)};
        EXPECT_EQ(system.hasSystemID(), c.readable) << narrow(QBUString(c.text));
        if (c.readable) {
            EXPECT_EQ(system.getSystemID(), c.id) << narrow(QBUString(c.text));
        }
    }
}

TEST_F(PackageModel, EmptyDescriptionHasEmptyLists)
{
    // Absent sections give empty lists and texts, not exceptions.
    const QBPackageXML package{QBUString(L"<SoftwareComponent/>")};
    EXPECT_TRUE(package.getDevices().empty());
    EXPECT_TRUE(package.getSystems().empty());
    EXPECT_TRUE(package.getOperatingSystems().empty());
    EXPECT_TRUE(package.getDisplay().empty());
    EXPECT_TRUE(package.getVendorVersion().empty());
}

TEST_F(PackageModel, DependencyDisplayIsComposed)
{
    // The display is parent, subcomponent id and own Display in a row, where an empty parent or an
    // empty id is replaced by one blank. "Dev", no id and "own" give "Dev own"; with all three
    // empty, two blanks remain.
    struct Case {
        const wchar_t* text;
        const wchar_t* parent;
        const char* display;
    } const cases[] = {
        {L"<Dependency subComponentID=\"s\"><Display>own</Display></Dependency>", L"Dev", "Devsown"},
        {L"<Dependency><Display>own</Display></Dependency>", L"Dev", "Dev own"},
        {L"<Dependency><Display>own</Display></Dependency>", L"", "  own"},
        {L"<Dependency subComponentID=\"s\"/>", L"", " s"},
        {L"<Dependency/>", L"", "  "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(narrow(QBDependency(QBUString(c.text), QBUString(c.parent)).getDisplay()), c.display);
}

TEST_F(PackageModel, DeviceTakesNestedComponentIdAndFirstDisplay)
{
    // No componentID in the start tag: the nested dependency's is found;
    // the first Display in document order is inside the dependency.
    const QBPackageDevice device{QBUString(
        L"<Device><Dependency componentID=\"77\" componentType=\"X\"><Display>inner</Display></Dependency>"
        L"<Display>outer</Display></Device>")};
    EXPECT_EQ(device.getComponentID(), 77);
    ASSERT_EQ(device.getDependencies().size(), 1u);
    // The dependency's own Display is also the first one in the device, so it serves as parent
    // too: "inner" + " " + "inner".
    EXPECT_EQ(narrow(device.getDependency(0).getDisplay()), "inner inner");
}

// Devices are searched in order and ids compared exactly. "boot" is found in the first device,
// "main" only in the second; an empty, unknown or differently cased id falls back to the vendor
// version A07. The application's own version 1.0 plays no part.
TEST_F(PackageModel, TargetVersionComesFromTheFirstSubComponentOfAnyDevice)
{
    const QBPackageXML package{QBUString(description)};
    struct Case {
        const char* subComponentID;
        const char* version;
    } const cases[] = {{"boot", "2.1"}, {"main", "3.0"}, {"", "A07"}, {"none", "A07"}, {"BOOT", "A07"}};
    for (const Case& c : cases) {
        const QBXMLApplication application(QBUString(L"x"), "FRMW", c.subComponentID, "1.0");
        EXPECT_EQ(narrow(package.getTargetVersion(application)), c.version) << c.subComponentID;
    }
}

TEST_F(PackageModel, CopiesAreDeepAndParseReplaces)
{
    QBPackageXML package{QBUString(description)};
    // Taken before the second parse, so that the checks on it would notice data shared between the
    // two objects.
    const QBPackageXML copy = package;
    package.parse(QBUString(L"<SoftwareComponent vendorVersion=\"1\"><Device componentID=\"5\"/></SoftwareComponent>"));
    // One device, not three: parse drops the earlier content instead of adding to it.
    EXPECT_EQ(package.getDevices().size(), 1u);
    EXPECT_TRUE(package.getSystems().empty());
    EXPECT_EQ(narrow(package.getVendorVersion()), "1");
    EXPECT_EQ(copy.getDevices().size(), 2u);
    EXPECT_EQ(narrow(copy.getVendorVersion()), "A07");
    const QBXMLApplication boot(QBUString(L"x"), "FRMW", "boot", "1.0");
    // The version lookup must follow the new content as well. The old boot entry is gone, so the
    // vendor version "1" is returned, while the copy still finds 2.1.
    EXPECT_EQ(narrow(package.getTargetVersion(boot)), "1");
    EXPECT_EQ(narrow(copy.getTargetVersion(boot)), "2.1");
}

TEST_F(PackageModel, OperatingSystemEntryNeedsTheKernel)
{
    kernel.fails = true;
    // The entry is read even without its enclosing elements, and the kernel failure leaves the
    // constructor as a QBException.
    EXPECT_THROW(QBPackageXML(QBUString(L"<OperatingSystem osVendor=\"V\"/>")), QBException);
    // The same failing kernel does no harm to a description without an OperatingSystem entry.
    EXPECT_NO_THROW(QBPackageXML(QBUString(L"<Device/>")));
}

}  // namespace
