/*
 * Walks the StoreLib libraries, the controllers of each and the physical devices behind each
 * controller, and builds a list of device objects from the answers. The SCSI type of a list entry
 * decides which further record is read and how families::newDevice is asked for an object. Each
 * object then passes through keepOrDelete, which drops unsupported devices and repeated
 * enclosures. A library that cannot be used is skipped, but a physical-device list that cannot be
 * read stops the whole walk. Devices kept before such a stop remain owned here and reachable
 * through deviceList.
 */
#include "kestrun/Common/DeviceEnumerator.h"

#include "kestrun/Common/DebugLog.h"
#include "kestrun/Common/FWKEnclosureDevice.h"
#include "kestrun/Common/FWKStoreLibTalker.h"
#include "kestrun/Common/FamilyList.h"
#include "kestrun/Common/MRRecords.h"
#include "kestrun/Common/StoreLibCommands.h"
#include "kestrun/Platform/Platform.h"
#include "kestrun/Common/StatusCodes.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

const int LIBRARY_COUNT = 3;
const U32 c_LibraryTags[LIBRARY_COUNT] = {0x00000000, 0x01000000, 0x02000000};

using families::Attachment;
using families::Found;

const U8 SCSI_TYPE_DISK = 0x00;
const U8 SCSI_TYPE_ENCLOSURE = 0x0D;

// Byte 16 of the INQUIRY data lies at 20, so that data begins at byte 4 of the record.
const size_t PRODUCT_OFFSET = 20;  // INQUIRY byte 16 inside MR_PD_INFO
const size_t INTERFACE_BYTE = 189;

// The first rule of the families' merged list whose text is in the model
// decides.
int enclosureTypeOf(const std::string& model)
{
    for (const families::ModelRule& rule : families::modelRules())
        if (model.find(rule.text) != std::string::npos)
            return rule.enclosureType;
    return DeviceEnumerator::ENCL_UNKNOWN;
}

}  // namespace

DeviceEnumerator::DeviceEnumerator(FWKStoreLibTalker* talker)
    : m_FWKDeviceVector(nullptr), m_EnumStatus(ENUM_NOT_RUN), m_DebugLog(DebugLog::getInstance()),
      m_FWKStoreLibTalker(talker)
{
}

DeviceEnumerator::~DeviceEnumerator()
{
    m_DebugLog->Log("Started ~DeviceEnumerator\n");
    // In list order; the list goes with them.
    for (std::unique_ptr<FWKDevice>& device : m_devices)
        device.reset();
    m_FWKDeviceVector.reset();
    m_DebugLog->Log("Finished ~DeviceEnumerator\n");
}

std::vector<FWKDevice*>* DeviceEnumerator::populateDeviceVector()
{
    // The list must exist before the first library is asked, because keepOrDelete appends to it
    // without testing for null.
    if (!m_FWKDeviceVector)
        m_FWKDeviceVector.reset(new std::vector<FWKDevice*>);

    // The first Fusion-MPT control driver must be there before the adapters
    // are asked anything; whether modprobe succeeded is not examined.
    platform::Platform& host = m_FWKStoreLibTalker->platform();
    // Both outputs are discarded so that messages from modprobe do not mix with what the program
    // itself prints.
    platform::ProcessOptions quiet;
    quiet.stdoutToNull = true;
    quiet.stderrToNull = true;
    host.processes().run({"modprobe", "mptctl"}, quiet);
    host.clock().sleepSeconds(1);

    // One object serves all libraries; enumerateLibrary resets its enclosure count and hot-plug
    // flag before each controller.
    Numbering numbering;
    for (int library = 0; library < LIBRARY_COUNT; ++library) {
        if (!enumerateLibrary(library, numbering)) {
            m_EnumStatus = ENUM_PD_LIST_FAILED;
            return nullptr;
        }
    }
    m_EnumStatus = ENUM_COMPLETE;
    return m_FWKDeviceVector.get();
}

// The static empty list gives callers a valid reference even before populateDeviceVector has run.
const std::vector<FWKDevice*>& DeviceEnumerator::deviceList() const
{
    static const std::vector<FWKDevice*> none;
    return m_FWKDeviceVector ? *m_FWKDeviceVector : none;
}

// A library that is not loaded, fails to initialise or has no controllers still gives true, so the
// caller goes on to the next one. False comes only from a controller whose device list could not
// be obtained.
bool DeviceEnumerator::enumerateLibrary(int libraryIndex, Numbering& numbering)
{
    const U32 tag = c_LibraryTags[libraryIndex];
    SL_CTRL_LIST_T ctrlList;
    std::memset(&ctrlList, 0, sizeof ctrlList);
    const U32 rc = m_FWKStoreLibTalker->doProcessLibCommand(SL_INIT_LIB.type, SL_INIT_LIB.cmd, tag, 0, &ctrlList,
                                                            sizeof ctrlList, SL_NO_FLASH);
    if (rc == SL_ERR_LIB_NOT_LOADED) {
        m_DebugLog->Log("DeviceEnum::populateDeviceVector: Storelib init failed\n");
        return true;
    }
    if (rc != SL_SUCCESS) {
        m_DebugLog->Log("DeviceEnum::populateDeviceVector: Storelib init other error\n");
        return true;
    }
    if (ctrlList.count == 0) {
        m_DebugLog->Log("DeviceEnum:populateDeviceVector: No Controllers found\n");
        return true;
    }

    // A library that claims more controllers than the list holds gets the
    // ones the list holds.
    const int count = std::min<int>(ctrlList.count, SL_MAX_CONTROLLERS);
    // The index counts within this library's list, so it starts again at 0 for the next library.
    for (int i = 0; i < count; ++i) {
        numbering.enclosures = 0;
        numbering.hotPlugable = false;
        // The tag keeps equal ids of different libraries apart: id 2 of the library with tag
        // 0x01000000 becomes 0x01000002. Later commands for this controller use the tagged id.
        const U32 ctrlId = ctrlList.ctrlId[i] | tag;
        // The controller is offered before the devices behind it, so the finished list is grouped
        // by controller. Its devices are still read when the controller itself is not kept.
        addController(libraryIndex, ctrlId, i, numbering);
        if (!enumerateControllerDevices(ctrlId, numbering))
            return false;
    }
    return true;
}

void DeviceEnumerator::addController(int libraryIndex, U32 ctrlId, int index, Numbering& numbering)
{
    const Found found = {ctrlId, 0, index, libraryIndex};
    keepOrDelete(families::newDevice(Attachment::Controller, found, m_FWKStoreLibTalker, numbering));
}

bool DeviceEnumerator::enumerateControllerDevices(U32 ctrlId, Numbering& numbering)
{
    // The nothrow form turns a failed allocation into null, which can then end the enumeration
    // through the normal return path instead of an exception.
    std::unique_ptr<MR_PD_LIST> pdList(new (std::nothrow) MR_PD_LIST);
    if (!pdList) {
        // Without the buffer this controller's devices cannot be listed, the
        // same outcome for the run as a list the controller cannot give.
        m_DebugLog->Log("DeviceEnum:populateDeviceVector: Default 10\n");
        return false;
    }
    std::memset(pdList.get(), 0, sizeof(MR_PD_LIST));
    SL_LIB_CMD_PARAM_T lcp = infoCommand(SL_GET_PD_LIST, ctrlId, pdList.get(), sizeof(MR_PD_LIST));
    const U32 rc = m_FWKStoreLibTalker->ProcessLibCommand(&lcp);
    if (rc != SL_SUCCESS) {
        if (rc == SL_ERR_INVALID_CTRL)
            m_DebugLog->Log("DeviceEnum:populateDeviceVector: Invalid controller\n");
        else
            m_DebugLog->Log("DeviceEnum:populateDeviceVector: Default 10\n");
        return false;
    }

    // The count comes from the library, so it is capped at the entries the buffer holds: a count
    // of 300 reads 256 entries and leaves the rest out.
    const U32 count = std::min<U32>(pdList->count, MR_PD_LIST_MAX_ENTRIES);
    for (U32 j = 0; j < count; ++j)
        addPhysicalDevice(ctrlId, pdList->addr[j], numbering);
    return true;
}

// The meaning of the last Found value depends on the attachment: the interface type for a disk,
// the enclosure type for an enclosure, and the raw SCSI type for anything else. It has to match
// the Attachment passed beside it.
void DeviceEnumerator::addPhysicalDevice(U32 ctrlId, const MR_PD_ADDRESS& entry, Numbering& numbering)
{
    const U16 deviceId = entry.deviceId;
    switch (entry.scsiDevType) {
    case SCSI_TYPE_DISK: {
        const Found disk = {ctrlId, deviceId, 0, getDiskType(ctrlId, deviceId)};
        std::unique_ptr<FWKDevice> drive =
            families::newDevice(Attachment::Disk, disk, m_FWKStoreLibTalker, numbering);
        // keepOrDelete would accept null as well; the test is made here so that a drive without an
        // object leaves a line in the log.
        if (drive)
            keepOrDelete(std::move(drive));
        else
            m_DebugLog->Log("DeviceEnum:populateDeviceVector: Disk is not SAS or SATA so non-supported\n");
        break;
    }
    case SCSI_TYPE_ENCLOSURE:
        addEnclosure(ctrlId, deviceId, numbering);
        break;
    default: {
        // Tapes, processors, CD-ROMs and anything else no family serves get
        // no object.
        const Found device = {ctrlId, deviceId, 0, entry.scsiDevType};
        keepOrDelete(families::newDevice(Attachment::Device, device, m_FWKStoreLibTalker, numbering));
        break;
    }
    }
}

void DeviceEnumerator::addEnclosure(U32 ctrlId, U16 deviceId, Numbering& numbering)
{
    // Only an unreadable record stops here. A readable model that matches no rule gives
    // ENCL_UNKNOWN and is still offered to the families.
    const int type = getEnclosureType(ctrlId, deviceId);
    if (type == ENCL_UNREADABLE) {
        m_DebugLog->Log("DeviceEnum:populateDeviceVector: unknown enclosure\n");
        return;
    }
    const Found enclosure = {ctrlId, deviceId, 0, type};
    keepOrDelete(families::newDevice(Attachment::Enclosure, enclosure, m_FWKStoreLibTalker, numbering));
}

void DeviceEnumerator::keepOrDelete(std::unique_ptr<FWKDevice> device)
{
    if (!device)
        return;
    // Support is tested before anything is recorded, so an enclosure that is turned away never
    // enters the sets and cannot make a later one look like a duplicate. Returning here destroys
    // the object, since the parameter owns it.
    if (device->getUpdateStatus() == STATUS_NOT_SUPPORTED || !isValidDevice(device.get()))
        return;
    // The plain pointer is taken before the move, which leaves device empty.
    FWKDevice* listed = device.get();
    m_devices.push_back(std::move(device));
    m_FWKDeviceVector->push_back(listed);
    // A zero TPI and a blank serial number identify nothing, so they are not recorded; otherwise
    // two different enclosures that both lack them would count as one. These conditions must stay
    // in step with those in isValidDevice.
    if (FWKEnclosureDevice* enclosure = listed->enclosure()) {
        if (enclosure->getTPI() != 0)
            m_listedTpis.insert(enclosure->getTPI());
        if (enclosure->getSerialNumberSize() != 0 && !enclosure->hasBlankSerialNumber())
            m_listedSerials.insert(enclosure->getSerialNumber());
    }
}

// Either match alone is enough to reject an enclosure: one with a new TPI but a listed serial
// number is still a duplicate. Devices that are not enclosures pass untested. The device must not
// be listed yet, or it would match its own entries.
bool DeviceEnumerator::isValidDevice(FWKDevice* currDevice)
{
    FWKEnclosureDevice* enclosure = currDevice ? currDevice->enclosure() : nullptr;
    if (!enclosure || !m_FWKDeviceVector)
        return true;

    const U64 tpi = enclosure->getTPI();
    if (tpi != 0 && m_listedTpis.count(tpi) != 0) {
        m_DebugLog->Log("DeviceEnumerator::isValidDevice: Device is duplicate\n");
        return false;
    }
    if (enclosure->getSerialNumberSize() != 0 && !enclosure->hasBlankSerialNumber() &&
        m_listedSerials.count(enclosure->getSerialNumber()) != 0)
        return false;
    return true;
}

// The record is cleared first, so bytes the library does not fill read as zero. The device id is
// added after infoCommand, which is given only the controller.
U32 DeviceEnumerator::readPdInfo(U32 ctrlId, U16 deviceId, void* info, U32 infoSize)
{
    std::memset(info, 0, infoSize);
    SL_LIB_CMD_PARAM_T lcp = infoCommand(SL_GET_PD_INFO, ctrlId, info, infoSize);
    lcp.ref.pdRef.deviceId = deviceId;
    return m_FWKStoreLibTalker->ProcessLibCommand(&lcp);
}

int DeviceEnumerator::getEnclosureType(U32 ctrlId, U16 deviceId)
{
    MR_PD_INFO info;
    const U32 rc = readPdInfo(ctrlId, deviceId, &info, sizeof info);
    if (rc != SL_SUCCESS) {
        if (rc == SL_ERR_INVALID_CTRL)
            m_DebugLog->Log("DeviceEnumerator::getEnclosureType: SL_GET_PD_INFO returns: Invalid Controller\n");
        else
            m_DebugLog->Log("DeviceEnumerator::getEnclosureType: Other error\n");
        return ENCL_UNREADABLE;
    }

    // The product text runs to the first zero byte, which a device may not
    // give; the record's end bounds it then.
    const char* record = reinterpret_cast<const char*>(&info);
    const char* begin = record + PRODUCT_OFFSET;
    const char* end = record + sizeof info;
    // When no zero byte is found, std::find returns end, and the text then takes in the rest of
    // the record.
    const std::string model(begin, std::find(begin, end, '\0'));
    m_DebugLog->Log("DeviceEnumerator::getEnclosureType: Model number " + model + "\n");
    return enclosureTypeOf(model);
}

int DeviceEnumerator::getDiskType(U32 ctrlId, U16 deviceId)
{
    MR_PD_INFO info;
    if (readPdInfo(ctrlId, deviceId, &info, sizeof info) != SL_SUCCESS)
        return DISK_UNREADABLE;
    // The interface type sits in the upper four bits: 0x21 gives 2 (DISK_SAS) and 0x30 gives 3
    // (DISK_SATA), whatever the lower bits hold. Other values are passed on as they are.
    return reinterpret_cast<const U8*>(&info)[INTERFACE_BYTE] >> 4;
}
