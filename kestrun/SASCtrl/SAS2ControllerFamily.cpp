/*
 * Builds the constant record that describes the second adapter generation: file patterns, library
 * number and the two creation functions, instantiated here for one device class.
 */
#include "kestrun/SASCtrl/SAS2ControllerFamily.h"

#include "kestrun/SASCtrl/SAS2ControllerFWKDevice.h"

namespace families {
namespace {

const ImagePattern kImages[] = {{11, "J866*.FW"}, {12, "6GBPSAS.FW"}};
const int kSecondSasLibrary[] = {2};

}  // namespace

constexpr Descriptor sas2Controller = {
    SAS2_FAMILY,
    "SAS2_FAMILY",
    spanOf(kImages),
    Attachment::Controller,
    spanOf(kSecondSasLibrary),
    none<ModelRule>(),
    plainTemplate<SAS2ControllerFWKDevice>,
    plainController<SAS2ControllerFWKDevice>,
};

}  // namespace families
