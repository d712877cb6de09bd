// Answers of the StoreLib controller and device information commands, as the
// device bases read them. Only the fields kestrun interprets are named; the
// rest of each record is the library's and is kept as reserved bytes so the
// named fields sit at the 32-bit library's offsets.
#ifndef KESTRUN_MR_RECORDS_H
#define KESTRUN_MR_RECORDS_H

#include "kestrun/Common/StoreLibRecords.h"
#include "kestrun/Common/StoreLibCommands.h"

#include <cstddef>
#include <cstring>

#pragma pack(push, 1)

// One firmware component of the controller's flash.
struct MR_FLASH_COMP_INFO {
    char name[8];
    char version[32];
    char buildDate[16];
    char buildTime[16];
};

struct MR_CTRL_PCI_INFO {
    U16 vendorId;
    U16 devId;
    U16 subVendorId;
    U16 subDevId;
    U8 reserved[24];
};

static const int MR_MAX_IMAGE_COMPONENTS = 8;

// Answer of command {1,0}.
struct MR_CTRL_INFO {
    MR_CTRL_PCI_INFO pci;
    U8 reserved0[148];
    U32 imageComponentCount;
    MR_FLASH_COMP_INFO imageComponent[MR_MAX_IMAGE_COMPONENTS];
    U8 reserved1[584];
    char productName[80];
    U8 reserved2[176];
    char packageVersion[96];
    U8 reserved3[352];
};

// Answer of command {1,11}.
struct MR_DRV_PCI_INFORMATION {
    U32 busNumber;
    U8 deviceNumber;
    U8 functionNumber;
    U8 reserved[106];
};

static const int MR_PD_INQUIRY_BYTES = 96;

// Answer of command {2,0}. state holds the interface type in the top four
// bits of its second byte (record byte 189).
struct MR_PD_INFO {
    U8 reserved0[4];
    U8 inquiryData[MR_PD_INQUIRY_BYTES];
    U8 reserved1[88];
    U8 state[4];
    U8 reserved2[176];
    U16 security;
    U8 reserved3[142];
};

#pragma pack(pop)

static_assert(sizeof(MR_FLASH_COMP_INFO) == 72, "MR_FLASH_COMP_INFO layout");
static_assert(sizeof(MR_CTRL_INFO) == 2048, "MR_CTRL_INFO layout");
static_assert(offsetof(MR_CTRL_INFO, pci) + offsetof(MR_CTRL_PCI_INFO, devId) == 2, "devId offset");
static_assert(offsetof(MR_CTRL_INFO, pci) + offsetof(MR_CTRL_PCI_INFO, subVendorId) == 4, "subVendorId offset");
static_assert(offsetof(MR_CTRL_INFO, pci) + offsetof(MR_CTRL_PCI_INFO, subDevId) == 6, "subDevId offset");
static_assert(offsetof(MR_CTRL_INFO, imageComponentCount) == 180, "imageComponentCount offset");
static_assert(offsetof(MR_CTRL_INFO, imageComponent) == 184, "imageComponent offset");
static_assert(offsetof(MR_CTRL_INFO, productName) == 1344, "productName offset");
static_assert(offsetof(MR_CTRL_INFO, packageVersion) == 1600, "packageVersion offset");
static_assert(sizeof(MR_DRV_PCI_INFORMATION) == 112, "MR_DRV_PCI_INFORMATION layout");
static_assert(offsetof(MR_DRV_PCI_INFORMATION, deviceNumber) == 4, "deviceNumber offset");
static_assert(offsetof(MR_DRV_PCI_INFORMATION, functionNumber) == 5, "functionNumber offset");
static_assert(sizeof(MR_PD_INFO) == 512, "MR_PD_INFO layout");
static_assert(offsetof(MR_PD_INFO, inquiryData) == 4, "inquiryData offset");
static_assert(offsetof(MR_PD_INFO, state) == 188, "state offset");
static_assert(offsetof(MR_PD_INFO, security) == 368, "security offset");

// A zeroed command record for one information read into `data`.
inline SL_LIB_CMD_PARAM_T infoCommand(StoreLibCommand command, U32 ctrlId, void* data, U32 dataSize)
{
    SL_LIB_CMD_PARAM_T lcp;
    std::memset(&lcp, 0, sizeof(lcp));
    lcp.cmdType = command.type;
    lcp.cmd = command.cmd;
    lcp.ctrlId = ctrlId;
    lcp.dataSize = dataSize;
    lcp.pData = data;
    return lcp;
}

#endif
