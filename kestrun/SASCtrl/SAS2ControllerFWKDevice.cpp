#include "SAS2ControllerFWKDevice.h"

#include "DebugLog.h"
#include "Families.h"
#include "FWKStoreLibTalker.h"
#include "ImageFiles.h"
#include "SASDriverVersion.h"
#include "SASFlashResult.h"
#include "StoreLibRecords.h"
#include "StatusCodes.h"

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

const long FW_VERSION_WORD = 28;
const long FW_VERSION_END = FW_VERSION_WORD + 4;

struct FileNameRow {
    const char* name;
    U32 subDeviceId;
};
const FileNameRow FILE_NAMES[] = {
    {"j866a.fw", 0x1F1D}, {"j866i.fw", 0x1F1E}, {"j866m.fw", 0x1F1F}, {"j866e.fw", 0x1F20}, {"6gbpsas.fw", 0x1F1C},
};

}  // namespace

SAS2ControllerFWKDevice::SAS2ControllerFWKDevice(int ctrlId, int index, FWKStoreLibTalker* talker)
    : FWKControllerDevice(ctrlId, index, talker)
{
    m_DebugLog->Log("SAS2FWKDevice created\n");
    m_ImageFileDeviceID = 0;
    m_myDeviceType = SAS2_FAMILY;
    m_TelmoRoolbackSupported = true;
    GetDriverVersion();
    GetNVDataVersion();
}

SAS2ControllerFWKDevice::SAS2ControllerFWKDevice()
{
    m_myDeviceType = SAS2_FAMILY;
    m_TelmoRoolbackSupported = true;
}

SAS2ControllerFWKDevice::~SAS2ControllerFWKDevice() = default;

void SAS2ControllerFWKDevice::GetNVDataVersion() {}

U32 SAS2ControllerFWKDevice::GetDriverVersion()
{
    U32 rc = sasdriver::readDriverVersion(m_storeLibTalker, m_CtrlId, m_DriverVersion);
    if (rc != SL_SUCCESS) {
        m_storelibError = rc;
        m_DebugLog->Log("SAS2ControllerFWKDevice: Error collecting driver version");
        return rc;
    }
    m_DebugLog->Log("The driver version is:" + m_DriverVersion);
    return rc;
}

bool SAS2ControllerFWKDevice::CheckMinDriverVersion()
{
    return sasdriver::meetsResetMinimum(m_DriverVersion, CLASS_NAME, m_DebugLog);
}

bool SAS2ControllerFWKDevice::DoesDeviceMatchImage()
{
    std::ostringstream line;
    line << "SAS2ControllerFWKDevice:DoesDeviceMatchImage: m_SubDevicePciID:" << m_SubDevicePciId
         << "  m_ImageFileDeviceID:" << m_ImageFileDeviceID;
    m_DebugLog->Log(line.str());
    return m_SubDevicePciId == m_ImageFileDeviceID;
}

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
    if (j866 != 0 && sixGb != 0)
        return j866;
    int rc = imageFiles->loadImageFile(BIOS_PATTERN);
    if (rc == 0)
        rc = imageFiles->loadImageFile(BSD_PATTERN);
    return rc;
}

std::string SAS2ControllerFWKDevice::versionText(const U8* image)
{
    std::ostringstream text;
    for (long at = FW_VERSION_END - 1; at >= FW_VERSION_WORD; --at) {
        const unsigned part = image[at];
        if (at != FW_VERSION_END - 1)
            text << ".";
        if (part < 10)
            text << "0";
        text << part;
    }
    return text.str();
}

int SAS2ControllerFWKDevice::populateFileVersion(ImageFiles* imageFiles)
{
    m_DebugLog->Log("SAS2ControllerFWKDevice: Enter populateFileVersion\n");
    m_ImageFileCount = imageFiles ? imageFiles->getCount() : 0;

    ImageFile* firmware = firmwareImage(imageFiles);
    if (!firmware || !firmware->getBuffer()) {
        m_DebugLog->Log(firmware ? "FWImageFiles.Buffer is NULL!\n" : "FWImageFile not found.\n");
        m_UpdateStatus = ImageFiles::IMAGE_NOT_FOUND;
        return m_UpdateStatus;
    }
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
    m_ImageFileDeviceID = 0;
    for (const FileNameRow& row : FILE_NAMES) {
        if (lower == row.name) {
            m_ImageFileDeviceID = row.subDeviceId;
            break;
        }
    }
    if (m_ImageFileDeviceID == 0)
        m_DebugLog->Log("SAS2ControllerFWKDevice::populateFileVersion:: unknown filename type");

    m_CheckSum_FW = setCheckSum(firmware->getBuffer(), static_cast<U32>(fwSize));
    m_DebugLog->Log("FW Image file CheckSum=" + std::to_string(m_CheckSum_FW));
    return m_UpdateStatus;
}

bool SAS2ControllerFWKDevice::depCheck()
{
    m_DebugLog->Log("SAS2ControllerFWKDevice::depCheck: Begin.\n");
    if (!DoesDeviceMatchImage()) {
        m_DebugLog->Log("SAS2ControllerFWKDevice::depCheck: FW image files does not match with device\n");
        m_UpdateStatus = STATUS_NOT_THIS_DEVICE;
        return false;
    }
    if (m_ImageFileCount != 3) {
        m_DebugLog->Log("SAS2ControllerFWKDevice::depCheck: More or less than 3 image files");
        m_UpdateStatus = STATUS_INVALID_IMAGE;
        return false;
    }
    if (m_CheckSum_FW != 0) {
        m_DebugLog->Log("SAS2ControllerFWKDevice::depCheck: CheckSum_FW error");
        m_UpdateStatus = STATUS_INVALID_IMAGE;
        return false;
    }
    return true;
}

int SAS2ControllerFWKDevice::updateDevice(ImageFiles* imageFiles)
{
    static const sasflash::StepTexts FIRMWARE_STEP = {"Error on  FW ProcessLibCommand.\n",
                                                      "unknown Error on FW ProcessLibCommand.\n"};
    static const sasflash::StepTexts BIOS_STEP = {"Error on BIOS ProcessLibCommand.\n",
                                                  "Other Error on BIOS ProcessLibCommand.\n"};
    static const sasflash::StepTexts BSD_STEP = {"Error on BSD ProcessLibCommand.\n",
                                                 "Other Error on BSD ProcessLibCommand.\n"};
    const std::string prefix = "SAS2ControllerFWKDevice::updateDevice: ";
    m_DebugLog->Log("SAS2ControllerFWKDevice::updateDevice: Begin.\n");

    ImageFile* firmware = firmwareImage(imageFiles);
    if (!firmware || !firmware->getBuffer()) {
        m_DebugLog->Log(firmware ? "FWImageFiles.Buffer is NULL!\n" : "FWImageFile not found.\n");
        m_UpdateStatus = STATUS_FIRMWARE_GONE;
        return m_UpdateStatus;
    }
    ImageFile* bios = imageFiles->getImage(BIOS_PATTERN);
    ImageFile* bsd = imageFiles->getImage(BSD_PATTERN);
    for (ImageFile* image : {bios, bsd}) {
        if (!image || !image->getBuffer()) {
            m_DebugLog->Log(image ? "BIOSImageFiles.Buffer is NULL!\n" : "BIOSImageFile not found.\n");
            m_UpdateStatus = ImageFiles::IMAGE_NOT_FOUND;
            return m_UpdateStatus;
        }
    }

    U32 rc = flash(firmware, FLASH_TYPE_FIRMWARE);
    m_DebugLog->Log("SAS2ControllerFWKDevice::update: FW lFlashStatus = " + std::to_string(rc));
    m_UpdateStatus = static_cast<unsigned>(sasflash::statusOf(rc));
    if (rc != 0) {
        m_storelibError = rc;
        m_DebugLog->Log(sasflash::outcomeLine(static_cast<int>(m_UpdateStatus), prefix, FIRMWARE_STEP));
    }
    m_DebugLog->Log("SAS2ControllerFWKDevice::updateDevice: Ready for BIOS\n");

    if (m_UpdateStatus == 0) {
        rc = flash(bios, FLASH_TYPE_BIOS);
        m_DebugLog->Log("SAS2ControllerFWKDevice::update: BIOS lFlashStatus = " + std::to_string(rc));
        m_UpdateStatus = static_cast<unsigned>(sasflash::statusOf(rc));
        if (rc == 0) {
            m_RebootRequired = true;
        } else {
            m_storelibError = rc;
            m_DebugLog->Log(sasflash::outcomeLine(static_cast<int>(m_UpdateStatus), prefix, BIOS_STEP));
        }
    }
    if (m_UpdateStatus == 0) {
        m_DebugLog->Log("SAS2ControllerFWKDevice::updateDevice: Ready for BSD\n");
        rc = flash(bsd, FLASH_TYPE_BSD);
        m_DebugLog->Log("SAS2ControllerFWKDevice::update: BSD lFlashStatus = " + std::to_string(rc));
        m_UpdateStatus = static_cast<unsigned>(sasflash::statusOf(rc));
        if (rc == 0)
            m_RebootRequired = true;
        else
            m_DebugLog->Log(sasflash::outcomeLine(static_cast<int>(m_UpdateStatus), prefix, BSD_STEP));
    }
    m_DebugLog->Log("SASqControllerFWKDevice::updateDevice: m_UpdateStatus=" + std::to_string(m_UpdateStatus));

    if (m_UpdateStatus == 0) {
        // The reset only speeds up taking the new firmware; its failure is
        // no failure of the update.
        if (ResetController())
            m_DebugLog->Log("SAS2ControllerFWKDevice::updateDevice: Controller reset successful");
        else
            m_DebugLog->Log("SAS2ControllerFWKDevice::updateDevice: Controller reset NOT successful");
    }
    return static_cast<int>(m_UpdateStatus);
}

mpt::PortPtr SAS2ControllerFWKDevice::findPort()
{
    return mpt::findSecondGenerationPort(mpt::PciLocation{m_Bus, m_Device, m_Function}, m_DebugLog);
}

bool SAS2ControllerFWKDevice::ResetController()
{
    return mpt::hardResetSecondGeneration(findPort(), "SAS2ControllerFWKDevice::ResetController: ", m_DebugLog);
}
