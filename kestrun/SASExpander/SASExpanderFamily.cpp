#include "kestrun/SASExpander/SASExpanderFamily.h"

#include "kestrun/SASExpander/SASExpanderFWKDevice.h"

namespace families {
namespace {

// First of all patterns: "sasxfwz.fw" also fits the SAS adapters' "SAS*.FW".
const ImagePattern kImages[] = {{1, "u746_*.fw"}, {2, "w546_*.fw"}, {3, "u346_*.fw"}, {4, "sasxfwz.fw"}};
// The SCSI device types the libraries report expanders with.
const int kScsiTypes[] = {0x0F, 0x2A, 0x7F};

}  // namespace

constexpr Descriptor sasExpander = {
    SASEXPANDER_FAMILY,
    "SAS Expander_FAMILY",
    spanOf(kImages),
    Attachment::Device,
    spanOf(kScsiTypes),
    none<ModelRule>(),
    plainTemplate<SASExpanderFWKDevice>,
    plainDevice<SASExpanderFWKDevice>,
};

}  // namespace families
