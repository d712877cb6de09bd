#include "kestrun/SASCtrl/SASControllerFamily.h"

#include "kestrun/SASCtrl/SASControllerFWKDevice.h"

namespace families {
namespace {

const ImagePattern kImages[] = {{6, "SAS*.FW"}};
const int kFirstSasLibrary[] = {1};

std::unique_ptr<FWKDevice> newController(const Found& found, FWKStoreLibTalker* talker, Numbering&)
{
    return std::unique_ptr<FWKDevice>(new SASControllerFWKDevice(found.ctrlId, found.position, talker));
}

}  // namespace

constexpr Descriptor sasController = {
    SAS_FAMILY,
    "SAS_FAMILY",
    spanOf(kImages),
    Attachment::Controller,
    spanOf(kFirstSasLibrary),
    none<ModelRule>(),
    plainTemplate<SASControllerFWKDevice>,
    newController,
};

}  // namespace families
