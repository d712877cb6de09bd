/*
 * Builds the object for one enclosure: the constructor picks the component id and display name
 * from the enclosure type, then reads both module versions from the String In page. Those versions
 * decide which modules count as present, and that marking steers the later update. The dependency
 * check passes with exactly one image and otherwise fails the modules that are present.
 */
#include "kestrun/Tavik/TavikFWKDevice.h"

#include "kestrun/Common/DebugLog.h"
#include "kestrun/Common/StatusCodes.h"
#include "kestrun/Tavik/TavikFamily.h"

#include <sstream>

namespace {

const size_t EMM0_VERSION = 16, EMM1_VERSION = 20, PAGE_BYTES_READ = 24;

}  // namespace

TavikFWKDevice::TavikFWKDevice(U32 ctrlId, U16 deviceId, int index, FWKStoreLibTalker* talker, int encType)
    : FWKEnclosureDevice(ctrlId, deviceId, 2, talker), m_singleSecSlotEMM(false)
{
    m_SIM_Names[0] = "EMM-0";
    m_SIM_Names[1] = "EMM-1";
    m_DebugLog->Log("TavikFWKDevice created\n");
    std::ostringstream name;
    if (encType == ENCL_ZT4866) {
        m_strIDriveId = "22135";
        name << "Strandhold ZT4866-" << index;
        m_DeviceName = name.str();
    } else if (encType == ENCL_ZT4886 || encType == ENCL_ZT4826) {
        // The ZT4826 carries the ZT4886's name and component id.
        m_strIDriveId = "22136";
        name << "Strandhold ZT4886-" << index;
        m_DeviceName = name.str();
    }
    SetEnclosureInfo();
    setSerialNumber();
    setTPI();
    m_myDeviceType = TAVIK_FAMILY;
}

TavikFWKDevice::TavikFWKDevice() : m_singleSecSlotEMM(false) { m_myDeviceType = TAVIK_FAMILY; }

TavikFWKDevice::~TavikFWKDevice() = default;

void TavikFWKDevice::SetEnclosureInfo()
{
    m_DebugLog->Log("TavikFWKDevice::SetEnclosureInfo: Begin\n");
    PageBuffer page;
    const int rc = readStringInPage(MAX_PAGE_ATTEMPTS, PAGE_BYTES_READ, page);
    m_DebugLog->Log("TavikFWKDevice::SetEnclosureInfo:after ReceiveDiagnostic.\n");
    if (rc != 0) {
        m_DebugLog->Log("TavikFWKDevice: error setting :none\n");
        // Going through unsigned keeps a negative result at 32 bits: -1 is stored as 0xFFFFFFFF
        // and not sign-extended where unsigned long has 64 bits.
        m_storelibError = static_cast<unsigned long>(static_cast<unsigned>(rc));
        m_Fw_Sim_Initial[0] = "NONE";
        m_Fw_Sim_Initial[1] = "NONE";
    } else {
        m_DebugLog->Log("TavikFWKDevice: good setting version\n");
        m_Fw_Sim_Initial[0] = versionAt(page.get(), EMM0_VERSION);
        m_Fw_Sim_Initial[1] = versionAt(page.get(), EMM1_VERSION);
        m_DebugLog->Log("TavikFWKDevice: FW SIM0:" + m_Fw_Sim_Initial[0] + "\n");
        m_DebugLog->Log("TavikFWKDevice: FW SIM1:" + m_Fw_Sim_Initial[1] + "\n");
    }
    // "NONE" and "0.00" are versions this family shows; only an empty slot
    // is absent.
    markSimsByVersion("TavikFWKDevice", true);
    // Needs the marks set just above. The flag makes updateDevice keep flash index 0 for the
    // second slot, so a lone second module gets the image itself and not the activation command.
    if (simSlotCount() >= 2 && m_UpdateStatus_Sim[0] == SIM_ABSENT && !m_Fw_Sim_Initial[1].empty())
        m_singleSecSlotEMM = true;
}

bool TavikFWKDevice::depCheck()
{
    m_DebugLog->Log("TavikFWKDevice::depCheck(): Begin\n");
    if (m_ImageFileCount == 1)
        return true;
    // populateFileVersion sets the count, so it has to run before this check.
    failPresentSims(STATUS_INVALID_IMAGE);
    return false;
}
