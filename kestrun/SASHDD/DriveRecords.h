// RAID-library records the drive family reads or writes for the drive
// prerequisites and for patrol read. Little-endian, 32-bit x86 layout.
#ifndef KESTRUN_SASHDD_DRIVE_RECORDS_H
#define KESTRUN_SASHDD_DRIVE_RECORDS_H

#include "kestrun/Common/FWKTypes.h"

#include <cstddef>

#pragma pack(push, 1)

// Filled by the patrol read status command; stop_PR looks only at state, to find the controllers
// where a run is in progress.
struct MR_PR_STATUS {
    U32 numIteration;
    U8 state;
    U8 numPdDone;
    U8 reserved[10];
};

// Read whole, changed only in opMode and written back whole, so the remaining fields must travel
// unchanged to keep the controller's schedule and exclusions.
struct MR_PR_PROPERTIES {
    U8 opMode;
    U8 maxPD;
    U8 options;
    U8 excludeLdCount;
    U16 excludedLD[64];
    U8 curPdMap[32];
    U8 lastPdMap[32];
    U32 nextExec;
    U32 execFreq;
    U32 clearFreq;
};

// Also passed as the reference argument when patrol read properties are set, which is why it is
// read immediately before.
struct MR_CTRL_PROP {
    U16 seqNum;
    U16 predFailPollInterval;
    U16 intThrottleCount;
    U16 intThrottleTimeUs;
    U8 rest[56];
};

struct MR_PD_PROGRESS {
    U32 active;
    U32 rebuildProgress;
    U32 patrolProgress;
    U32 clearProgress;
    U8 reserved[16];
};

// count comes from the library and must be limited to the 64 entries before targetId is indexed.
struct SL_LD_OF_PD_T {
    U32 count;
    U8 targetId[64];
};

struct MR_LD_LIST_ENTRY {
    U32 ref;
    U8 state;
    U8 reserved[3];
    U64 size;
};

// An 8 byte head and 64 entries of 16 bytes give the 1032 bytes asserted below.
struct MR_LD_LIST {
    U32 ldCount;
    U32 reserved;
    MR_LD_LIST_ENTRY ldList[64];
};

struct MR_LD_INFO {
    U8 reserved0[302];
    U8 reconstructActive;
    U8 reserved1[81];
};

struct MR_LD_PROGRESS {
    U32 active;
    U8 progress[32];
};

struct SL_LD_REF {
    U16 seqNum;
    U8 targetId;
    U8 rsvd[5];
};

#pragma pack(pop)

// The library fills these records by byte position, so a changed field must stop the build. For
// example, curPdMap lies at 4 + 64 * 2 = 132.
static_assert(sizeof(MR_PR_STATUS) == 16, "MR_PR_STATUS layout");
static_assert(offsetof(MR_PR_STATUS, state) == 4, "MR_PR_STATUS state offset");
static_assert(sizeof(MR_PR_PROPERTIES) == 208, "MR_PR_PROPERTIES layout");
static_assert(offsetof(MR_PR_PROPERTIES, curPdMap) == 132, "curPdMap offset");
static_assert(offsetof(MR_PR_PROPERTIES, nextExec) == 196, "nextExec offset");
static_assert(sizeof(MR_CTRL_PROP) == 64, "MR_CTRL_PROP layout");
static_assert(sizeof(MR_PD_PROGRESS) == 32, "MR_PD_PROGRESS layout");
static_assert(sizeof(SL_LD_OF_PD_T) == 68, "SL_LD_OF_PD_T layout");
static_assert(sizeof(MR_LD_LIST_ENTRY) == 16, "MR_LD_LIST entry layout");
static_assert(sizeof(MR_LD_LIST) == 1032, "MR_LD_LIST layout");
static_assert(sizeof(MR_LD_INFO) == 384, "MR_LD_INFO layout");
static_assert(offsetof(MR_LD_INFO, reconstructActive) == 302, "reconstructActive offset");
static_assert(sizeof(MR_LD_PROGRESS) == 36, "MR_LD_PROGRESS layout");
static_assert(sizeof(SL_LD_REF) == 8, "SL_LD_REF layout");

// Bits of the progress words.
static const U32 MR_PD_PROGRESS_COPYBACK = 0x08;
// These are bits to be tested with a mask, as several may be set together; the state and mode
// values further down are compared for equality.
static const U32 MR_LD_PROGRESS_CC = 0x01;
static const U32 MR_LD_PROGRESS_BGI = 0x02;
static const U32 MR_LD_PROGRESS_RECON = 0x08;
static const U8 MR_LD_STATE_PARTIALLY_DEGRADED = 1;
static const U8 MR_LD_STATE_DEGRADED = 2;
static const U16 MR_PD_SECURITY_LOCKED = 0x08;
static const U8 MR_PR_OPMODE_DISABLED = 2;
static const U8 MR_PR_STATE_RUNNING = 2;

#endif
