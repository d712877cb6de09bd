#include "MireltaFWKDevice.h"

#include "DebugLog.h"

#include <sstream>

namespace {

const int MIRELTA_FAMILY = -4;
const int ZT4666_TYPE = 80, ZT4466_TYPE = 82;
const size_t EMM0_VERSION = 16, EMM1_VERSION = 20, PAGE_BYTES_READ = 24;
// Flashing arrives with the update run; until then these slots report the
// image as missing.
const int NOT_BUILT_STATUS = 9;
const unsigned INVALID_IMAGE_STATUS = 2, NOT_THIS_DEVICE_STATUS = 7;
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
    if (encType == ZT4666_TYPE) {
        m_strIDriveId = "8529";
        name << "Strandhold ZT4666-" << index;
    } else if (encType == ZT4466_TYPE) {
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
    if (m_ImageFileCount != 1) {
        failPresentSims(INVALID_IMAGE_STATUS);
        return false;
    }
    std::ostringstream line;
    line << "m_strIDrive = " << m_strIDriveId << " m_imageFileType = " << m_imageFileType << "\n";
    m_DebugLog->Log(line.str());
    const bool otherModel = (m_strIDriveId == "8529" && m_imageFileType == ZT44_IMAGE) ||
                            (m_strIDriveId == "17189" && m_imageFileType == ZT46_IMAGE);
    if (otherModel) {
        // Status 7 makes the update run pass this enclosure by in silence.
        failPresentSims(m_imageFileType == NO_IMAGE ? INVALID_IMAGE_STATUS : NOT_THIS_DEVICE_STATUS);
        return false;
    }
    return true;
}

int MireltaFWKDevice::updateDevice(ImageFiles*)
{
    m_UpdateStatus = NOT_BUILT_STATUS;
    return NOT_BUILT_STATUS;
}

int MireltaFWKDevice::populateFileVersion(ImageFiles*)
{
    m_UpdateStatus = NOT_BUILT_STATUS;
    return NOT_BUILT_STATUS;
}

int MireltaFWKDevice::getFWImageFiles(ImageFiles*) { return NOT_BUILT_STATUS; }
