// The StoreLib commands the program sends: a command type (0 library, 1
// controller, 2 physical device, 3 logical drive, 6 SCSI pass-through) and a
// command within that type, as the record's cmdType and cmd carry them.
#ifndef KESTRUN_STORELIB_COMMANDS_H
#define KESTRUN_STORELIB_COMMANDS_H

#include "kestrun/Common/FWKTypes.h"

struct StoreLibCommand {
    U8 type;
    U8 cmd;

    constexpr bool is(unsigned cmdType, unsigned command) const { return cmdType == type && command == cmd; }
};

// Library commands.
constexpr StoreLibCommand SL_INIT_LIB{0, 0};  // also answers the library's controller list
constexpr StoreLibCommand SL_GET_CTRL_LIST{0, 3};
constexpr StoreLibCommand SL_EXIT_LIB{0, 9};

// Controller commands.
constexpr StoreLibCommand SL_GET_CTRL_INFO{1, 0};
constexpr StoreLibCommand SL_GET_CTRL_PROPERTIES{1, 1};
// Flashes the image in the data buffer; the parameter's first byte is the
// image kind.
constexpr StoreLibCommand SL_FLASH_CTRL{1, 3};
constexpr StoreLibCommand SL_GET_PD_LIST{1, 4};
constexpr StoreLibCommand SL_GET_PCI_INFO{1, 11};
constexpr StoreLibCommand SL_GET_LD_LIST{1, 13};
constexpr StoreLibCommand SL_GET_PATROL_READ_STATUS_INFO{1, 14};
constexpr StoreLibCommand SL_GET_PATROL_READ_PROPERTIES{1, 15};
constexpr StoreLibCommand SL_SET_PATROL_READ_PROPERTIES{1, 16};
constexpr StoreLibCommand SL_START_PATROL_READ_OPERATION{1, 17};
constexpr StoreLibCommand SL_STOP_PATROL_READ_OPERATION{1, 18};
constexpr StoreLibCommand SL_GET_DRIVER_VERSION{1, 19};

// Physical-device commands; the reference carries the device id.
constexpr StoreLibCommand SL_GET_PD_INFO{2, 0};
constexpr StoreLibCommand SL_GET_PD_PROGRESS{2, 7};
constexpr StoreLibCommand SL_GET_LD_OF_PD{2, 16};

// Logical-drive commands; the reference carries the logical drive.
constexpr StoreLibCommand SL_GET_LD_INFO{3, 0};
constexpr StoreLibCommand SL_GET_LD_PROGRESS{3, 8};

// The SCSI pass-through; the data buffer is an SL_SCSI_PASSTHRU_T record.
constexpr StoreLibCommand SL_SCSI_PASSTHRU{6, 0};

#endif
