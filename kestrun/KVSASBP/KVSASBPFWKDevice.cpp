#include "KVSASBPFWKDevice.h"

// Construction and inventory reads follow; flashing is built with the update run.
KVSASBPFWKDevice::KVSASBPFWKDevice(U32 ctrlId, U16 deviceId, int, FWKStoreLibTalker* talker)
    : FWKEnclosureDevice(ctrlId, deviceId, 2, talker) { m_myDeviceType = -3; }
KVSASBPFWKDevice::KVSASBPFWKDevice() { m_myDeviceType = -3; }
KVSASBPFWKDevice::~KVSASBPFWKDevice() = default;
bool KVSASBPFWKDevice::depCheck() { return false; }
int KVSASBPFWKDevice::updateDevice(ImageFiles*) { return 9; }
int KVSASBPFWKDevice::populateFileVersion(ImageFiles*) { return 9; }
int KVSASBPFWKDevice::getFWImageFiles(ImageFiles*) { return 9; }
void KVSASBPFWKDevice::SetEnclosureInfo() {}
