#include "SASHardDriveFWKDevice.h"

SASHardDriveFWKDevice::SASHardDriveFWKDevice(U32 ctrlId, U16 deviceId, int diskType, FWKStoreLibTalker* talker)
    : FWKHardDriveDevice(ctrlId, deviceId, talker), m_FWKStoreLibTalker(talker), m_DiskType(diskType)
{
    m_myDeviceType = SASHDD_FAMILY;
}

SASHardDriveFWKDevice::SASHardDriveFWKDevice(FWKStoreLibTalker* talker)
    : m_FWKStoreLibTalker(talker), m_DiskType(0), m_PR_stopped(new std::vector<std::unique_ptr<CTRL_STRUCT>>()),
      m_PR_disabled(new std::vector<std::unique_ptr<CTRL_STRUCT>>())
{
    m_myDeviceType = SASHDD_FAMILY;
}

SASHardDriveFWKDevice::SASHardDriveFWKDevice() : SASHardDriveFWKDevice(nullptr) {}

SASHardDriveFWKDevice::~SASHardDriveFWKDevice() = default;

bool SASHardDriveFWKDevice::depCheck() { return false; }
int SASHardDriveFWKDevice::updateDevice(ImageFiles*) { return 2; }
int SASHardDriveFWKDevice::populateFileVersion(ImageFiles*) { return 2; }
int SASHardDriveFWKDevice::getFWImageFiles(ImageFiles*) { return 9; }
int SASHardDriveFWKDevice::checkFamilySystemDep() { return 0; }
void SASHardDriveFWKDevice::setDeviceID(const std::string&) {}
int SASHardDriveFWKDevice::getMultipleDeviceDelay() { return 2; }
int SASHardDriveFWKDevice::preUpdateActions() { return 0; }
int SASHardDriveFWKDevice::postUpdateActions() { return 0; }
bool SASHardDriveFWKDevice::setNameAndVersion() { return false; }
bool SASHardDriveFWKDevice::isPageSupported(int) { return false; }
void SASHardDriveFWKDevice::setSASDriveID() {}
void SASHardDriveFWKDevice::setSATADriveID() {}
int SASHardDriveFWKDevice::writeBuffer(unsigned char*, long) { return 2; }
int SASHardDriveFWKDevice::CheckDrivePreReqs() { return 0; }
int SASHardDriveFWKDevice::stop_PR() { return 0; }
int SASHardDriveFWKDevice::Disable_PR_If_enabled() { return 0; }
int SASHardDriveFWKDevice::enable_PR_If_we_disabled() { return 0; }
int SASHardDriveFWKDevice::start_PR() { return 0; }
