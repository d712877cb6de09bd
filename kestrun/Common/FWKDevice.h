// The abstract root of every device class. One object per enumerated device
// (identity constructor) and one template object per family in an update run
// (default constructor).
#ifndef KESTRUN_FWK_DEVICE_H
#define KESTRUN_FWK_DEVICE_H

#include "kestrun/Common/FWKTypes.h"
#include "kestrun/Common/StatusCodes.h"

#include <cstddef>
#include <string>

class ComponentDevice;
class DebugLog;
class FWKControllerDevice;
class FWKEnclosureDevice;
class FWKStoreLibTalker;
class ImageFiles;

class FWKDevice {
public:
    FWKDevice(U32 ctrlId, U16 deviceId, FWKStoreLibTalker* talker);
    FWKDevice();
    virtual ~FWKDevice();

    // The images fit this device; false with status 7 means "not ours".
    virtual bool depCheck() = 0;
    // The caller ignores the result and reads getUpdateStatus() afterwards.
    virtual int updateDevice(ImageFiles* imageFiles) = 0;
    // 0 or 15 fine, any other status a failure.
    virtual int populateFileVersion(ImageFiles* imageFiles) = 0;
    virtual bool isOutOfDate() = 0;
    // Called on the template object: 0, or the status of a load failure.
    virtual int getFWImageFiles(ImageFiles* imageFiles) = 0;
    // Called on the template object: 0, or non-zero with the status left in
    // m_UpdateStatus.
    virtual int checkFamilySystemDep();
    virtual void setDeviceID(const std::string& id) = 0;
    // Seconds to wait before this device when it is not the first updated.
    virtual int getMultipleDeviceDelay();
    virtual int preUpdateActions();
    virtual int postUpdateActions();
    // The device as one component of the documents; null for controllers
    // and enclosures, which the documents show in their own way.
    virtual const ComponentDevice* component() const { return nullptr; }
    // The device as a controller or an enclosure, null for any other kind:
    // the documents and the enumeration ask once per device, and a virtual
    // call costs a fraction of a cast through the class hierarchy.
    virtual FWKControllerDevice* controller() { return nullptr; }
    virtual FWKEnclosureDevice* enclosure() { return nullptr; }

    bool getRebootRequired() const { return m_RebootRequired; }
    bool isPowerCycleRebootRequired() const { return m_PowerCycleRebootRequired; }
    bool isAbortError() const { return m_AbortErrorOccured; }
    bool TelmoRoolbackSupported() const { return m_TelmoRoolbackSupported; }
    const std::string& getDeviceName() const { return m_DeviceName; }
    U32 getCtrlId() const { return m_CtrlId; }
    U16 getDeviceId() const { return m_DeviceId; }
    unsigned int getUpdateStatus() const { return m_UpdateStatus; }
    const std::string& getImageVersion() const { return m_ImageVersion; }
    U8 getProcessTime() const { return m_ProcessTime; }
    const std::string& getIDriveID() const { return m_IDriveID; }
    // "CtrlId <ctrlId> DeviceId <deviceId>", both in hexadecimal; empty for
    // the template object.
    const std::string& getstrEnumId() const;
    // The same text written at out (ENUM_ID_MAX bytes of room); its length.
    // The documents write it this way: most runs never need it as a string.
    size_t putEnumId(char* out) const;
    static const size_t ENUM_ID_MAX = 40;
    unsigned long getStorelibError() const { return m_storelibError; }
    int getDeviceType() const { return m_myDeviceType; }
    bool isFamilyDeviceType(int code) const { return code == m_myDeviceType; }
    void setAbortedState() { m_UpdateStatus = STATUS_ABORTED; }

    U16 Hex2Dec(std::string text);
    std::string toLowerCase(const std::string& text);
    void trim(std::string& text);
    // text = the field as trim would leave it, in one assignment: up to the
    // first NUL (never past width), without leading and trailing blanks.
    static void assignTrimmed(std::string& text, const char* field, size_t width);

protected:
    unsigned long m_storelibError;
    std::string m_IDriveIdOverride;
    DebugLog* m_DebugLog;
    FWKStoreLibTalker* m_storeLibTalker;
    int m_ImageFileCount;
    bool m_RebootRequired;
    bool m_PowerCycleRebootRequired;
    bool m_AbortErrorOccured;
    std::string m_DeviceName;
    U32 m_CtrlId;
    U16 m_DeviceId;
    unsigned int m_UpdateStatus;
    std::string m_ImageVersion;
    U8 m_ProcessTime;
    std::string m_IDriveID;
    mutable std::string m_strEnumId;  // made on first use
    int m_myDeviceType;
    bool m_hasIdentity;
    bool m_TelmoRoolbackSupported;
};

// One drive model that a drive image declares.
class ImageDevice {
public:
    ImageDevice(const std::string& id, const std::string& name) : m_Name(name), m_ID(id) {}
    const std::string& getID() const { return m_ID; }
    const std::string& getName() const { return m_Name; }

private:
    std::string m_Name;
    std::string m_ID;
};

#endif
