// Drive image for the demo server's SAS drive VLD300SA656 (component id
// 15315, revision HS0B, behind the first-generation SAS adapter). A drive
// family run takes exactly one image; this one lists only that model, so a
// single drive is flashed and the run has no delay between drives.
#include "sim/images/DemoImageFamily.h"
#include "sim/images/DriveImageBuilder.h"

namespace {

std::vector<demo_images::Image> driveImages()
{
    return {{"HS0C.fwh", image_builders::DriveImageBuilder().version("HS0C").model("15315", "VLD300SA656").build()}};
}

const demo_images::RegisterFamily drives("drives", driveImages);

}  // namespace
