/*
 * Handles firmware, BIOS and BSD images for the second adapter generation on top of the shared
 * SASAdapterFWKDevice. getFWImageFiles loads the files, populateFileVersion takes version, target
 * id and checksum from the firmware image, and updateDevice looks the images up again and flashes
 * them as a list of steps. Texts and settings that differ between generations are handed to the
 * base class in SECOND_GENERATION. ResetController finds the adapter's port afresh on each call
 * and resets it through the control driver.
 */
#include "kestrun/SASCtrl/SAS2ControllerFWKDevice.h"

#include "kestrun/Common/DebugLog.h"
#include "kestrun/Common/FWKStoreLibTalker.h"
#include "kestrun/Common/ImageFiles.h"
#include "kestrun/SASCtrl/SASDriverVersion.h"
#include "kestrun/SASCtrl/SASFlashResult.h"
#include "kestrun/Common/StoreLibRecords.h"
#include "kestrun/Common/StatusCodes.h"
#include "kestrun/SASCtrl/SAS2ControllerFamily.h"

#include <sstream>

namespace {

const char* const CLASS_NAME = "SAS2ControllerFWKDevice";
const char* const FIRMWARE_PATTERN = "J866*.FW";
const char* const FIRMWARE_PATTERN_6GB = "6GBPSAS.FW";
const char* const BIOS_PATTERN = "mptsas2.rom";
const char* const BSD_PATTERN = "x64sas2.rom";
const U8 FLASH_TYPE_FIRMWARE = 0;
const U8 FLASH_TYPE_BIOS = 1;
const U8 FLASH_TYPE_BSD = 3;

// What updateDevice reports for a firmware image that went missing since
// populateFileVersion.
const int STATUS_FIRMWARE_GONE = STATUS_BIOS_NOT_OPENED;

// The version occupies bytes 28 to 31, so an image needs at least 32 bytes.
const long FW_VERSION_WORD = 28;
const long FW_VERSION_END = FW_VERSION_WORD + 4;

struct FileNameRow {
    const char* name;
    U32 subDeviceId;
};
// Names are in lower case because populateFileVersion lowers the file name before it compares. A
// new row must follow that, or it will not match.
const FileNameRow FILE_NAMES[] = {
    {"j866a.fw", 0x1F1D}, {"j866i.fw", 0x1F1E}, {"j866m.fw", 0x1F1F}, {"j866e.fw", 0x1F20}, {"6gbpsas.fw", 0x1F1C},
};

}  // namespace

const SASAdapterFWKDevice::Generation SECOND_GENERATION = {
    SAS2_FAMILY,
    CLASS_NAME,
    "SAS2FWKDevice created\n",
    "SAS2ControllerFWKDevice:DoesDeviceMatchImage: m_SubDevicePciID:",
    3,
    "SAS2ControllerFWKDevice::depCheck: More or less than 3 image files",
    "SAS2ControllerFWKDevice::depCheck: CheckSum_FW error",
    // The line's class name is misspelt in the family's own log format;
    // kept so that logs compare with older runs.
    "SASqControllerFWKDevice::updateDevice: m_UpdateStatus=",
    true,
};

SAS2ControllerFWKDevice::SAS2ControllerFWKDevice(int ctrlId, int index, FWKStoreLibTalker* talker)
    : SASAdapterFWKDevice(ctrlId, index, talker, SECOND_GENERATION)
{
    GetNVDataVersion();
}

SAS2ControllerFWKDevice::SAS2ControllerFWKDevice() : SASAdapterFWKDevice(SECOND_GENERATION) {}

SAS2ControllerFWKDevice::~SAS2ControllerFWKDevice() = default;

void SAS2ControllerFWKDevice::GetNVDataVersion() {}

// Both firmware names are accepted, the J866 pattern first. A non-null result also proves that
// imageFiles is not null, which the callers rely on.
ImageFile* SAS2ControllerFWKDevice::firmwareImage(ImageFiles* imageFiles)
{
    if (!imageFiles)
        return nullptr;
    ImageFile* image = imageFiles->getImage(FIRMWARE_PATTERN);
    return image ? image : imageFiles->getImage(FIRMWARE_PATTERN_6GB);
}

int SAS2ControllerFWKDevice::getFWImageFiles(ImageFiles* imageFiles)
{
    if (!imageFiles)
        return ImageFiles::IMAGE_NOT_FOUND;
    const int j866 = imageFiles->loadImageFile(FIRMWARE_PATTERN);
    const int sixGb = imageFiles->loadImageFile(FIRMWARE_PATTERN_6GB);
    // One of the two firmware files is enough. Only when both loads fail is the first one's code
    // returned, and the ROM files are then not loaded.
    if (j866 != 0 && sixGb != 0)
        return j866;
    int rc = imageFiles->loadImageFile(BIOS_PATTERN);
    // Both ROM files are required, so the BSD file is tried only after the BIOS file has loaded.
    if (rc == 0)
        rc = imageFiles->loadImageFile(BSD_PATTERN);
    return rc;
}

// Walks the four bytes from last to first, as the word is stored with its low byte first. Bytes 00
// 0F 0A 07 at 28 to 31 become 07.10.15.00. The caller must have checked that the image has 32
// bytes.
std::string SAS2ControllerFWKDevice::versionText(const U8* image)
{
    std::ostringstream text;
    for (long at = FW_VERSION_END - 1; at >= FW_VERSION_WORD; --at) {
        // Widened to unsigned because a stream would print a U8 as a character.
        const unsigned part = image[at];
        if (at != FW_VERSION_END - 1)
            text << ".";
        // Pads to two decimal digits; parts from 100 up keep three.
        if (part < 10)
            text << "0";
        text << part;
    }
    return text.str();
}

int SAS2ControllerFWKDevice::populateFileVersion(ImageFiles* imageFiles)
{
    m_DebugLog->Log("SAS2ControllerFWKDevice: Enter populateFileVersion\n");
    // Set before the checks, so the count is current even when an image turns out to be missing.
    m_ImageFileCount = imageFiles ? imageFiles->getCount() : 0;

    ImageFile* firmware = firmwareImage(imageFiles);
    if (!firmware || !firmware->getBuffer()) {
        m_DebugLog->Log(firmware ? "FWImageFiles.Buffer is NULL!\n" : "FWImageFile not found.\n");
        m_UpdateStatus = ImageFiles::IMAGE_NOT_FOUND;
        return m_UpdateStatus;
    }
    // The ROM images are only checked for presence; version and checksum come from the firmware
    // image alone.
    for (const char* pattern : {BIOS_PATTERN, BSD_PATTERN}) {
        ImageFile* image = imageFiles->getImage(pattern);
        if (!image || !image->getBuffer()) {
            m_DebugLog->Log(image ? "BIOSImageFiles.Buffer is NULL!\n" : "BIOSImageFile not found.\n");
            m_UpdateStatus = STATUS_BIOS_NOT_OPENED;
            return m_UpdateStatus;
        }
    }
    const long fwSize = firmware->getSize();
    m_DebugLog->Log("SAS2ControllerFWKDevice::poplatefile: FWSize=" + std::to_string(fwSize));
    // Too short to carry the version word: no firmware image of this family.
    if (fwSize < FW_VERSION_END) {
        m_DebugLog->Log("SAS2ControllerFWKDevice::populateFileVersion: firmware image too short\n");
        m_UpdateStatus = STATUS_INVALID_IMAGE;
        return m_UpdateStatus;
    }
    m_ImageVersion = versionText(firmware->getBuffer());
    m_DebugLog->Log("SAS2ControllerFWKDevice::populatefile: FW version=" + m_ImageVersion);

    m_DebugLog->Log("ImageFile name=" + firmware->getName());
    const std::string lower = toLowerCase(firmware->getName());
    m_DebugLog->Log("ImageFile name=" + lower);
    // Cleared first so that an id from an earlier image cannot survive an unknown file name.
    m_ImageFileDeviceID = 0;
    for (const FileNameRow& row : FILE_NAMES) {
        if (lower == row.name) {
            m_ImageFileDeviceID = row.subDeviceId;
            break;
        }
    }
    // An unknown name is only logged here; the id stays 0 and the method carries on.
    if (m_ImageFileDeviceID == 0)
        m_DebugLog->Log("SAS2ControllerFWKDevice::populateFileVersion:: unknown filename type");

    m_CheckSum = setCheckSum(firmware->getBuffer(), static_cast<U32>(fwSize));
    m_DebugLog->Log("FW Image file CheckSum=" + std::to_string(m_CheckSum));
    // No success value is written, so a status set earlier is passed on.
    return m_UpdateStatus;
}

int SAS2ControllerFWKDevice::updateDevice(ImageFiles* imageFiles)
{
    static const sasflash::StepTexts FIRMWARE_STEP = {"Error on  FW ProcessLibCommand.\n",
                                                      "unknown Error on FW ProcessLibCommand.\n"};
    static const sasflash::StepTexts BIOS_STEP = {"Error on BIOS ProcessLibCommand.\n",
                                                  "Other Error on BIOS ProcessLibCommand.\n"};
    static const sasflash::StepTexts BSD_STEP = {"Error on BSD ProcessLibCommand.\n",
                                                 "Other Error on BSD ProcessLibCommand.\n"};
    m_DebugLog->Log("SAS2ControllerFWKDevice::updateDevice: Begin.\n");

    ImageFile* firmware = firmwareImage(imageFiles);
    if (!firmware || !firmware->getBuffer()) {
        m_DebugLog->Log(firmware ? "FWImageFiles.Buffer is NULL!\n" : "FWImageFile not found.\n");
        // The two codes are the reverse of populateFileVersion: here missing firmware gives
        // STATUS_FIRMWARE_GONE and a missing ROM gives IMAGE_NOT_FOUND.
        m_UpdateStatus = STATUS_FIRMWARE_GONE;
        return m_UpdateStatus;
    }
    ImageFile* bios = imageFiles->getImage(BIOS_PATTERN);
    ImageFile* bsd = imageFiles->getImage(BSD_PATTERN);
    // All images are checked before the first step, so a missing ROM file does not leave the
    // adapter with only its firmware flashed.
    for (ImageFile* image : {bios, bsd}) {
        if (!image || !image->getBuffer()) {
            m_DebugLog->Log(image ? "BIOSImageFiles.Buffer is NULL!\n" : "BIOSImageFile not found.\n");
            m_UpdateStatus = ImageFiles::IMAGE_NOT_FOUND;
            return m_UpdateStatus;
        }
    }

    // The order of the rows is firmware, BIOS, BSD. Each row pairs an image with its flash type,
    // and a mismatch would send the image under the wrong type.
    const FlashStep steps[] = {
        {firmware, FLASH_TYPE_FIRMWARE, "FW", FIRMWARE_STEP, false, true, nullptr,
         "SAS2ControllerFWKDevice::updateDevice: Ready for BIOS\n"},
        {bios, FLASH_TYPE_BIOS, "BIOS", BIOS_STEP, true, true, nullptr, nullptr},
        {bsd, FLASH_TYPE_BSD, "BSD", BSD_STEP, true, false, "SAS2ControllerFWKDevice::updateDevice: Ready for BSD\n",
         nullptr},
    };
    return flashSteps(steps, sizeof steps / sizeof steps[0]);
}

mpt::PortPtr SAS2ControllerFWKDevice::findPort()
{
    platform::Platform* host = hostOf(m_storeLibTalker);
    // Without a host there is no control driver to ask; the null port makes ResetController return
    // false.
    if (!host)
        return mpt::PortPtr();
    // The braces fill PciLocation by position, so bus, device and function must keep this order.
    return mpt::findSecondGenerationPort(*host, mpt::PciLocation{m_Bus, m_Device, m_Function}, m_DebugLog);
}

bool SAS2ControllerFWKDevice::ResetController()
{
    // The port lives only for this call; its control node handle is closed whether or not the
    // reset succeeds.
    return mpt::hardResetSecondGeneration(findPort(), "SAS2ControllerFWKDevice::ResetController: ", m_DebugLog);
}
