/*
 * Sends one flash command, sorts the library's result code into an update status, and words that
 * status for the debug log.
 */
#include "kestrun/SASCtrl/SASFlashResult.h"

#include "kestrun/Common/FWKStoreLibTalker.h"
#include "kestrun/Common/ImageFile.h"
#include "kestrun/Common/StoreLibCommands.h"
#include "kestrun/Common/StoreLibRecords.h"

namespace sasflash {

int statusOf(U32 rc)
{
    if (rc == 0)
        return 0;
    if (rc >= 0x800F && rc <= 0x8014)
        return STATUS_INVALID_IMAGE;
    // 0x810B is left out of these ranges because it belongs to the downgrade group below.
    if (rc == 0x8109 || rc == 0x810A || (rc >= 0x810C && rc <= 0x810E))
        return STATUS_INVALID_IMAGE;
    if (rc == 0x810B || rc == 0x810F || rc == 0x8110)
        return STATUS_DOWNGRADE_NOT_SUPPORTED;
    return STATUS_UNSPECIFIED;
}

U32 flashImage(FWKStoreLibTalker* talker, U32 ctrlId, U16 deviceId, ImageFile* image, U8 flashType)
{
    if (!talker)
        return SL_ERR_LIB_NOT_LOADED;
    // The image is used unchecked, so callers must pass one that exists; updateDevice tests it and
    // its buffer first.
    return talker->doProcessLibCommand(SL_FLASH_CTRL.type, SL_FLASH_CTRL.cmd, ctrlId, deviceId, image->getBuffer(),
                                       static_cast<U32>(image->getSize()), flashType);
}

std::string outcomeLine(int status, const std::string& prefix, const StepTexts& texts)
{
    switch (status) {
    // Success has no line; flashSteps asks for one only after a failure.
    case 0:
        return std::string();
    case STATUS_DOWNGRADE_NOT_SUPPORTED:
        return prefix + "Downgrade not supported.\n";
    case STATUS_INVALID_IMAGE:
        return prefix + texts.invalidImage;
    default:
        return prefix + texts.unspecified;
    }
}

}  // namespace sasflash
