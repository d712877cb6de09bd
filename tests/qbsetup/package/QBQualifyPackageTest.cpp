// Which systems, operating systems and devices of a package fit an
// inventory.
#include "tests/qbsetup/package/PackageFixture.h"
#include "qbsetup/package/QBQualifyPackage.h"

#include <gtest/gtest.h>

#include <string>

using package_testing::narrow;

namespace {

class Qualification : public package_testing::PackageTest {};

// A package may be a fragment, such as a lone Device element without a root. Each call builds a
// new qualifier, so no table row can affect the next.
QBQualifyPackage qualifier(const std::wstring& package, const std::wstring& inventory)
{
    return QBQualifyPackage(QBPackageXML(QBUString(package)), QBXMLData(QBUString(inventory)));
}

TEST_F(Qualification, Systems)
{
    // Ids are read as hexadecimal numbers, so 01F3 and 0x1f3 are the same id and an inventory with
    // 1F3 matches two of these four models. The entry with id 0 is there for inventories whose own
    // id reads as 0.
    const std::wstring models = L"<Brand><Model systemID=\"01F3\"/><Model systemID=\"zz\"/></Brand>"
                                L"<Brand><Model systemID=\"0x1f3\"/><Model systemID=\"0\"/></Brand>";
    struct Case {
        const wchar_t* package;
        const wchar_t* inventorySystem;
        std::size_t matches;
        // True where the one match is an empty system returned in place of a model: the inventory
        // gives no systemID, or the package lists no model. An id that is present but unreadable
        // is another case, since qq reads as 0 and matches the real Model with id 0.
        bool standIn;
    } const cases[] = {
        {models.c_str(), L"<System systemID=\"1F3\"/>", 2, false},
        {models.c_str(), L"<System systemID=\"0x01f3\"/>", 2, false},
        {models.c_str(), L"<System systemID=\"01F4\"/>", 0, false},
        // Unreadable inventory id reads as 0; the unreadable Model never matches.
        {models.c_str(), L"<System systemID=\"qq\"/>", 1, false},
        {models.c_str(), L"<System systemModel=\"X\"/>", 1, true},
        {models.c_str(), L"", 1, true},
        {L"<Device/>", L"<System systemID=\"1F3\"/>", 1, true},
    };
    for (const Case& c : cases) {
        const std::vector<QBPackageSystem> systems =
            qualifier(c.package, std::wstring(L"<KRXInventory>") + c.inventorySystem + L"</KRXInventory>")
                .getMatchingSystems();
        // A mismatch has to end the test here, because systems[0] is read next.
        ASSERT_EQ(systems.size(), c.matches) << narrow(QBUString(c.inventorySystem));
        if (c.standIn) {
            EXPECT_FALSE(systems[0].hasSystemID());
            EXPECT_TRUE(systems[0].getText().empty());
        }
    }
}

TEST_F(Qualification, OperatingSystems)
{
    // The last row shows that a service pack number alone already counts as a version: the package
    // asks for spMinorVersion 1, so an inventory with 7.2 and no service pack does not fit. The
    // row above it names just a vendor and fits 7.2.
    struct Case {
        const wchar_t* package;
        const wchar_t* inventory;
        bool qualifies;
    } const cases[] = {
        {L"osVendor=\"Velta\" osArch=\"x86\" majorVersion=\"2.6\" minorVersion=\"18\"",
         L"osVendor=\"Velta\" osArch=\"x86\" majorVersion=\"2.6\" minorVersion=\"18\"", true},
        // Package without osArch ("na") against x86 and against another.
        {L"osVendor=\"Velta\" majorVersion=\"2.6\" minorVersion=\"18\"",
         L"osVendor=\"Velta\" osArch=\"x86\" majorVersion=\"2.6\" minorVersion=\"18\"", true},
        {L"osVendor=\"Velta\" majorVersion=\"2.6\" minorVersion=\"18\"",
         L"osVendor=\"Velta\" osArch=\"x86_64\" majorVersion=\"2.6\" minorVersion=\"18\"", false},
        // Inventory without architecture passes against any.
        {L"osVendor=\"Velta\" osArch=\"ppc\" majorVersion=\"2.6\" minorVersion=\"18\"",
         L"osVendor=\"Velta\" majorVersion=\"2.6\" minorVersion=\"18\"", true},
        {L"osVendor=\"Velta\" osArch=\"ppc\"", L"osVendor=\"Velta\" osArch=\"x86\"", false},
        // Vendor compares with case.
        {L"osVendor=\"velta\" osArch=\"x86\"", L"osVendor=\"Velta\" osArch=\"x86\"", false},
        // Service packs: the inventory's at least the package's.
        {L"osVendor=\"V\" majorVersion=\"5\" minorVersion=\"1\" spMajorVersion=\"1\"",
         L"osVendor=\"V\" majorVersion=\"5\" minorVersion=\"1\" spMajorVersion=\"2\"", true},
        {L"osVendor=\"V\" majorVersion=\"5\" minorVersion=\"1\" spMajorVersion=\"2\"",
         L"osVendor=\"V\" majorVersion=\"5\" minorVersion=\"1\" spMajorVersion=\"1\"", false},
        {L"osVendor=\"V\" majorVersion=\"5\" minorVersion=\"1\"",
         L"osVendor=\"V\" majorVersion=\"5\" minorVersion=\"2\"", false},
        // No version at all: any version of that vendor and architecture.
        {L"osVendor=\"V\"", L"osVendor=\"V\" majorVersion=\"7.2\" minorVersion=\"9\" spMajorVersion=\"3\"", true},
        {L"osVendor=\"V\" spMinorVersion=\"1\"", L"osVendor=\"V\" majorVersion=\"7.2\"", false},
    };
    for (const Case& c : cases) {
        // The second entry, with vendor Other, fits none of the inventories. A count of 1 must
        // therefore come from the entry under test, and a filter that lets everything through
        // would give 2.
        const std::wstring package = std::wstring(L"<SoftwareComponent><OperatingSystem ") + c.package +
                                     L"/><OperatingSystem osVendor=\"Other\"/></SoftwareComponent>";
        const std::wstring inventory =
            std::wstring(L"<KRXInventory><OperatingSystem ") + c.inventory + L"/></KRXInventory>";
        const std::vector<QBPackageOS> systems = qualifier(package, inventory).getMatchingOperatingSystems();
        EXPECT_EQ(systems.size(), c.qualifies ? 1u : 0u) << narrow(QBUString(c.package)) << " / "
                                                         << narrow(QBUString(c.inventory));
    }
}

TEST_F(Qualification, InventoryWithoutOperatingSystemMeetsVendorlessEntries)
{
    // The inventory has no vendor to compare, so the V entry must drop out. Of the two entries
    // without a vendor just one may remain: the first also asks for version 9, which this
    // inventory does not have.
    const std::vector<QBPackageOS> systems =
        qualifier(L"<OperatingSystem osArch=\"ppc\" majorVersion=\"9\"/><OperatingSystem osVendor=\"V\"/>"
                  L"<OperatingSystem/>",
                  L"<KRXInventory/>")
            .getMatchingOperatingSystems();
    ASSERT_EQ(systems.size(), 1u);
    EXPECT_TRUE(systems[0].getVendor().empty());
}

TEST_F(Qualification, PackageWithoutOperatingSystemGivesTheRunningOne)
{
    // Neither text contains 2.6.18. With no entry to choose from, the qualifier returns one made
    // from the running system, so the caller does not get an empty list.
    const std::vector<QBPackageOS> systems = qualifier(L"<Device/>", L"<KRXInventory/>").getMatchingOperatingSystems();
    ASSERT_EQ(systems.size(), 1u);
    EXPECT_EQ(systems[0].getVersion().str(), "2.6.18");
}

TEST_F(Qualification, DevicesArePairedWithTheFirstMatchInPackageOrder)
{
    // Inventory device d1 matches device 1 by componentID and device 2 by its PCI numbers, and
    // takes device 1 because that stands first in the package. d2 and d3 also pair with device 1,
    // d4 with device 3 by componentID, and d0 with none. So device 1 appears three times and
    // device 2 not at all.
    const std::wstring package = L"<Device componentID=\"1\"><PCIInfo vendorID=\"A\" deviceID=\"1\"/></Device>"
                                 L"<Device componentID=\"2\"><PCIInfo vendorID=\"A\" deviceID=\"2\"/></Device>"
                                 L"<Device componentID=\"3\"/>";
    const std::wstring inventory = L"<KRXInventory>"
                                   L"<Device display=\"d0\" vendorID=\"A\" deviceID=\"9\" componentID=\"9\"/>"
                                   L"<Device display=\"d1\" vendorID=\"A\" deviceID=\"2\" componentID=\"1\"/>"
                                   L"<Device display=\"d2\" vendorID=\"A\" deviceID=\"1\"/>"
                                   L"<Device display=\"d3\" vendorID=\"A\" deviceID=\"1\"/>"
                                   L"<Device display=\"d4\" componentID=\"3\"/>"
                                   L"</KRXInventory>";
    QBQualifyPackage qualify = qualifier(package, inventory);
    const std::vector<QBPackageDevice> devices = qualify.getMatchingDevices();
    // The two lists run in step: entry i here is the inventory device paired with entry i of
    // devices. An unmatched device such as d0 takes no place in either.
    const std::vector<QBXMLDevice> paired = qualify.getMatchedInventoryDevices();
    ASSERT_EQ(devices.size(), 4u);
    ASSERT_EQ(paired.size(), 4u);
    const int componentIDs[] = {1, 1, 1, 3};
    const char* const displays[] = {"d1", "d2", "d3", "d4"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(devices[i].getComponentID(), componentIDs[i]);
        EXPECT_EQ(narrow(paired[i].getDisplay()), displays[i]);
    }

    // Devices get no substitute entry, unlike systems and operating systems, so an inventory
    // without devices gives two empty lists.
    QBQualifyPackage empty = qualifier(package, L"<KRXInventory/>");
    EXPECT_TRUE(empty.getMatchingDevices().empty());
    EXPECT_TRUE(empty.getMatchedInventoryDevices().empty());
}

}  // namespace
