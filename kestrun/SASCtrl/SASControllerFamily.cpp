/*
 * Builds the constant record that describes the first adapter generation, tying its file pattern
 * and library number to the functions that create its device class.
 */
#include "kestrun/SASCtrl/SASControllerFamily.h"

#include "kestrun/SASCtrl/SASControllerFWKDevice.h"

namespace families {
namespace {

const ImagePattern kImages[] = {{6, "SAS*.FW"}};
const int kFirstSasLibrary[] = {1};

}  // namespace

constexpr Descriptor sasController = {
    SAS_FAMILY,
    "SAS_FAMILY",
    spanOf(kImages),
    Attachment::Controller,
    spanOf(kFirstSasLibrary),
    none<ModelRule>(),
    plainTemplate<SASControllerFWKDevice>,
    plainController<SASControllerFWKDevice>,
};

}  // namespace families
