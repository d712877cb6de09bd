#include "kestrun/Mirelta/MireltaFamily.h"

#include "kestrun/Mirelta/MireltaFWKDevice.h"

namespace families {
namespace {

// After the second family's "ZT48*.bin", which this pattern also fits.
const ImagePattern kImages[] = {{9, "ZT4*.bin"}};
const ModelRule kModels[] = {
    {1, "ZT4666", ENCL_ZT4666}, {2, "SH96x", ENCL_ZT4666},  {3, "ZT4686", ENCL_ZT4486},
    {4, "ZT4466", ENCL_ZT4466}, {5, "ZT4486", ENCL_ZT4486},
};
const int kEnclosureTypes[] = {ENCL_ZT4666, ENCL_ZT4486};

// Numbered per controller, with the second family; hot-pluggable behind a
// RAID controller that says so.
std::unique_ptr<FWKDevice> newEnclosure(const Found& found, FWKStoreLibTalker* talker, Numbering& numbering)
{
    return std::unique_ptr<FWKDevice>(new MireltaFWKDevice(found.ctrlId, found.deviceId, numbering.enclosures++,
                                                           numbering.hotPlugable, talker, found.picked));
}

}  // namespace

constexpr Descriptor mirelta = {
    MIRELTA_FAMILY,
    "MIRELTA_FAMILY",
    spanOf(kImages),
    Attachment::Enclosure,
    spanOf(kEnclosureTypes),
    spanOf(kModels),
    plainTemplate<MireltaFWKDevice>,
    newEnclosure,
};

}  // namespace families
