#include "kestrun/SASHDD/SASHardDriveFamily.h"

#include "kestrun/Common/DeviceEnumerator.h"
#include "kestrun/SASHDD/SASHardDriveFWKDevice.h"

namespace families {
namespace {

const ImagePattern kImages[] = {{10, "*.fwh"}};
const int kDiskTypes[] = {DeviceEnumerator::DISK_SAS, DeviceEnumerator::DISK_SATA};

// The template object stops and restores patrol read through the
// libraries, so it gets the talker.
std::unique_ptr<FWKDevice> newTemplate(FWKStoreLibTalker* talker)
{
    return std::unique_ptr<FWKDevice>(new SASHardDriveFWKDevice(talker));
}

std::unique_ptr<FWKDevice> newDrive(const Found& found, FWKStoreLibTalker* talker, Numbering&)
{
    return std::unique_ptr<FWKDevice>(new SASHardDriveFWKDevice(found.ctrlId, found.deviceId, found.picked, talker));
}

}  // namespace

constexpr Descriptor sasHardDrive = {
    SASHDD_FAMILY,
    "SASHDD_FAMILY",
    spanOf(kImages),
    Attachment::Disk,
    spanOf(kDiskTypes),
    none<ModelRule>(),
    newTemplate,
    newDrive,
};

}  // namespace families
