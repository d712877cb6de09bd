#include "QUORFWKDevice.h"

#include "DebugLog.h"
#include "ImageFile.h"
#include "ImageFiles.h"

QUORFWKDevice::QUORFWKDevice(int ctrlId, int index, FWKStoreLibTalker* talker)
    : FWKControllerDevice(ctrlId, index, talker)
{
    m_DebugLog->Log("QUORFWKDevice created\n");
    m_myDeviceType = QUOR_FAMILY;
    m_TelmoRoolbackSupported = true;
}

QUORFWKDevice::QUORFWKDevice()
{
    m_myDeviceType = QUOR_FAMILY;
    m_TelmoRoolbackSupported = true;
}

QUORFWKDevice::~QUORFWKDevice() = default;

bool QUORFWKDevice::isEnclosureHotPlugable()
{
    return m_VendorPciId == 0x1000 && m_DevicePciId == 0x0060 && m_SubDevicePciId == 0x1F0A &&
           m_SubVendorPciId == 0x1028;
}

// Image parsing and flashing come with the update run.
bool QUORFWKDevice::depCheck()
{
    m_UpdateStatus = 2;
    return false;
}

int QUORFWKDevice::updateDevice(ImageFiles*)
{
    m_UpdateStatus = 1;
    return m_UpdateStatus;
}

int QUORFWKDevice::populateFileVersion(ImageFiles*)
{
    m_UpdateStatus = ImageFiles::IMAGE_NOT_FOUND;
    return m_UpdateStatus;
}

int QUORFWKDevice::getFWImageFiles(ImageFiles*)
{
    return ImageFiles::IMAGE_NOT_FOUND;
}

int QUORFWKDevice::getFWVersionInfo(ImageFile*, std::string&, std::string&)
{
    return 2;
}

bool QUORFWKDevice::getFWImageValue(std::string&, std::string, int, long, const char*)
{
    return false;
}
