/*
 * Handles enclosures with two SIMs that share one image file, and keeps an image for one model
 * group away from the other. The constructor picks the drive id by enclosure type and reads the
 * versions; populateFileVersion stores the file count, image type and image version. depCheck
 * compares image type with drive id, so it must come after populateFileVersion and before
 * updateDevice, which takes whatever "ZT4*.bin" file the set holds. updateDevice flashes the
 * present SIMs in slot order and resets the enclosure once no download has failed.
 */
#include "kestrun/Mirelta/MireltaFWKDevice.h"

#include "kestrun/Common/DebugLog.h"
#include "kestrun/Common/ImageFile.h"
#include "kestrun/Common/ImageFiles.h"
#include "kestrun/Common/StatusCodes.h"
#include "kestrun/Mirelta/MireltaFamily.h"

#include <sstream>

namespace {

// Two four-byte versions lie side by side, at 16 to 19 and 20 to 23, so 24 bytes just cover both.
const size_t EMM0_VERSION = 16, EMM1_VERSION = 20, PAGE_BYTES_READ = 24;
const char* const ANY_IMAGE = "ZT4*.bin";
const char* const ZT46_PATTERN = "ZT46*.bin";
const char* const ZT44_PATTERN = "ZT44*.bin";
const size_t IMAGE_VERSION_AT = 12;
const int ZT46_IMAGE = 0, ZT44_IMAGE = 1, NO_IMAGE = 99;

}  // namespace

MireltaFWKDevice::MireltaFWKDevice(U32 ctrlId, U16 deviceId, int index, bool hotPlugable, FWKStoreLibTalker* talker,
                                   int encType)
    : FWKEnclosureDevice(ctrlId, deviceId, 2, talker), m_hotPlugable(hotPlugable), m_imageFileType(NO_IMAGE)
{
    m_SIM_Names[0] = "EMM-0";
    m_SIM_Names[1] = "EMM-1";
    m_DebugLog->Log("MireltaFWKDevice created\n");
    std::ostringstream name;
    // The id set here later decides which image depCheck accepts. Types 82 and 83 share "17189"
    // and so take the same image; a type that is neither 80 nor 82 is named as a ZT4486.
    if (encType == ENCL_ZT4666) {
        m_strIDriveId = "8529";
        name << "Strandhold ZT4666-" << index;
    } else if (encType == ENCL_ZT4466) {
        m_strIDriveId = "17189";
        name << "Strandhold ZT4466-" << index;
    } else {
        m_strIDriveId = "17189";
        name << "Strandhold ZT4486-" << index;
    }
    m_DeviceName = name.str();
    SetEnclosureInfo();
    setSerialNumber();
    setTPI();
    m_myDeviceType = MIRELTA_FAMILY;
}

MireltaFWKDevice::MireltaFWKDevice() : m_hotPlugable(false), m_imageFileType(NO_IMAGE)
{
    m_myDeviceType = MIRELTA_FAMILY;
}

MireltaFWKDevice::~MireltaFWKDevice() = default;

void MireltaFWKDevice::SetEnclosureInfo()
{
    m_DebugLog->Log("FWKEnclosureDevice::SetEnclosureInfo: Begin\n");
    PageBuffer page;
    // When no attempt succeeds both slots become "NONE", so markSimsByVersion finds them filled on
    // either path.
    const int rc = readStringInPage(MAX_PAGE_ATTEMPTS, PAGE_BYTES_READ, page);
    m_DebugLog->Log("FWKEnclosureDevice::SetEnclosureInfo:after ReceiveDiagnostic.\n");
    if (rc != 0) {
        m_DebugLog->Log("FWKEnclosureDevice: error setting :none\n");
        m_Fw_Sim_Initial[0] = "NONE";
        m_Fw_Sim_Initial[1] = "NONE";
    } else {
        m_DebugLog->Log("FWKEnclosureDevice: good setting version\n");
        m_Fw_Sim_Initial[0] = versionAt(page.get(), EMM0_VERSION);
        m_Fw_Sim_Initial[1] = versionAt(page.get(), EMM1_VERSION);
        m_DebugLog->Log("FWKEnclosureDevice: FW SIM0:" + m_Fw_Sim_Initial[0] + "\n");
        m_DebugLog->Log("FWKEnclosureDevice: FW SIM1:" + m_Fw_Sim_Initial[1] + "\n");
        page.reset();
    }
    m_DebugLog->Log("FWKEnclosureDevice: After this try here 2\n");
    markSimsByVersion("FWKEnclosureDevice", false);
}

bool MireltaFWKDevice::depCheck()
{
    // Exactly one file may be in the set. updateDevice searches by the wide pattern, and with a
    // single file it gets the one whose type was checked here.
    if (m_ImageFileCount != 1) {
        failPresentSims(STATUS_INVALID_IMAGE);
        return false;
    }
    std::ostringstream line;
    line << "m_strIDrive = " << m_strIDriveId << " m_imageFileType = " << m_imageFileType << "\n";
    m_DebugLog->Log(line.str());
    // Drive id "8529" refuses a "ZT44*.bin" image and "17189" refuses a "ZT46*.bin" one. An
    // enclosure of type 83 holds "17189", so a ZT44 file passes and a ZT46 file does not.
    const bool otherModel = (m_strIDriveId == "8529" && m_imageFileType == ZT44_IMAGE) ||
                            (m_strIDriveId == "17189" && m_imageFileType == ZT46_IMAGE);
    if (otherModel) {
        // Status 7 makes the update run pass this enclosure by in silence.
        failPresentSims(m_imageFileType == NO_IMAGE ? STATUS_INVALID_IMAGE : STATUS_NOT_THIS_DEVICE);
        return false;
    }
    return true;
}

int MireltaFWKDevice::getFWImageFiles(ImageFiles* imageFiles)
{
    return loadFamilyImages(imageFiles, ANY_IMAGE, "MireltaFWKDevice::getFWImageFiles: Begin\n",
                            "MireltaFWKDevice::getFWImageFiles: Loading file(s) rc =");
}

int MireltaFWKDevice::populateFileVersion(ImageFiles* imageFiles)
{
    m_DebugLog->Log("MireltaFWKDevice::populateFileVersion: Begin\n");
    // Stored before the searches, so it is set even when no image is found; a null set counts as
    // 0.
    m_ImageFileCount = imageFiles ? imageFiles->getCount() : 0;
    // The narrow patterns are tried in turn because the type must be known, which "ZT4*.bin" would
    // not tell. A ZT46 file wins when both kinds are there.
    ImageFile* image = imageFiles ? imageFiles->getImage(ZT46_PATTERN) : nullptr;
    if (image != nullptr) {
        m_imageFileType = ZT46_IMAGE;
        m_DebugLog->Log("Setting Mirelta image file type!\n");
    } else {
        image = imageFiles ? imageFiles->getImage(ZT44_PATTERN) : nullptr;
        if (image == nullptr) {
            m_DebugLog->Log("ImageFile not found.\n");
            m_UpdateStatus = STATUS_IMAGE_NOT_FOUND;
            return STATUS_IMAGE_NOT_FOUND;
        }
        m_DebugLog->Log("Setting Hollowfin image file type!\n");
        m_imageFileType = ZT44_IMAGE;
    }
    // The version lies inside the image header; a file too short for it is
    // taken as empty.
    if (image->getBuffer() == nullptr || image->getSize() < static_cast<long>(IMAGE_VERSION_AT + 4)) {
        m_DebugLog->Log("ImageFilesObject is empty!\n");
        m_UpdateStatus = STATUS_IMAGE_NOT_FOUND;
        return STATUS_IMAGE_NOT_FOUND;
    }
    m_ImageVersion = versionAt(image->getBuffer(), IMAGE_VERSION_AT);
    m_DebugLog->Log("Mirelta: m_ImageVersion = " + m_ImageVersion + "\n");
    return 0;
}

// Codes are matched one by one, not by range: 0x3000005 gives 4, while 0x3000006 is not listed and
// gives 1. Only a result of 0 gives status 0, which updateDevice relies on to tell success.
unsigned MireltaFWKDevice::simStatusOf(U32 result)
{
    switch (result) {
    case 0: return 0;
    case 0x1000000:
    case 0x1000001:
    case 0x1000002: return 2;
    case 0x2000000:
    case 0x2000002: return 3;
    case 0x3000000:
    case 0x3000004:
    case 0x3000005:
    case 0x3000007:
    case 0x300000C:
    case 0x4000000: return 4;
    default: return 1;
    }
}

int MireltaFWKDevice::updateDevice(ImageFiles* imageFiles)
{
    m_DebugLog->Log("MireltaFWKDevice::updateDevice Begin\n");
    std::ostringstream who;
    who << "Updating Device - CtrlId:" << m_CtrlId << " DeviceId:" << m_DeviceId << "\n";
    m_DebugLog->Log(who.str());
    ImageFile* image = imageFiles ? imageFiles->getImage(ANY_IMAGE) : nullptr;
    if (image == nullptr) {
        m_DebugLog->Log("MireltaFWKDevice::updateDevice: ImageFile not found.\n");
        m_UpdateStatus = STATUS_IMAGE_NOT_FOUND;
        return STATUS_IMAGE_NOT_FOUND;
    }
    m_UpdateStatus = STATUS_SUCCESS;
    // Counts the SIMs flashed, not the slots. With EMM-0 absent and EMM-1 present, slot 1 is
    // downloaded with index 0. It moves on after a failed download too.
    U32 flashIndex = 0;
    for (int i = 0; i < simSlotCount(); ++i) {
        m_DebugLog->Log("MireltaFWKDevice::updateDevice: Calling download\n");
        if (m_UpdateStatus_Sim[i] == SIM_ABSENT)
            continue;
        m_DebugLog->Log("MireltaFWKDevice::updateDevice: Device Present\n");
        const U32 result = downLoadFirmwareFile(m_CtrlId, m_DeviceId, image, flashIndex);
        ++flashIndex;
        std::ostringstream line;
        line << "Flash of SIM " << i << " complete: lFlashStatus = " << std::hex << result << "\n";
        m_DebugLog->Log(line.str());
        m_UpdateStatus_Sim[i] = simStatusOf(result);
        // One good download is enough to ask for a reboot, even if the other SIM fails.
        if (result == 0)
            m_RebootRequired = true;
        if (m_UpdateStatus_Sim[i] != 0)
            m_UpdateStatus = STATUS_UNSPECIFIED;
    }
    // The status is tested first, so a failed download means no reset is sent. A reset that fails
    // is charged to the present SIMs, although their downloads went through.
    if (m_UpdateStatus == 0 && sendMireltaScsiReset(m_CtrlId, m_DeviceId, 1) != 0)
        failPresentSims(STATUS_RESET_TIMEOUT);
    std::ostringstream status;
    status << "m_UpdateStatus = " << std::hex << m_UpdateStatus << "\n";
    m_DebugLog->Log(status.str());
    return static_cast<int>(m_UpdateStatus);
}
