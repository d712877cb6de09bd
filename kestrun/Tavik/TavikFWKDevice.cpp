#include "TavikFWKDevice.h"

// Construction and inventory reads follow; flashing is built with the update run.
TavikFWKDevice::TavikFWKDevice(U32 ctrlId, U16 deviceId, int, FWKStoreLibTalker* talker, int)
    : FWKEnclosureDevice(ctrlId, deviceId, 2, talker), m_singleSecSlotEMM(false) { m_myDeviceType = -7; }
TavikFWKDevice::TavikFWKDevice() : m_singleSecSlotEMM(false) { m_myDeviceType = -7; }
TavikFWKDevice::~TavikFWKDevice() = default;
bool TavikFWKDevice::depCheck() { return false; }
int TavikFWKDevice::updateDevice(ImageFiles*) { return 9; }
int TavikFWKDevice::populateFileVersion(ImageFiles*) { return 9; }
int TavikFWKDevice::getFWImageFiles(ImageFiles*) { return 9; }
void TavikFWKDevice::SetEnclosureInfo() {}
