// Each family's image loading and checks, and its flash when they pass, over
// images and device answers from the input. Whatever the bytes: a status the
// result document can name, and nothing is sent to a device while the image
// checks run or after one of them failed.
#include "kestrun/Common/DeviceEnumerator.h"
#include "kestrun/Common/FWKDevice.h"
#include "kestrun/Common/FWKStoreLibTalker.h"
#include "kestrun/Common/FamilyList.h"
#include "kestrun/Common/ImageFiles.h"
#include "kestrun/KVSASBP/KVSASBPFamily.h"
#include "kestrun/Mirelta/MireltaFamily.h"
#include "kestrun/QUOR/QUORFamily.h"
#include "kestrun/SASCtrl/SAS2ControllerFamily.h"
#include "kestrun/SASCtrl/SASControllerFamily.h"
#include "kestrun/SASExpander/SASExpanderFamily.h"
#include "kestrun/SASHDD/SASHardDriveFamily.h"
#include "kestrun/Tavik/TavikFamily.h"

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
std::unique_ptr<FWKDevice> deviceFor(int family, FWKStoreLibTalker* talker)
{
    using families::Attachment;
    struct Row {
        int family;
        Attachment attachment;
        families::Found found;
    };
    const Row rows[] = {
        {QUOR_FAMILY, Attachment::Controller, {0x00000000, 0, 0, 0}},
        {SAS_FAMILY, Attachment::Controller, {0x01000000, 0, 0, 1}},
        {SAS2_FAMILY, Attachment::Controller, {0x02000000, 0, 0, 2}},
        {SASHDD_FAMILY, Attachment::Disk, {0x00000000, 8, 0, DeviceEnumerator::DISK_SAS}},
        {SASEXPANDER_FAMILY, Attachment::Device, {0x02000000, 20, 0, 0x0F}},
        {BP_FAMILY, Attachment::Enclosure, {0x00000000, 32, 0, ENCL_BACKPLANE}},
        {MIRELTA_FAMILY, Attachment::Enclosure, {0x00000000, 40, 0, ENCL_ZT4666}},
        {TAVIK_FAMILY, Attachment::Enclosure, {0x00000000, 41, 0, ENCL_ZT4886}},
    };
    families::Numbering numbering;
    for (const Row& row : rows)
        if (row.family == family)
            return families::newDevice(row.attachment, row.found, talker, numbering);
    return nullptr;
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
    const families::Descriptor* descriptor = families::byCode(input.set->family);
    if (!descriptor)
        std::abort();
    std::unique_ptr<FWKDevice> family = descriptor->newTemplate(&talker);
    if (family->getFWImageFiles(&files) != 0)
        return 0;  // the update run stops here
    std::unique_ptr<FWKDevice> device = deviceFor(input.set->family, &talker);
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
