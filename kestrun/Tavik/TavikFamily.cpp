#include "kestrun/Tavik/TavikFamily.h"

#include "kestrun/Tavik/TavikFWKDevice.h"

namespace families {
namespace {

// Before the first family's "ZT4*.bin", which these names also fit.
const ImagePattern kImages[] = {{8, "ZT48*.bin"}};
const ModelRule kModels[] = {{6, "ZT4866", ENCL_ZT4866}, {7, "ZT4886", ENCL_ZT4886}, {8, "ZT4826", ENCL_ZT4826}};
const int kEnclosureTypes[] = {ENCL_ZT4866, ENCL_ZT4886, ENCL_ZT4826};

// Numbered per controller, with the first family.
std::unique_ptr<FWKDevice> newEnclosure(const Found& found, FWKStoreLibTalker* talker, Numbering& numbering)
{
    return std::unique_ptr<FWKDevice>(
        new TavikFWKDevice(found.ctrlId, found.deviceId, numbering.enclosures++, talker, found.picked));
}

}  // namespace

constexpr Descriptor tavik = {
    TAVIK_FAMILY,
    "TAVIK_FAMILY",
    spanOf(kImages),
    Attachment::Enclosure,
    spanOf(kEnclosureTypes),
    spanOf(kModels),
    plainTemplate<TavikFWKDevice>,
    newEnclosure,
};

}  // namespace families
