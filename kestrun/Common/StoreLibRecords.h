// Records exchanged with the StoreLib libraries. Layouts are those of the
// 32-bit x86 ABI the vendor libraries are built for.
#ifndef KESTRUN_STORELIB_RECORDS_H
#define KESTRUN_STORELIB_RECORDS_H

#include "kestrun/Common/FWKTypes.h"

#include <cstddef>

#pragma pack(push, 1)

struct SL_PD_REF {
    U16 deviceId;
    U16 seqNum;
    U8 rsvd[4];
};

union SL_REF_T {
    SL_PD_REF pdRef;
    U8 raw[8];
    U64 genRef;
};

union SL_CMD_PARAM_T {
    U8 cmdParam_1b[8];
    U16 cmdParam_2b[4];
    U32 cmdParam_4b[2];
    U64 cmdParam_8b;
    void* pCmdParam;
};

struct SL_LIB_CMD_PARAM_T {
    U8 cmdType;
    U8 cmd;
    U8 reserved0[2];
    U32 ctrlId;
    SL_REF_T ref;
    SL_CMD_PARAM_T param;
    U32 reserved1;
    U32 dataSize;
    void* pData;
};

static const int SL_MAX_CONTROLLERS = 16;

struct SL_CTRL_LIST_T {
    U16 count;
    U8 flags;
    U8 reserved;
    U32 ctrlId[SL_MAX_CONTROLLERS];
};

static const int SL_SCSI_CDB_MAX = 16;
static const int SL_SENSE_BYTES = 32;
static const int SL_PASSTHRU_HEADER = 64;

struct SL_SCSI_PASSTHRU_T {
    U16 targetId;
    U8 cmd;
    U8 lun;
    U8 dir;
    U8 reserved[3];
    U16 timeout;
    U8 scsiStatus;
    U8 cdbLength;
    U8 cdb[SL_SCSI_CDB_MAX];
    U8 pRequestSenseData[SL_SENSE_BYTES];
    U32 dataSize;
    U8 data[1];
};

// Answer of command {1,19}; the adapter families read driverVersion.
struct MR_DRV_DRIVER_VERSION {
    char signature[12];
    char osName[16];
    char osVersion[12];
    char driverName[20];
    char driverVersion[32];
    char driverReleaseDate[20];
};

#pragma pack(pop)

static_assert(sizeof(void*) == 4, "StoreLib records follow the 32-bit x86 ABI");
static_assert(sizeof(SL_PD_REF) == 8, "SL_PD_REF layout");
static_assert(sizeof(SL_LIB_CMD_PARAM_T) == 36, "SL_LIB_CMD_PARAM_T layout");
static_assert(offsetof(SL_LIB_CMD_PARAM_T, ctrlId) == 4, "ctrlId offset");
static_assert(offsetof(SL_LIB_CMD_PARAM_T, ref) == 8, "reference offset");
static_assert(offsetof(SL_LIB_CMD_PARAM_T, param) == 16, "parameter offset");
static_assert(offsetof(SL_LIB_CMD_PARAM_T, dataSize) == 28, "dataSize offset");
static_assert(offsetof(SL_LIB_CMD_PARAM_T, pData) == 32, "pData offset");
static_assert(sizeof(SL_CTRL_LIST_T) == 68, "SL_CTRL_LIST_T layout");
static_assert(offsetof(SL_SCSI_PASSTHRU_T, timeout) == 8, "timeout offset");
static_assert(offsetof(SL_SCSI_PASSTHRU_T, scsiStatus) == 10, "scsiStatus offset");
static_assert(offsetof(SL_SCSI_PASSTHRU_T, cdb) == 12, "cdb offset");
static_assert(offsetof(SL_SCSI_PASSTHRU_T, pRequestSenseData) == 28, "sense offset");
static_assert(offsetof(SL_SCSI_PASSTHRU_T, dataSize) == 60, "dataSize offset");
static_assert(offsetof(SL_SCSI_PASSTHRU_T, data) == 64, "data offset");

static_assert(sizeof(MR_DRV_DRIVER_VERSION) == 112, "MR_DRV_DRIVER_VERSION layout");
static_assert(offsetof(MR_DRV_DRIVER_VERSION, driverVersion) == 60, "driverVersion offset");

typedef U32 (*ProcessLibCommandFn)(SL_LIB_CMD_PARAM_T*);

// Result codes that the program interprets, defined here only.
static const U32 SL_SUCCESS = 0;
static const U32 SL_ERR_LIB_NOT_LOADED = 0x8002;
static const U32 SL_ERR_INVALID_CTRL = 0x800A;
// The device was busy; a download that still ends with it failed its
// buffer write (status 18).
static const U32 SL_ERR_BUSY = 0x8009;
// Try again; retried like a busy device, but a plain failure at the end.
static const U32 SL_ERR_RETRY = 0x8017;
// The device reported sense data (the expander asks for it and retries).
static const U32 SL_ERR_CHECK_SENSE = 45;
// The device write failed (status 18).
static const U32 SL_ERR_WRITE = 46;
// The range of flash results that mean an image the controller refused
// (status 2).
static const U32 SL_ERR_FLASH_BAD_IMAGE_FIRST = 0x800F;
static const U32 SL_ERR_FLASH_BAD_IMAGE_LAST = 0x8014;
// The RAID library has no controllers / no logical drive uses the drive.
static const U32 SL_ERR_NO_CONTROLLERS = 0x801A;
static const U32 SL_ERR_NO_LD = 0x8019;

// The data directions of a pass-through record.
static const U8 SL_DIR_NONE = 0;
static const U8 SL_DIR_TO_DEVICE = 1;
static const U8 SL_DIR_FROM_DEVICE = 2;
static const U8 SL_DIR_BOTH = 3;
// The flash type of every command that flashes nothing.
static const U8 SL_NO_FLASH = 255;

#endif
