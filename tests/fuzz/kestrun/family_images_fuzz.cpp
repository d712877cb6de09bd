// Each family's image loading and checks, and its flash when they pass, over
// images and device answers from the input. Whatever the bytes: a status the
// result document can name, and nothing is sent to a device while the image
// checks run or after one of them failed.
#include "kestrun/Common/DeviceEnumerator.h"
#include "kestrun/Common/FWKDevice.h"
#include "kestrun/Common/FWKStoreLibTalker.h"
#include "kestrun/Common/Families.h"
#include "kestrun/Common/ImageFiles.h"

#include "tests/support/FakePlatform.h"
#include "tests/fuzz/kestrun/FamilyImages.h"
#include "tests/fuzz/kestrun/ScriptedPackage.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace {

// The device an update run would flash with these images, built on the
// scripted answers.
FWKDevice* deviceFor(int family, FWKStoreLibTalker* talker)
{
    families::Numbering numbering;
    switch (family) {
    case QUOR_FAMILY: return families::newController(0, 0x00000000, 0, talker, numbering);
    case SAS_FAMILY: return families::newController(1, 0x01000000, 0, talker, numbering);
    case SAS2_FAMILY: return families::newController(2, 0x02000000, 0, talker, numbering);
    case SASHDD_FAMILY: return families::newDrive(0x00000000, 8, 2, talker);
    case SASEXPANDER_FAMILY: return families::newExpander(0x02000000, 20, talker);
    case BP_FAMILY:
        return families::newEnclosure(DeviceEnumerator::ENCL_BACKPLANE, 0x00000000, 32, talker, numbering);
    case MIRELTA_FAMILY:
        return families::newEnclosure(DeviceEnumerator::ENCL_MIRELTA, 0x00000000, 40, talker, numbering);
    case TAVIK_FAMILY:
        return families::newEnclosure(DeviceEnumerator::ENCL_TAVIK_86, 0x00000000, 41, talker, numbering);
    default: return nullptr;
    }
}

const unsigned STATUS_COUNT = 40;  // the result document's status texts

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::ScriptedPackage::instance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::FamilyInput input;
    if (!fuzzing::splitFamilyInput(data, size, input))
        return 0;
    const fuzzing::ScriptedPackage& package = fuzzing::ScriptedPackage::instance();
    const fs::path images = fs::path(package.dir()) / "images";
    std::error_code error;
    fs::remove_all(images, error);
    fs::create_directories(images);
    for (size_t i = 0; i < input.files.size(); ++i) {
        std::ofstream out(images / input.set->files[i], std::ios::binary);
        out.write(reinterpret_cast<const char*>(input.files[i].data()), static_cast<std::streamsize>(input.files[i].size()));
    }
    package.load(input.script, input.scriptSize);

    testing_support::ScopedChdir cwd(package.dir());
    testing_support::FakePlatform host;
    FWKStoreLibTalker talker(host);
    ImageFiles files(images.string());
    if (files.getTargetDeviceFromImageFiles() != input.set->family)
        std::abort();  // the names are the family's own
    std::unique_ptr<FWKDevice> family(families::newTemplate(input.set->family, &talker));
    if (!family)
        std::abort();
    if (family->getFWImageFiles(&files) != 0)
        return 0;  // the update run stops here
    std::unique_ptr<FWKDevice> device(deviceFor(input.set->family, &talker));
    if (!device)
        std::abort();
    const unsigned before = package.transfers();
    const bool passed = device->populateFileVersion(&files) == 0 && device->depCheck();
    if (package.transfers() != before)
        std::abort();  // the checks sent something
    // The update run flashes only a device whose checks passed.
    if (passed) {
        device->isOutOfDate();
        device->updateDevice(&files);
    }
    if (device->getUpdateStatus() >= STATUS_COUNT)
        std::abort();
    return 0;
}
