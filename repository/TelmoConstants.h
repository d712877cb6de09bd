// The repository client's named constants: repository types, entry and
// change-log modes, one-byte error codes, limits, command bytes and the
// request and response lengths of every request.
#ifndef REPOSITORY_TELMO_CONSTANTS_H
#define REPOSITORY_TELMO_CONSTANTS_H

#include <cstdint>

// Repository type reported by the controller.
enum etelmoSupport { noTelmoPresent = 0, fullTelmoPresent = 1, TelmoLite = 2, Liter = 3 };

// Mode of a queued repository entry or change-log request.
// A fixed underlying type: modes read from outside (or out of range in a
// table) must stay well-defined values the writers can reject.
enum exmlMode : int {
    filecopy = 1,
    dircopy = 2,
    filemove = 3,
    dirmove = 4,
    filedelete = 5,
    dirdelete = 6,
    fileappend = 7,
    dirmake = 8,
    ssib = 9,
    twl_update_records = 10,
    twl_update_entire_inventory = 11,
    twl_query_current_records = 12,
    twl_query_history_records = 13,
    twl_query_event_records = 14,
    twl_query_dependency = 15
};

enum : uint8_t {
    VRIM_OK_CODE = 0,
    VRIM_IPMIERROR = 1,
    VRIM_NOTELMOSESS = 2,
    VRIM_INVTELMOPART = 3,
    VRIM_PARTSIZESMALL = 4,
    VRIM_GETSESSFAIL = 5,
    VRIM_NOSRCFILE = 6,
    VRIM_NODESTFILE = 7,
    VRIM_SRCFILEMISSING = 8,
    VRIM_ADDORDERERROR = 9,
    VRIM_DIRISEMPTY = 11,
    VRIM_EWRONGORDER = 12,
    VRIM_HASHMISMATCH = 13,
    VRIM_NODYNPRESENT = 14,
    VRIM_INSTIPMIERROR = 15,
    VRIM_WEXONOTPRES = 16, // IPMI library absent and its install script missing
    VRIM_NOINSTANCE = 17,
    VRIM_NOSUCHREQUEST = 18,
    VRIM_INVPARTNAME = 19,
    VRIM_NOTELMOPRESENT = 20,
    VRIM_TELMODISABLED = 21,
    VRIM_DYNPARTERR = 22,
    VRIM_DETACHFAILED = 23,
    VRIM_SMCFAILED = 24,
    VRIM_DELETEDROPBOXERR = 25,
    VRIM_READWRITEERR = 26,
    VRIM_FINDMOUNTERR = 27,
    VRIM_CMDTIMEDOUT = 28,
    VRIM_SESSIONACTIVE = 29,
    VRIM_ENDSESSERR = 30,
    VRIM_INTERROR = 31,
    VRIM_INVTWLREQ = 32,
    VRIM_NOFILEFOUND = 33,
    VRIM_GETSTATFAIL = 34,
    VRIM_DYNPARTEXISTS = 35,
    VRIM_SIZEGT2GB = 36,
    VRIM_ATTACHPARTFAIL = 37,
    VRIM_NOSPACEONTELMO = 38,
    VRIM_GOTNOHANDLE = 39,
    VRIM_PARTNOTMOUNTED = 40,
    VRIM_FINDVOLFAILED = 41,
    VRIM_GETVOLINFO = 42,
    VRIM_FINDNEXTVOL = 43,
    VRIM_DELDYNPARTERR = 44,
    VRIM_GTASFAILED = 45,
    VRIM_WEXOINSTALLERROR = 46,
    VRIM_COPYVERIFYFAIL = 47,
    VRIM_GETSTATEERROR = 48,
    VRIM_SETSTATEERROR = 49,
    VRIM_RESEXTCFG = 50,
    VRIM_SETEXTCFG = 51,
    VRIM_UNSUPPORTEDOS = 52,
    VRIM_PACKAGEXMLERROR = 53,
    VRIM_INVALID_QUERY = 54,
    VRIM_TELMO_DISABLED = 55
};

constexpr int VRIM_MAXPOLLCNT = 3000;
constexpr uint16_t TELMO_SESSION_TIMEOUT = 1200;
constexpr uint32_t DYNCHUNK_SZ = 32768;
constexpr uint32_t MAXCHUNK_SZ = 0x80000000u;
constexpr int maxPartitions = 257;

// Data byte 0: network function shifted left by two, LUN 0.
constexpr uint8_t TELMO_NETFUN_LUN = 0xC0; // OEM 0x30
constexpr uint8_t APP_NETFUN_LUN = 0x18;   // application 0x06

// Command byte of an OEM request.
enum eOEMIPMIRequestType : uint8_t {
    TELMO_IPMI_OEM_CMD = 0xA2,
    TELMO_GET_TYPE_CMD = 0xAD,
    TELMO_GET_ACCESS_STATE_CMD = 0xAE
};

// Completion codes (answer data byte 2).
enum : uint8_t {
    TELMO_SUCCESS = 0,
    TELMO_FAILURE = 1,
    TELMO_PENDING = 2,
    TELMO_INVALID = 3,
    TELMO_OVERFLOW = 4,
    TELMO_DISABLED = 5,
    TELMO_BMAP_IMAGE_INVALID = 6,
    TELMO_SESSION_IN_PROGRESS = 7,
    TELMO_PARTITIONS_ATTACHED = 8,
    TELMO_INPROCESS = 0xFF
};

// Repository subcommands (command 0xA2, data byte 2).
enum : uint8_t {
    SUB_BEGIN_SESSION = 0,
    SUB_END_SESSION = 1,
    SUB_PART_BITMAPS = 3,
    SUB_PART_INFO = 4,
    SUB_ATTACH = 5,
    SUB_DETACH = 6,
    SUB_CREATE_DYNPART = 7,
    SUB_DELETE_DYNPART = 8,
    SUB_HASH = 9,
    SUB_STATUS = 10,
    SUB_SET_FLAG = 0x11
};

enum : uint16_t {
    BEGINTELMOSESS_REQLEN = 8, BEGINTELMOSESS_RSPLEN = 9,
    ENDTELMOSESS_REQLEN = 7, ENDTELMOSESS_RSPLEN = 5,
    GETPARTINDEX_REQLEN = 7, GETPARTINDEX_RSPLEN = 13,
    GETPARTINFO_REQLEN = 9, GETPARTINFO_RSPLEN = 14,
    ATTACHPART_REQLEN = 13, ATTACHPART_RSPLEN = 7,
    DETACHPART_REQLEN = 13, DETACHPART_RSPLEN = 7,
    CREATEDYNPART_REQLEN = 14, CREATEDYNPART_RSPLEN = 9,
    DELETEDYNPART_REQLEN = 11, DELETEDYNPART_RSPLEN = 7,
    UPDATEHASHHDR_REQLEN = 13, UPDATEHASHHDR_RSPLEN = 7,
    SECTELMOUP_HASHDATA_REQLEN = 17, SECTELMOUP_HASHDATA_RSPLEN = 7,
    GETTELMOSTATUS_REQLEN = 8, GETTELMOSTATUS_RSPLEN = 7,
    SETFLAGSTATUS_REQLEN = 7, SETFLAGSTATUS_RSPLEN = 7,
    GETTELMOTYPE_REQLEN = 4, GETTELMOTYPE_RSPLEN = 6,
    GETTELMOACCESSSTATE_REQLEN = 4, GETTELMOACCESSSTATE_RSPLEN = 6,
    TELMOSESSWDOG_REQLEN = 7, TELMOSESSWDOG_RSPLEN = 7,
    DETACHDYNPART_REQLEN = 11, DETACHDYNPART_RSPLEN = 7,
    CMDREGSSIBTASK1_REQLEN = 8, CMDREGSSIBTASK1_RSPLEN = 7,
    CMDREGSSIBTASK2_REQLEN = 17, CMDREGSSIBTASK2_RSPLEN = 7,
    SETTELMOACCESSSTATE_REQLEN = 6, SETTELMOACCESSSTATE_RSPLEN = 5,
    QUERYTWL_REQLEN = 7, QUERYTWL_RSPLEN = 7,
    GETFLAGSTATUS_REQLEN = 8, GETFLAGSTATUS_RSPLEN = 8,
    RESEXTCFG_REQLEN = 5, RESEXTCFG_RSPLEN = 7,
    SETEXTCFG_REQLEN = 17, SETEXTCFG_RSPLEN = 7
};

// Partition types of the info request.
constexpr uint8_t staticPartType = 0x00;
constexpr uint8_t dynamicPartType = 0x80;
constexpr uint8_t USB_KEY = 0x40;

#endif
