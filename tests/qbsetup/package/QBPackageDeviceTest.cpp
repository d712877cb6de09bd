// Whether a package device is a given inventory device: PCI entries first,
// in order, then the component ids; and the pairing index that gives the
// same answers without walking every package device.
#include "tests/qbsetup/package/PackageFixture.h"
#include "qbsetup/package/QBDeviceIndex.h"
#include "qbsetup/package/QBPackageDevice.h"
#include "qbsetup/framework/QBXMLDevice.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using package_testing::narrow;

namespace {

class PCIMatching : public package_testing::PackageTest {};

QBXMLDevice inventoryDevice(const std::wstring& attributes)
{
    return QBXMLDevice(QBUString(L"<Device " + attributes + L"></Device>"));
}

TEST_F(PCIMatching, EntryAgainstInventoryDevice)
{
    const std::wstring inventory = L"vendorID=\"1A2B\" deviceID=\"0079\" subVendorID=\"1A2B\" subDeviceID=\"1F10\"";
    struct Case {
        const wchar_t* entry;
        const wchar_t* device;
        bool matches;
    } const cases[] = {
        // Only vendor and device ids: any subsystem ids.
        {L"vendorID=\"1A2B\" deviceID=\"0079\"", nullptr, true},
        // Spellings of the same numbers.
        {L"vendorID=\"0x1a2b\" deviceID=\"79\" subVendorID=\"0X1A2B\" subDeviceID=\"1f10\"", nullptr, true},
        {L"vendorID=\" 1A2B\" deviceID=\"00000079\"", nullptr, true},
        {L"vendorID=\"1A2B\" deviceID=\"0078\"", nullptr, false},
        {L"vendorID=\"1A2C\" deviceID=\"0079\"", nullptr, false},
        // Subsystem vendor given, subsystem device missing.
        {L"vendorID=\"1A2B\" deviceID=\"0079\" subVendorID=\"1A2B\"", nullptr, true},
        {L"vendorID=\"1A2B\" deviceID=\"0079\" subVendorID=\"1A2C\"", nullptr, false},
        {L"vendorID=\"1A2B\" deviceID=\"0079\" subDeviceID=\"1F11\"", nullptr, false},
        // Device and vendor ids are no wildcards.
        {L"deviceID=\"0079\"", nullptr, false},
        {L"vendorID=\"1A2B\"", nullptr, false},
        // An inventory id of -1 is no wildcard either.
        {L"vendorID=\"1A2B\" deviceID=\"0079\" subDeviceID=\"1F10\"",
         L"vendorID=\"1A2B\" deviceID=\"0079\" subVendorID=\"1A2B\"", false},
        {L"vendorID=\"1A2B\"", L"vendorID=\"1A2B\" subVendorID=\"1A2B\"", true},
    };
    for (const Case& c : cases) {
        const QBPCIInfo entry{QBUString(std::wstring(L"<PCIInfo ") + c.entry + L"/>")};
        const QBXMLDevice device = inventoryDevice(c.device ? c.device : inventory.c_str());
        EXPECT_EQ(entry.matches(device), c.matches) << narrow(QBUString(c.entry));
    }
}

TEST_F(PCIMatching, PackageDeviceFallsBackToComponentId)
{
    const std::wstring pci = L"vendorID=\"1A2B\" deviceID=\"0079\"";
    struct Case {
        const wchar_t* package;
        const wchar_t* device;
        bool matches;
    } const cases[] = {
        // A matching PCI entry wins whatever the component ids are.
        {L"<Device componentID=\"5\"><PCIInfo vendorID=\"1A2B\" deviceID=\"0079\"/></Device>",
         L"vendorID=\"1A2B\" deviceID=\"0079\" componentID=\"6\"", true},
        // Failing PCI entries, same component id.
        {L"<Device componentID=\"5\"><PCIInfo vendorID=\"9999\" deviceID=\"0079\"/></Device>",
         L"vendorID=\"1A2B\" deviceID=\"0079\" componentID=\"005\"", true},
        {L"<Device componentID=\"5\"><PCIInfo vendorID=\"9999\" deviceID=\"0079\"/></Device>",
         L"vendorID=\"1A2B\" deviceID=\"0079\" componentID=\"6\"", false},
        // No PCIInfo: component id alone.
        {L"<Device componentID=\"0012\"/>", L"componentID=\"12\"", true},
        // Both sides read as 0.
        {L"<Device/>", L"vendorID=\"1\"", true},
        {L"<Device/>", L"componentID=\"\"", true},
        {L"<Device/>", L"componentID=\"x12\"", true},
        {L"<Device/>", L"componentID=\"12\"", false},
        // A later entry may match.
        {L"<Device componentID=\"5\"><PCIInfo vendorID=\"9\" deviceID=\"9\"/>"
         L"<PCIInfo vendorID=\"1a2b\" deviceID=\"79\"/></Device>",
         L"vendorID=\"1A2B\" deviceID=\"0079\" componentID=\"6\"", true},
    };
    for (const Case& c : cases) {
        const QBPackageDevice device{QBUString(c.package)};
        EXPECT_EQ(device.matches(inventoryDevice(c.device)), c.matches) << narrow(QBUString(c.package));
    }
}

// The index must give what a walk over QBPackageDevice::matches gives, for
// lists with repeated devices, shared ids, wildcards and component ids.
TEST_F(PCIMatching, IndexAnswersAsTheWalkDoes)
{
    std::mt19937 random(20261226);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const wchar_t* const ids[] = {L"", L"0001", L"0x2", L"3", L"zz"};
    auto attribute = [&](const wchar_t* name) {
        const wchar_t* value = ids[pick(5)];
        return *value ? std::wstring(L" ") + name + L"=\"" + value + L"\"" : std::wstring();
    };
    for (int round = 0; round < 40; ++round) {
        std::vector<QBPackageDevice> devices;
        const int count = 1 + pick(12);
        for (int i = 0; i < count; ++i) {
            std::wstring text = L"<Device componentID=\"" + std::to_wstring(pick(4)) + L"\">";
            for (int e = pick(3); e > 0; --e)
                text += L"<PCIInfo" + attribute(L"vendorID") + attribute(L"deviceID") + attribute(L"subVendorID") +
                        attribute(L"subDeviceID") + L"/>";
            devices.push_back(QBPackageDevice(QBUString(text + L"</Device>")));
            if (pick(4) == 0)
                devices.push_back(devices[static_cast<std::size_t>(pick(static_cast<int>(devices.size())))]);
        }
        const QBDeviceIndex index(devices);
        for (int probe = 0; probe < 40; ++probe) {
            const QBXMLDevice device = inventoryDevice(attribute(L"vendorID") + attribute(L"deviceID") +
                                                       attribute(L"subVendorID") + attribute(L"subDeviceID") +
                                                       L" componentID=\"" + std::to_wstring(pick(5)) + L"\"");
            std::vector<int> expected;
            for (std::size_t i = 0; i < devices.size(); ++i) {
                if (devices[i].matches(device))
                    expected.push_back(static_cast<int>(i));
            }
            EXPECT_EQ(index.allMatches(device), expected);
            EXPECT_EQ(index.firstMatch(device), expected.empty() ? -1 : expected.front());
        }
    }
}

}  // namespace
