#include "kestrun/KVSASBP/KVSASBPFamily.h"

#include "kestrun/KVSASBP/KVSASBPFWKDevice.h"

namespace families {
namespace {

const ImagePattern kImages[] = {{7, "bpflsh.bin"}};
// Last of all rules: an external enclosure whose text also says
// "BACKPLANE" is not a backplane.
const ModelRule kModels[] = {{9, "SAS/SATA BP", ENCL_BACKPLANE}, {10, "BACKPLANE", ENCL_BACKPLANE}};
const int kEnclosureTypes[] = {ENCL_BACKPLANE};

// Backplanes are numbered across the whole run.
std::unique_ptr<FWKDevice> newBackplane(const Found& found, FWKStoreLibTalker* talker, Numbering& numbering)
{
    return std::unique_ptr<FWKDevice>(
        new KVSASBPFWKDevice(found.ctrlId, found.deviceId, numbering.backplanes++, talker));
}

}  // namespace

constexpr Descriptor kvsasbp = {
    BP_FAMILY,
    "BP_FAMILY",
    spanOf(kImages),
    Attachment::Enclosure,
    spanOf(kEnclosureTypes),
    spanOf(kModels),
    plainTemplate<KVSASBPFWKDevice>,
    newBackplane,
};

}  // namespace families
