#include "SASControllerFWKDevice.h"

#include "DebugLog.h"
#include "ImageFiles.h"
#include "SASDriverVersion.h"
#include "StoreLibRecords.h"

#include <sstream>

namespace {
const char* const CLASS_NAME = "SASControllerFWKDevice";
}

SASControllerFWKDevice::SASControllerFWKDevice(int ctrlId, int index, FWKStoreLibTalker* talker)
    : FWKControllerDevice(ctrlId, index, talker)
{
    m_DebugLog->Log("SASFWKDevice created\n");
    m_ImageFileDeviceID = 0;
    m_myDeviceType = SAS_FAMILY;
    m_TelmoRoolbackSupported = true;
    GetDriverVersion();
}

SASControllerFWKDevice::SASControllerFWKDevice()
{
    m_myDeviceType = SAS_FAMILY;
    m_TelmoRoolbackSupported = true;
}

SASControllerFWKDevice::~SASControllerFWKDevice() = default;

U32 SASControllerFWKDevice::GetDriverVersion()
{
    U32 rc = sasdriver::readDriverVersion(m_storeLibTalker, m_CtrlId, m_DriverVersion);
    if (rc != SL_SUCCESS) {
        m_DebugLog->Log("SASControllerFWKDevice: Error collecting driver version");
        return rc;
    }
    m_DebugLog->Log("The driver version is:" + m_DriverVersion);
    return rc;
}

bool SASControllerFWKDevice::CheckMinDriverVersion()
{
    return sasdriver::meetsResetMinimum(m_DriverVersion, CLASS_NAME, m_DebugLog);
}

bool SASControllerFWKDevice::DoesDeviceMatchImage()
{
    std::ostringstream line;
    line << "SASControllerFWKDevice::DoesDeviceMatchImage: m_SubDevicePciID:" << m_SubDevicePciId
         << "  m_ImageFileDeviceID:" << m_ImageFileDeviceID;
    m_DebugLog->Log(line.str());
    return m_SubDevicePciId == m_ImageFileDeviceID;
}

// Image handling and the flash of this family come with the adapter update
// run; until then an adapter never takes an image.
bool SASControllerFWKDevice::depCheck()
{
    m_UpdateStatus = 7;
    return false;
}

int SASControllerFWKDevice::updateDevice(ImageFiles*)
{
    m_UpdateStatus = 1;
    return m_UpdateStatus;
}

int SASControllerFWKDevice::populateFileVersion(ImageFiles*)
{
    m_UpdateStatus = ImageFiles::IMAGE_NOT_FOUND;
    return m_UpdateStatus;
}

int SASControllerFWKDevice::getFWImageFiles(ImageFiles*)
{
    return ImageFiles::IMAGE_NOT_FOUND;
}
