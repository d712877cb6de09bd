#include "KVSASBPFWKDevice.h"

#include "DebugLog.h"

#include <cstdio>
#include <sstream>

namespace {

const int BP_FAMILY = -3;
const int DRIVE_BAY_SIM = 0, BACKPLANE_SIM = 1;
// The backplane's String In page: major version byte, then the minor
// version as two BCD digits, for the backplane and for the drive bay.
const size_t BACKPLANE_MAJOR = 5, DRIVE_BAY_MAJOR = 8, PAGE_BYTES_READ = 10;
// Flashing arrives with the update run; until then these slots report the
// image as missing.
const int NOT_BUILT_STATUS = 9;
const unsigned INVALID_IMAGE_STATUS = 2;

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
    if (m_ImageFileCount == 1)
        return true;
    failPresentSims(INVALID_IMAGE_STATUS);
    return false;
}

int KVSASBPFWKDevice::updateDevice(ImageFiles*)
{
    m_UpdateStatus = NOT_BUILT_STATUS;
    return NOT_BUILT_STATUS;
}

int KVSASBPFWKDevice::populateFileVersion(ImageFiles*)
{
    m_UpdateStatus = NOT_BUILT_STATUS;
    return NOT_BUILT_STATUS;
}

int KVSASBPFWKDevice::getFWImageFiles(ImageFiles*) { return NOT_BUILT_STATUS; }
