#include "MireltaFWKDevice.h"

// Construction and inventory reads follow; flashing is built with the update run.
MireltaFWKDevice::MireltaFWKDevice(U32 ctrlId, U16 deviceId, int, bool hotPlugable, FWKStoreLibTalker* talker, int)
    : FWKEnclosureDevice(ctrlId, deviceId, 2, talker), m_hotPlugable(hotPlugable), m_imageFileType(99) { m_myDeviceType = -4; }
MireltaFWKDevice::MireltaFWKDevice() : m_hotPlugable(false), m_imageFileType(99) { m_myDeviceType = -4; }
MireltaFWKDevice::~MireltaFWKDevice() = default;
bool MireltaFWKDevice::depCheck() { return false; }
int MireltaFWKDevice::updateDevice(ImageFiles*) { return 9; }
int MireltaFWKDevice::populateFileVersion(ImageFiles*) { return 9; }
int MireltaFWKDevice::getFWImageFiles(ImageFiles*) { return 9; }
void MireltaFWKDevice::SetEnclosureInfo() {}
