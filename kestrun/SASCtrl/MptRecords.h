// The request records the Fusion-MPT control drivers (mptctl, mpt2ctl) take
// by address on their control nodes. Written from the fields the adapter
// reset relies on; every record keeps the 32-bit little-endian layout the
// drivers expect, which the static_asserts pin down.
#ifndef KESTRUN_MPT_RECORDS_H
#define KESTRUN_MPT_RECORDS_H

#include "kestrun/Common/FWKTypes.h"

#include <cstddef>
#include <cstdint>

// First-generation request numbers (mptctl).
constexpr unsigned long MPTEVENTQUERY = 0xC0146D15UL;
constexpr unsigned long MPTIOCINFO = 0xC05C6D11UL;
constexpr unsigned long MPTIOCINFO1 = 0xC0546D11UL;
constexpr unsigned long MPTHARDRESET = 0xC00C6D18UL;
// Second-generation request numbers (mpt2ctl).
constexpr unsigned long MPT2IOCINFO = 0xC05C4C11UL;
constexpr unsigned long MPT2HARDRESET = 0xC00C4C18UL;

struct mpt_ioctl_header {
    U32 iocnum;
    U32 port;
    int32_t maxDataSize;
};

struct mpt_ioctl_eventquery {
    mpt_ioctl_header hdr;
    U16 eventEntries;
    U16 reserved;
    U32 eventTypes;
};

// The PCI location word: device in bits 0-4, function in bits 5-7, bus in
// bits 8-31. Kept as a plain word and decoded with shifts so the layout
// does not hang on how a compiler packs bit fields.
struct mpt_pci_location {
    U32 word;
    U32 segmentID;
};

// The information fields both request forms share, behind the header.
struct mpt_iocinfo_fields {
    int32_t adapterType;
    int32_t port;
    int32_t pciId;
    int32_t hwRev;
    int32_t subSystemDevice;
    int32_t subSystemVendor;
    int32_t numDevices;
    int32_t FWVersion;
    int32_t BIOSVersion;
    char driverVersion[32];
    char busChangeEvent;
    char hostId;
    char rsvd[2];
};

struct mpt_ioctl_iocinfo {
    mpt_ioctl_header hdr;
    mpt_iocinfo_fields info;
    mpt_pci_location pciInfo;
};

// The older, shorter information record: no PCI location.
struct mpt_ioctl_iocinfo_rev1 {
    mpt_ioctl_header hdr;
    mpt_iocinfo_fields info;
};

struct mpt_ioctl_diag_reset {
    mpt_ioctl_header hdr;
};

struct mpt2_ioctl_header {
    U32 ioc_number;
    U32 port_number;
    U32 max_data_size;
};

struct mpt2_ioctl_iocinfo {
    mpt2_ioctl_header hdr;
    U32 adapter_type;
    U32 port_number;
    U32 pci_id;
    U32 hw_rev;
    U32 subsystem_device;
    U32 subsystem_vendor;
    U32 rsvd0;
    U32 firmware_version;
    U32 bios_version;
    U8 driver_version[32];
    U8 rsvd1;
    U8 scsi_id;
    U8 rsvd2;
    U8 padding;
    mpt_pci_location pci_information;
};

struct mpt2_ioctl_diag_reset {
    mpt2_ioctl_header hdr;
};

static_assert(sizeof(mpt_ioctl_header) == 12, "mpt_ioctl_header layout");
static_assert(sizeof(mpt_ioctl_eventquery) == 20, "mpt_ioctl_eventquery layout");
static_assert(offsetof(mpt_ioctl_eventquery, eventTypes) == 16, "mpt_ioctl_eventquery layout");
static_assert(sizeof(mpt_ioctl_iocinfo) == 92, "mpt_ioctl_iocinfo layout");
static_assert(offsetof(mpt_ioctl_iocinfo, info) == 12, "mpt_ioctl_iocinfo layout");
static_assert(offsetof(mpt_iocinfo_fields, driverVersion) == 36, "mpt_ioctl_iocinfo layout");
static_assert(offsetof(mpt_iocinfo_fields, busChangeEvent) == 68, "mpt_ioctl_iocinfo layout");
static_assert(offsetof(mpt_ioctl_iocinfo, pciInfo) == 84, "mpt_ioctl_iocinfo layout");
static_assert(sizeof(mpt_ioctl_iocinfo_rev1) == 84, "mpt_ioctl_iocinfo_rev1 layout");
static_assert(sizeof(mpt_ioctl_diag_reset) == 12, "mpt_ioctl_diag_reset layout");
static_assert(sizeof(mpt2_ioctl_header) == 12, "mpt2_ioctl_header layout");
static_assert(sizeof(mpt2_ioctl_iocinfo) == 92, "mpt2_ioctl_iocinfo layout");
static_assert(offsetof(mpt2_ioctl_iocinfo, driver_version) == 48, "mpt2_ioctl_iocinfo layout");
static_assert(offsetof(mpt2_ioctl_iocinfo, scsi_id) == 81, "mpt2_ioctl_iocinfo layout");
static_assert(offsetof(mpt2_ioctl_iocinfo, pci_information) == 84, "mpt2_ioctl_iocinfo layout");
static_assert(sizeof(mpt2_ioctl_diag_reset) == 12, "mpt2_ioctl_diag_reset layout");

inline unsigned mptLocationBus(U32 word) { return word >> 8; }
inline unsigned mptLocationDevice(U32 word) { return word & 0x1Fu; }
inline unsigned mptLocationFunction(U32 word) { return (word >> 5) & 0x7u; }

// The port found for an adapter, handed from findPort to ResetController.
struct MPT_PORT {
    int portNumber;
    char portName[16];
    char driverName[32];
    int fileHandle;
    int ioctlValue;
};

#endif
