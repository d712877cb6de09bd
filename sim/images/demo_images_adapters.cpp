// SAS adapter images for the demo server's two adapters: the first
// generation's (subsystem id 0x1F10, product id SAS8IRI, firmware
// 00.25.47.00) firmware and BIOS, and the second generation's (subsystem id
// 0x1F1E, the "J866I" firmware name, firmware 02.15.63.00) firmware, BIOS
// and boot services driver, each firmware one step newer.
#include "sim/images/AdapterImageBuilder.h"
#include "sim/images/DemoImageFamily.h"

namespace {

std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::vector<demo_images::Image> sasAdapterImages()
{
    return {{"SAS8Q.FW", image_builders::AdapterFirmwareBuilder().productId("SAS8IRI").versionText("00.25.48.00").build()},
            {"dllsasir.rom", bytesOf(image_builders::AdapterBiosBuilder().text())}};
}

std::vector<demo_images::Image> sas2AdapterImages()
{
    return {{"J866I.FW", image_builders::AdapterFirmwareBuilder().versionWord(2, 15, 64, 0).build()},
            {"mptsas2.rom", bytesOf(image_builders::AdapterBiosBuilder().text())},
            {"x64sas2.rom", bytesOf(image_builders::AdapterBiosBuilder().afterTag("2.00.10.00 ").text())}};
}

const demo_images::RegisterFamily sas("sas-adapter", sasAdapterImages);
const demo_images::RegisterFamily sas2("sas2-adapter", sas2AdapterImages);

}  // namespace
