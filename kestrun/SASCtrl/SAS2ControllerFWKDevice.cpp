#include "SAS2ControllerFWKDevice.h"

#include "DebugLog.h"
#include "ImageFiles.h"
#include "SASDriverVersion.h"
#include "StoreLibRecords.h"

#include <sstream>

namespace {
const char* const CLASS_NAME = "SAS2ControllerFWKDevice";
}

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

// Image handling and the flash of this family come with the adapter update
// run; until then an adapter never takes an image.
bool SAS2ControllerFWKDevice::depCheck()
{
    m_UpdateStatus = 7;
    return false;
}

int SAS2ControllerFWKDevice::updateDevice(ImageFiles*)
{
    m_UpdateStatus = 1;
    return m_UpdateStatus;
}

int SAS2ControllerFWKDevice::populateFileVersion(ImageFiles*)
{
    m_UpdateStatus = ImageFiles::IMAGE_NOT_FOUND;
    return m_UpdateStatus;
}

int SAS2ControllerFWKDevice::getFWImageFiles(ImageFiles*)
{
    return ImageFiles::IMAGE_NOT_FOUND;
}
