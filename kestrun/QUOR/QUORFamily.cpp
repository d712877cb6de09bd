#include "kestrun/QUOR/QUORFamily.h"

#include "kestrun/QUOR/QUORFWKDevice.h"

namespace families {
namespace {

const ImagePattern kImages[] = {{5, "FW*.rom"}};
const int kRaidLibrary[] = {0};

// The RAID controller decides whether the enclosures behind it can be
// hot-plugged.
std::unique_ptr<FWKDevice> newController(const Found& found, FWKStoreLibTalker* talker, Numbering& numbering)
{
    std::unique_ptr<QUORFWKDevice> raid(new QUORFWKDevice(found.ctrlId, found.position, talker));
    numbering.hotPlugable = raid->isEnclosureHotPlugable();
    return raid;
}

}  // namespace

constexpr Descriptor quor = {
    QUOR_FAMILY,
    "QUOR_FAMILY",
    spanOf(kImages),
    Attachment::Controller,
    spanOf(kRaidLibrary),
    none<ModelRule>(),
    plainTemplate<QUORFWKDevice>,
    newController,
};

}  // namespace families
