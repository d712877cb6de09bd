// What one flash command's library result means for a SAS adapter of either
// generation, and the debug text each outcome of a flash step writes.
#ifndef KESTRUN_SAS_FLASH_RESULT_H
#define KESTRUN_SAS_FLASH_RESULT_H

#include "kestrun/Common/FWKTypes.h"
#include "kestrun/Common/StatusCodes.h"

#include <string>

class FWKStoreLibTalker;
class ImageFile;

namespace sasflash {

// 0 success, 2 invalid image, 22 downgrade not supported, 1 anything else.
int statusOf(U32 libraryResult);

// Sends the whole image with flash command {1,3} and the given image kind;
// the library's result (not loaded without a talker).
U32 flashImage(FWKStoreLibTalker* talker, U32 ctrlId, U16 deviceId, ImageFile* image, U8 flashType);

// The debug texts of a failed step, by status; the success writes nothing.
struct StepTexts {
    const char* invalidImage;
    const char* unspecified;
};
// The line for `status` (prefix included), empty for success.
std::string outcomeLine(int status, const std::string& prefix, const StepTexts& texts);

}  // namespace sasflash

#endif
