/*
 * Checks how a controller device turns a raw information record, a PCI record and version texts
 * into the identity it reports. The tests fill the records by hand and pass them to the take
 * functions of a controller double, then compare the getters with the expected values. One test
 * uses a local class built with a null pointer instead, to show the defaults left when no
 * information arrives. The last two feed version pairs and byte arrays to the comparison and the
 * checksum.
 */
#include "tests/kestrun/Common/DeviceBaseDoubles.h"
#include "kestrun/Common/MRRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// The record is value-initialised, so the bytes behind each copied text are zero and end it; the
// copies bring no terminator. Lengths are not checked, so both texts must fit their fields. The
// package is a std::string because one case has a zero byte in its middle.
std::unique_ptr<MR_CTRL_INFO> ctrlInfo(const std::string& package, const char* product)
{
    std::unique_ptr<MR_CTRL_INFO> info(new MR_CTRL_INFO());
    std::memcpy(info->packageVersion, package.data(), package.size());
    std::memcpy(info->productName, product, std::strlen(product));
    info->pci.vendorId = 0x1000;
    info->pci.devId = 0x60;
    info->pci.subVendorId = 0x1028;
    info->pci.subDevId = 0x1F0A;
    return info;
}

void setComponent(MR_CTRL_INFO& info, int i, const char* name, const char* version)
{
    std::memcpy(info.imageComponent[i].name, name, std::strlen(name));
    std::memcpy(info.imageComponent[i].version, version, std::strlen(version));
}

}  // namespace

TEST(ControllerBase, FirmwareLevelFromPackageOrLastAppComponent)
{
    struct Case {
        std::string package;
        int components;
        const char* expected;
    } cases[] = {
        {"  12.10.0-0025  ", 0, "12.10.0-0025"},
        {std::string("1.2\0 tail", 9), 0, "1.2"},
        {"        ", 0, "Not Defined"},
        {"", 3, "3.0 second"},
        {"", 9, "8 last slot"},  // a count past the record's eight entries stops at them
    };
    for (const Case& c : cases) {
        auto info = ctrlInfo(c.package, "RAID Adapter");
        info->imageComponentCount = static_cast<U32>(c.components);
        // Slot 2 wins over slot 0: the last component whose name contains APP gives the level, so
        // "xAPPx" counts and "BIOS" does not. The package text is empty here, which is what sends
        // the lookup to the components.
        if (c.components == 3) {
            setComponent(*info, 0, "APP", " 2.0 first ");
            setComponent(*info, 1, "BIOS", "9.9");
            setComponent(*info, 2, "xAPPx", "3.0 second");
        } else if (c.components == 9) {
            setComponent(*info, 7, "APP", "8 last slot");
            // What a ninth entry would be, in the bytes behind the eighth: a
            // walk that went past the record would take it.
            static_assert(sizeof info->reserved1 >= sizeof(MR_FLASH_COMP_INFO), "room for a ninth entry");
            MR_FLASH_COMP_INFO beyond = {};
            std::memcpy(beyond.name, "APP", 3);
            std::memcpy(beyond.version, "9 beyond", 8);
            std::memcpy(info->reserved1, &beyond, sizeof beyond);
        }
        doubles::Controller ctrl(0x1);
        ctrl.takeControllerInfo(*info, 1);
        EXPECT_EQ(c.expected, ctrl.getFirmwareLevel()) << c.package;
        EXPECT_EQ("RAID Adapter Controller 1", ctrl.getDeviceName());
        // The four ids differ from each other, so two getters or fields that were swapped would
        // show up.
        EXPECT_EQ(0x1000u, ctrl.getVendorPciId());
        EXPECT_EQ(0x60u, ctrl.getDevicePciId());
        EXPECT_EQ(0x1F0Au, ctrl.getSubDevicePciId());
        EXPECT_EQ(0x1028u, ctrl.getSubVendorPciId());
    }
}

TEST(ControllerBase, PciLocationAndIdentityWithoutLibrary)
{
    doubles::Controller ctrl(0x2000003);
    // Both numbers are printed in lower-case hexadecimal without a prefix; fffe is the device id a
    // controller has when none is given.
    EXPECT_EQ("CtrlId 2000003 DeviceId fffe", ctrl.getstrEnumId());
    MR_DRV_PCI_INFORMATION pci = {};
    pci.busNumber = 16;
    pci.deviceNumber = 3;
    pci.functionNumber = 1;
    ctrl.takePCIInfo(pci);
    EXPECT_EQ(16, ctrl.getSCSIBus());
    EXPECT_EQ(3, ctrl.getSCSIDevice());
    EXPECT_EQ(1, ctrl.getSCSIFunction());
}

// Unreadable information: the object stays usable with status 1.
TEST(ControllerBase, UnreadableInformationGivesStatusOne)
{
    class Real : public FWKControllerDevice {
    public:
        Real() : FWKControllerDevice(0x1, 0, nullptr) {}
        bool depCheck() override { return true; }
        int updateDevice(ImageFiles*) override { return 0; }
        int populateFileVersion(ImageFiles*) override { return 0; }
        int getFWImageFiles(ImageFiles*) override { return 0; }
    } ctrl;
    EXPECT_EQ(1u, ctrl.getUpdateStatus());
    EXPECT_EQ("Not Defined", ctrl.getFirmwareLevel());
    EXPECT_EQ("", ctrl.getDeviceName());
    EXPECT_EQ(0u, ctrl.getVendorPciId());
    EXPECT_EQ(0, ctrl.getSCSIBus());
    EXPECT_EQ(0xFFFE, ctrl.getDeviceId());
}

TEST(ControllerBase, OutOfDateIsPlainByteComparison)
{
    struct Case {
        const char* image;
        const char* installed;
        bool outOfDate;
    } cases[] = {
        {"9.1", "10.0", true}, {"12.0", "Not Defined", false}, {"1.0", "1.0", false},
        {"a1", "A1", true},    {"A1", "a1", false},            {"1.0.1", "1.0", true},
    };
    // Bytes decide, not numbers: "9.1" beats "10.0" because '9' is above '1', "12.0" loses to "Not
    // Defined" because '1' is below 'N', and "1.0.1" beats its own prefix "1.0".
    for (const Case& c : cases) {
        doubles::Controller ctrl;
        ctrl.setIdentity("x", c.installed);
        ctrl.setResult(15, 0, c.image);
        EXPECT_EQ(c.outOfDate, ctrl.isOutOfDate()) << c.image << " vs " << c.installed;
    }
}

TEST(ControllerBase, WordChecksum)
{
    doubles::Controller ctrl;
    U8 bytes[8] = {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    // The words are added as 32-bit little-endian values and the carry is lost: 1 + 0xFFFFFFFF
    // gives 0. Below, 0x04030201 + 0x10 gives 0x04030211. A size of zero or one that is no
    // multiple of four gives 0xFFFFFFFF.
    EXPECT_EQ(0u, ctrl.setCheckSum(bytes, 8));
    U8 words[8] = {0x01, 0x02, 0x03, 0x04, 0x10, 0, 0, 0};
    EXPECT_EQ(0x04030211u, ctrl.setCheckSum(words, 8));
    for (U32 size : {0u, 3u, 6u})
        EXPECT_EQ(0xFFFFFFFFu, ctrl.setCheckSum(bytes, size)) << size;
}
