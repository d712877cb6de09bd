// Finds the storage devices of the server once per run: the controllers of
// each StoreLib library and the physical devices behind each controller, one
// device object per supported device. Owns the list and every device in it.
#ifndef KESTRUN_DEVICE_ENUMERATOR_H
#define KESTRUN_DEVICE_ENUMERATOR_H

#include "kestrun/Common/FamilyDescriptor.h"
#include "kestrun/Common/StoreLibRecords.h"

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class DebugLog;
class FWKDevice;
class FWKStoreLibTalker;

#pragma pack(push, 1)

// One entry of the physical-device list.
struct MR_PD_ADDRESS {
    U16 deviceId;
    U16 enclDeviceId;
    U8 enclUnion[2];
    U8 scsiDevType;
    U8 connectedPortBitmap;
    U64 sasAddr[2];
};

static const int MR_PD_LIST_MAX_ENTRIES = 256;

// Answer of command {1,4}: as many entries as the buffer the enumeration
// reads it into has room for.
struct MR_PD_LIST {
    U32 size;
    U32 count;
    MR_PD_ADDRESS addr[MR_PD_LIST_MAX_ENTRIES];
};

#pragma pack(pop)

static_assert(sizeof(MR_PD_ADDRESS) == 24, "MR_PD_ADDRESS layout");
static_assert(offsetof(MR_PD_ADDRESS, scsiDevType) == 6, "scsiDevType offset");
static_assert(offsetof(MR_PD_ADDRESS, sasAddr) == 8, "sasAddr offset");
static_assert(offsetof(MR_PD_LIST, addr) == 8, "MR_PD_LIST entries offset");
static_assert(sizeof(MR_PD_LIST) == 6152, "MR_PD_LIST buffer size");

class DeviceEnumerator {
public:
    // Enumeration statuses (status codes of the result documents).
    enum { ENUM_COMPLETE = 0, ENUM_NOT_RUN = 1, ENUM_PD_LIST_FAILED = 4 };

    // getEnclosureType results besides the types the families' model rules
    // give.
    enum { ENCL_UNREADABLE = -1, ENCL_UNKNOWN = 0 };
    // getDiskType results besides -1 (unreadable).
    enum { DISK_UNREADABLE = -1, DISK_SAS = 2, DISK_SATA = 3 };

    explicit DeviceEnumerator(FWKStoreLibTalker* talker);
    virtual ~DeviceEnumerator();
    DeviceEnumerator(const DeviceEnumerator&) = delete;
    DeviceEnumerator& operator=(const DeviceEnumerator&) = delete;

    // The kept devices in enumeration order (owned here), or null when a
    // controller's physical-device list cannot be read.
    std::vector<FWKDevice*>* populateDeviceVector();
    int getEnumStatus() const { return m_EnumStatus; }
    // The devices kept so far, also after a failed enumeration (which
    // returns null but keeps them until the enumerator is deleted).
    const std::vector<FWKDevice*>& deviceList() const;

    // False when currDevice is an enclosure that duplicates, by TPI or by
    // serial number, an enclosure already listed.
    bool isValidDevice(FWKDevice* currDevice);
    int getEnclosureType(U32 ctrlId, U16 deviceId);
    int getDiskType(U32 ctrlId, U16 deviceId);

private:
    using Numbering = families::Numbering;

    // False when a physical-device list failed and enumeration must stop.
    bool enumerateLibrary(int libraryIndex, Numbering& numbering);
    void addController(int libraryIndex, U32 ctrlId, int index, Numbering& numbering);
    bool enumerateControllerDevices(U32 ctrlId, Numbering& numbering);
    void addPhysicalDevice(U32 ctrlId, const MR_PD_ADDRESS& entry, Numbering& numbering);
    void addEnclosure(U32 ctrlId, U16 deviceId, Numbering& numbering);
    // Appends the device when it is supported and no duplicate; deletes it
    // otherwise (also when appending fails). Null is ignored.
    void keepOrDelete(std::unique_ptr<FWKDevice> device);
    // {2,0} into info; the library's result.
    U32 readPdInfo(U32 ctrlId, U16 deviceId, void* info, U32 infoSize);

    // The kept devices, owned here, and the list of them that
    // populateDeviceVector hands out, in the same order.
    std::vector<std::unique_ptr<FWKDevice>> m_devices;
    std::unique_ptr<std::vector<FWKDevice*>> m_FWKDeviceVector;
    // The TPIs and serial numbers of the listed enclosures, so that the
    // duplicate test does not walk the whole list for each new enclosure.
    std::unordered_set<U64> m_listedTpis;
    std::unordered_set<std::string> m_listedSerials;
    int m_EnumStatus;
    DebugLog* m_DebugLog;
    FWKStoreLibTalker* m_FWKStoreLibTalker;
};

#endif
