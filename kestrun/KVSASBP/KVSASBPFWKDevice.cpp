/*
 * Reads the versions of two backplane modules from one String In page and flashes both modules
 * from a single image file. The constructor fills the version slots through SetEnclosureInfo;
 * later populateFileVersion stores the file count and image version, depCheck judges that count,
 * and updateDevice downloads once for each slot not marked absent. Names, versions and statuses
 * share one index, the drive bay at 0 and the backplane at 1. applyResult leans on that order,
 * because a download for one slot may also change the status of the other.
 */
#include "kestrun/KVSASBP/KVSASBPFWKDevice.h"

#include "kestrun/Common/DebugLog.h"
#include "kestrun/Common/ImageFile.h"
#include "kestrun/Common/ImageFiles.h"
#include "kestrun/Common/StatusCodes.h"
#include "kestrun/KVSASBP/KVSASBPFamily.h"

#include <cstdio>
#include <sstream>

namespace {

const int DRIVE_BAY_SIM = 0, BACKPLANE_SIM = 1;
// The backplane's String In page: major version byte, then the minor
// version as two BCD digits, for the backplane and for the drive bay.
const size_t BACKPLANE_MAJOR = 5, DRIVE_BAY_MAJOR = 8, PAGE_BYTES_READ = 10;
const char* const IMAGE_NAME = "bpflsh.bin";
const size_t IMAGE_VERSION_AT = 12;
// The download sets of the drive bay (type 0x04) and of the backplane
// (type 0x01, then the version check of both modules).
const U32 DRIVE_BAY_SET = 5, BACKPLANE_SET = 6;

// Printing in hex shows BCD digits as they read: bytes 0x01 and 0x05 give "1.05". The longest
// text, "ff.ff", takes six bytes with its terminator. The byte after majorAt is read too, so the
// drive bay at 8 needs byte 9, the last of the ten requested.
std::string versionText(const unsigned char* page, size_t majorAt)
{
    char text[8];
    std::snprintf(text, sizeof text, "%x.%02x", page[majorAt], page[majorAt + 1]);
    return text;
}

}  // namespace

KVSASBPFWKDevice::KVSASBPFWKDevice(U32 ctrlId, U16 deviceId, int index, FWKStoreLibTalker* talker)
    : FWKEnclosureDevice(ctrlId, deviceId, 2, talker)
{
    m_DebugLog->Log("KVSASBPFWKDevice created\n");
    m_strIDriveId = "11204";
    m_SIM_Names[BACKPLANE_SIM] = "Backplane";
    m_SIM_Names[DRIVE_BAY_SIM] = "Tarnoke";
    SetEnclosureInfo();
    std::ostringstream name;
    // The mask drops the top byte of the controller id: 0x01000002 with index 0 gives "SAS/SATA
    // Backplane 2:0".
    name << "SAS/SATA Backplane " << (ctrlId & 0xFFFFFF) << ":" << index;
    m_DeviceName = name.str();
    m_myDeviceType = BP_FAMILY;
    m_TelmoRoolbackSupported = true;
}

KVSASBPFWKDevice::KVSASBPFWKDevice()
{
    m_myDeviceType = BP_FAMILY;
    m_TelmoRoolbackSupported = true;
}

KVSASBPFWKDevice::~KVSASBPFWKDevice() = default;

void KVSASBPFWKDevice::SetEnclosureInfo()
{
    PageBuffer page;
    // One attempt only. Whether it works or not, both version slots are filled before
    // markSimsByVersion runs, with "NONE" standing for an unread page.
    if (readStringInPage(1, PAGE_BYTES_READ, page) != 0) {
        m_DebugLog->Log("FWKEnclosureDevice: error setting :none\n");
        m_Fw_Sim_Initial[DRIVE_BAY_SIM] = "NONE";
        m_Fw_Sim_Initial[BACKPLANE_SIM] = "NONE";
    } else {
        m_DebugLog->Log("FWKEnclosureDevice: good setting version\n");
        m_Fw_Sim_Initial[BACKPLANE_SIM] = versionText(page.get(), BACKPLANE_MAJOR);
        m_Fw_Sim_Initial[DRIVE_BAY_SIM] = versionText(page.get(), DRIVE_BAY_MAJOR);
        m_DebugLog->Log("FWKEnclosureDevice: FW SIM0:" + m_Fw_Sim_Initial[DRIVE_BAY_SIM] + "\n");
        m_DebugLog->Log("FWKEnclosureDevice: FW SIM1:" + m_Fw_Sim_Initial[BACKPLANE_SIM] + "\n");
    }
    markSimsByVersion("FWKEnclosureDevice", false);
}

bool KVSASBPFWKDevice::depCheck()
{
    // The count comes from populateFileVersion, which therefore has to run first. No file fails
    // the present SIMs just as two files do.
    if (m_ImageFileCount == 1)
        return true;
    failPresentSims(STATUS_INVALID_IMAGE);
    return false;
}

int KVSASBPFWKDevice::getFWImageFiles(ImageFiles* imageFiles)
{
    return loadFamilyImages(imageFiles, IMAGE_NAME, "KVSASBPFWKDevice::getFWImageFiles: Begin\n",
                            "KVSASBPFWKDevice::getFWImageFiles: Loading file(s) rc =");
}

int KVSASBPFWKDevice::populateFileVersion(ImageFiles* imageFiles)
{
    m_DebugLog->Log("KVSASBPFWKDevice::populateFileVersion: Begin\n");
    // Stored ahead of the lookup, so depCheck has a count even when this method returns early; a
    // null set counts as 0.
    m_ImageFileCount = imageFiles ? imageFiles->getCount() : 0;
    ImageFile* image = familyImage(imageFiles, IMAGE_NAME, "ImageFile not found.\n", "ImageFilesObject is empty!\n");
    if (image == nullptr)
        return STATUS_IMAGE_NOT_FOUND;
    // The version lies inside the image header; a file too short for it is
    // taken as empty.
    if (image->getSize() < static_cast<long>(IMAGE_VERSION_AT + 4)) {
        m_DebugLog->Log("ImageFilesObject is empty!\n");
        m_UpdateStatus = STATUS_IMAGE_NOT_FOUND;
        return STATUS_IMAGE_NOT_FOUND;
    }
    m_ImageVersion = versionAt(image->getBuffer(), IMAGE_VERSION_AT);
    m_DebugLog->Log("SASBP: m_ImageVersion = >" + m_ImageVersion + "<\n");
    return 0;
}

void KVSASBPFWKDevice::applyResult(int sim, U32 result)
{
    // The slot of the module just flashed, and so the same variable as one of the two below. The
    // version-difference codes name their slot directly, whichever module was being flashed.
    U32& own = m_UpdateStatus_Sim[sim];
    U32& driveBay = m_UpdateStatus_Sim[DRIVE_BAY_SIM];
    U32& backplane = m_UpdateStatus_Sim[BACKPLANE_SIM];
    switch (result) {
    case 0: own = 0; break;
    case 0x1000000:
    case 0x1000001:
    case 0x1000002: own = 2; break;
    case DL_BACKPLANE_DIFFERS: backplane = STATUS_VERSION_DIFFERS; break;
    case DL_DRIVE_BAY_DIFFERS:
        // A status the drive bay already holds is kept. If its own download ended with 0x2000000
        // it holds 3, and a later DL_BOTH_DIFFER marks the backplane alone.
        if (driveBay == 0)
            driveBay = STATUS_VERSION_DIFFERS;
        break;
    case DL_BOTH_DIFFER:
        backplane = STATUS_VERSION_DIFFERS;
        if (driveBay == 0)
            driveBay = STATUS_VERSION_DIFFERS;
        break;
    case 0x2000000:
    case 0x2000002: own = 3; break;
    case 0x3000000:
    case 0x3000004:
    case 0x3000005:
    case 0x3000007:
    case 0x3000008:
    case 0x3000009:
    case 0x300000A:
    case 0x300000B:
    case 0x300000C:
    case 0x300000D:
    case 0x4000000: own = 4; break;
    default: own = 1; break;
    }
}

int KVSASBPFWKDevice::updateDevice(ImageFiles* imageFiles)
{
    m_DebugLog->Log("KVSASBPFWKDevice::updateDevice: Starting\n");
    ImageFile* image = familyImage(imageFiles, IMAGE_NAME, "KVSASBPFWKDevice::updateDevice: ImageFile not found.\n",
                                   "KVSASBPFWKDevice::updateDevice: ImageFilesObject is empty!\n");
    if (image == nullptr)
        return STATUS_IMAGE_NOT_FOUND;
    m_DebugLog->Log("KVSASBPFWKDevice::updateDevice: Loading update lib\n");
    m_DebugLog->Log("KVSASBPFWKDevice::updateDevice: Loaded the Libs\n");
    // Set once before the loop: a slot left nonzero turns it to unspecified, and no later slot
    // turns it back. The loop goes on after a failure, so the backplane is still tried when the
    // drive bay failed.
    m_UpdateStatus = STATUS_SUCCESS;
    for (int i = 0; i < simSlotCount(); ++i) {
        if (m_UpdateStatus_Sim[i] == SIM_ABSENT)
            continue;
        m_DebugLog->Log("KVSASBPFWKDevice::Calling update lib\n");
        m_DebugLog->Log("KVSASBPFWKDevice::filepath=" + image->getFullPath() + "\n");
        const U32 downloadSet = i == DRIVE_BAY_SIM ? DRIVE_BAY_SET : BACKPLANE_SET;
        const U32 result = downLoadFirmwareFile(m_CtrlId, m_DeviceId, image, downloadSet);
        std::ostringstream line;
        line << "KVSASBPFWKDevice::updateDevice: flash udate rc=" << std::hex << result << "\n";
        m_DebugLog->Log(line.str());
        applyResult(i, result);
        if (m_UpdateStatus_Sim[i] != 0) {
            std::ostringstream failed;
            failed << "Flash Failed. lFlashStatus = " << std::hex << result << "\n";
            m_DebugLog->Log(failed.str());
            m_UpdateStatus = STATUS_UNSPECIFIED;
        }
    }
    return static_cast<int>(m_UpdateStatus);
}
