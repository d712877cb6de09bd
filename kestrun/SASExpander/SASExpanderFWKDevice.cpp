// The expander's identity, and its update: two raw images (firmware, then
// manufacturing pages) written with WRITE BUFFER in data mode through the
// library's SCSI pass-through command.
#include "SASExpanderFWKDevice.h"

#include "DebugLog.h"
#include "Families.h"
#include "FWKStoreLibTalker.h"
#include "ImageFiles.h"
#include "MRRecords.h"
#include "ScsiBytes.h"
#include "SystemSeams.h"

#include <algorithm>
#include <cstring>
#include <iomanip>
#include <memory>
#include <new>
#include <sstream>

namespace {

using scsi_bytes::hexBytes;
using scsi_bytes::hexCode;
using scsi_bytes::putBE24;

const U32 STATUS_SUCCESS = 0;
const U32 STATUS_INVALID_IMAGE = 2;
const U32 STATUS_IMAGE_NOT_FOUND = 9;
const U32 STATUS_NO_MEMORY = 11;
const U32 STATUS_BUFFER_WRITE_FAILED = 18;
const U32 STATUS_NOT_SUPPORTED = 21;

// What a transfer's result becomes when the library answered 0 but the
// expander did not: 2 on the first try, 1 on a retry.
const U32 RESULT_SCSI_FAILURE = 2;
const U32 RESULT_RETRIED_SCSI_FAILURE = 1;

const U32 SL_ERR_RETRY = 0x8017;
const U32 SL_ERR_BUSY = 0x8009;
const U32 SL_ERR_CHECK_SENSE = 45;
const U32 SL_ERR_WRITE = 46;

const unsigned PASSTHRU_CMD_TYPE = 6;
const unsigned PASSTHRU_CMD = 0;
const U8 NO_FLASH = 255;
const U8 DIRECTION_TO_DEVICE = 1;
const U8 DIRECTION_SENSE = 3;
const U16 PASSTHRU_TIMEOUT = 60;
const int WRITE_RETRIES = 3;

const long LARGEST_TRANSFER_3GB = 1000000L;
const long LARGEST_TRANSFER_6GB = 0x4000L;
// Offset and parameter list length of WRITE BUFFER (10) are 24-bit fields.
const long CDB_24BIT_MAX = 0xFFFFFFL;

const U32 SENSE_DATA_SIZE = 128;
const size_t SENSE_LOGGED = 127;

const char* const IMAGE_PATTERNS_FW[] = {"u746_*.fw", "w546_*.fw", "u346_*.fw", "sasxfwz.fw"};
const char* const IMAGE_PATTERNS_MFG[] = {"u746_*.bin", "w546_*.bin", "u346_*.bin", "mfgpages.bin"};

bool contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

// A zero-filled pass-through record of 64 header bytes and `dataSize` data
// bytes, released when it goes out of scope.
class PassThroughRecord {
public:
    explicit PassThroughRecord(U32 dataSize)
        : m_size(SL_PASSTHRU_HEADER + dataSize), m_bytes(new (std::nothrow) U8[m_size])
    {
        if (m_bytes)
            std::memset(m_bytes.get(), 0, m_size);
    }
    bool allocated() const { return m_bytes != nullptr; }
    // The header of a command to `targetId` whose data area is the whole rest.
    void command(U16 targetId, U8 direction, const U8* cdb, U8 cdbLength)
    {
        SL_SCSI_PASSTHRU_T* pt = header();
        pt->targetId = targetId;
        pt->cmd = 1;
        pt->lun = 0;
        pt->dir = direction;
        pt->timeout = PASSTHRU_TIMEOUT;
        pt->cdbLength = cdbLength;
        std::memcpy(pt->cdb, cdb, cdbLength);
        pt->dataSize = m_size - SL_PASSTHRU_HEADER;
    }
    U8* bytes() { return m_bytes.get(); }
    U32 size() const { return m_size; }
    U8* data() { return m_bytes.get() + SL_PASSTHRU_HEADER; }
    SL_SCSI_PASSTHRU_T* header() { return reinterpret_cast<SL_SCSI_PASSTHRU_T*>(m_bytes.get()); }

private:
    U32 m_size;
    std::unique_ptr<U8[]> m_bytes;
};

bool retried(U32 rc) { return rc == SL_ERR_RETRY || rc == SL_ERR_BUSY || rc == SL_ERR_CHECK_SENSE; }

// Loads every pattern into the same list; 0 when at least one load worked,
// else the result of the first.
int loadAny(ImageFiles* imageFiles, const char* const (&patterns)[4])
{
    int first = 0;
    bool any = false;
    for (size_t i = 0; i < 4; ++i) {
        int rc = imageFiles->loadImageFile(patterns[i]);
        if (i == 0)
            first = rc;
        any = any || rc == 0;
    }
    return any ? 0 : first;
}

}  // namespace

SASExpanderFWKDevice::SASExpanderFWKDevice(U32 ctrlId, U16 deviceId, FWKStoreLibTalker* talker)
    : FWKDevice(ctrlId, deviceId, talker), m_ExpanderType(SAS_EXPANDER_UNKNOWN), m_ImageFileCount(0)
{
    m_DebugLog->Log("SASExpanderFWKDevice created\n");
    m_myDeviceType = SASEXPANDER_FAMILY;
    m_TelmoRoolbackSupported = true;
    m_PowerCycleRebootRequired = true;
    m_RebootRequired = true;
    setNameAndVersion();
    switch (m_ExpanderType) {
    case SAS_EXPANDER_3GB:
        m_DebugLog->Log("SASExpanderFWKDevice::SASExpanderFWKDevice: Expander type is SAS_EXPANDER_3GB");
        m_IDriveID = "21335";
        break;
    case SAS_EXPANDER_6GB_W546:
        m_DebugLog->Log("SASExpanderFWKDevice::SASExpanderFWKDevice: Expander type is SAS_EXPANDER_6GB Pinta");
        m_IDriveID = "22812";
        break;
    case SAS_EXPANDER_6GB_U346:
    case SAS_EXPANDER_6GB_U746:
        m_DebugLog->Log("SASExpanderFWKDevice::SASExpanderFWKDevice: Expander type is SAS_EXPANDER_6GB");
        m_IDriveID = "21952";
        break;
    default:
        m_DebugLog->Log("SASExpanderFWKDevice::SASExpanderFWKDevice: Expander type is Unknown");
        m_UpdateStatus = STATUS_NOT_SUPPORTED;
        break;
    }
}

SASExpanderFWKDevice::SASExpanderFWKDevice() : m_ExpanderType(SAS_EXPANDER_UNKNOWN), m_ImageFileCount(0)
{
    m_myDeviceType = SASEXPANDER_FAMILY;
    m_TelmoRoolbackSupported = true;
    m_PowerCycleRebootRequired = true;
    m_RebootRequired = true;
}

SASExpanderFWKDevice::~SASExpanderFWKDevice() = default;

bool SASExpanderFWKDevice::setNameAndVersion()
{
    std::unique_ptr<MR_PD_INFO> info(new MR_PD_INFO());
    SL_LIB_CMD_PARAM_T lcp = infoCommand(2, 0, m_CtrlId, info.get(), sizeof(MR_PD_INFO));
    lcp.ref.pdRef.deviceId = m_DeviceId;
    U32 rc = m_storeLibTalker ? m_storeLibTalker->ProcessLibCommand(&lcp) : SL_ERR_LIB_NOT_LOADED;
    if (rc != SL_SUCCESS)
        return notSupported(rc == SL_ERR_INVALID_CTRL
                                ? "SASExpanderFWKDevice::getEnclosureType: SL_GET_PD_INFO returns: Invalid Controller\n"
                                : "SASExpanderFWKDevice::getEnclosureType: Other error\n");
    // The detection text runs from the product identification to the first
    // NUL, and never past the inquiry bytes of the record.
    const char* inquiry = reinterpret_cast<const char*>(info->inquiryData);
    const char* text = inquiry + 16;
    size_t room = MR_PD_INQUIRY_BYTES - 16;
    const void* nul = std::memchr(text, '\0', room);
    size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : room;
    return takeInquiry(std::string(text, length), std::string(inquiry + 32, 4));
}

bool SASExpanderFWKDevice::takeInquiry(const std::string& detectionText, const std::string& revision)
{
    m_DeviceName = detectionText;
    m_FirmwareVersion = revision;
    if (contains(detectionText, "SAS2") && contains(detectionText, "BP")) {
        m_DebugLog->Log("SASExpanderFWKDevice::Found SAS2 expander for 6GB");
        if (contains(detectionText, "U346")) {
            m_DebugLog->Log("SASExpanderFWKDevice::Found SAS2 expander for 6GB Brisby");
            m_ExpanderType = SAS_EXPANDER_6GB_U346;
        } else if (contains(detectionText, "U746")) {
            m_DebugLog->Log("SASExpanderFWKDevice::Found SAS2 expander for 6GB Torq");
            m_ExpanderType = SAS_EXPANDER_6GB_U746;
        } else if (contains(detectionText, "W546")) {
            m_DebugLog->Log("SASExpanderFWKDevice::Found SAS2 expander for 6GB Pinta");
            m_ExpanderType = SAS_EXPANDER_6GB_W546;
        } else {
            return notSupported("DeviceEnumerator:: Not a supported system for SAS BP Expander");
        }
    } else if (contains(detectionText, "SAS") && contains(detectionText, "BP")) {
        m_DebugLog->Log("SASExpanderFWKDevice::Found SAS expander 3GB");
        m_ExpanderType = SAS_EXPANDER_3GB;
    } else {
        return notSupported("DeviceEnumerator:: Not a SAS BP Expander");
    }
    m_DeviceName = "SAS BP Expander";
    return true;
}

bool SASExpanderFWKDevice::notSupported(const char* reason)
{
    m_DebugLog->Log(reason);
    m_UpdateStatus = STATUS_NOT_SUPPORTED;
    m_ExpanderType = SAS_EXPANDER_UNKNOWN;
    return false;
}

bool SASExpanderFWKDevice::depCheck()
{
    if (m_ImageFileCount == 2)
        return true;
    m_UpdateStatus = 2;
    return false;
}

bool SASExpanderFWKDevice::isOutOfDate()
{
    m_DebugLog->Log("SASExpanderFWKDevice::isOutOfDate Comparing " + m_ImageVersion);
    m_DebugLog->Log("SASExpanderFWKDevice::isOutOfDate with " + m_FirmwareVersion);
    return m_ImageVersion.compare(m_FirmwareVersion) > 0;
}

void SASExpanderFWKDevice::setDeviceID(const std::string&) {}

bool SASExpanderFWKDevice::kindImages(KindImages& kind) const
{
    switch (m_ExpanderType) {
    case SAS_EXPANDER_3GB: kind = KindImages{"sasxfwz.fw", "mfgpages.bin", 2, 3}; return true;
    case SAS_EXPANDER_6GB_W546: kind = KindImages{"w546_*.fw", "w546_*.bin", 0, 1}; return true;
    case SAS_EXPANDER_6GB_U346: kind = KindImages{"u346_*.fw", "u346_*.bin", 0, 1}; return true;
    case SAS_EXPANDER_6GB_U746: kind = KindImages{"u746_*.fw", "u746_*.bin", 0, 1}; return true;
    default: return false;
    }
}

long SASExpanderFWKDevice::largestTransfer() const
{
    return m_ExpanderType == SAS_EXPANDER_3GB ? LARGEST_TRANSFER_3GB : LARGEST_TRANSFER_6GB;
}

bool SASExpanderFWKDevice::fitsCommandBlock(long size) const
{
    if (size <= 0)
        return true;
    const long lastOffset = ((size - 1) / largestTransfer()) * largestTransfer();
    return lastOffset <= CDB_24BIT_MAX && std::min(size, largestTransfer()) <= CDB_24BIT_MAX;
}

int SASExpanderFWKDevice::getFWImageFiles(ImageFiles* imageFiles)
{
    if (imageFiles == nullptr)
        return STATUS_IMAGE_NOT_FOUND;
    int rc = loadAny(imageFiles, IMAGE_PATTERNS_FW);
    if (rc != 0)
        return rc;
    return loadAny(imageFiles, IMAGE_PATTERNS_MFG);
}

int SASExpanderFWKDevice::populateFileVersion(ImageFiles* imageFiles)
{
    m_DebugLog->Log("SASExpanderFWKDevice::populateFileVersion: Begin.\n");
    m_ImageFileCount = imageFiles ? imageFiles->getCount() : 0;
    KindImages kind;
    if (!kindImages(kind)) {
        m_DebugLog->Log("SASExpanderFWKDevice::populateFileVersion unknown expander type.\n");
        m_UpdateStatus = STATUS_IMAGE_NOT_FOUND;
        return STATUS_IMAGE_NOT_FOUND;
    }
    ImageFile* firmware = imageFiles ? imageFiles->getImage(kind.firmware) : nullptr;
    if (firmware == nullptr || firmware->getBuffer() == nullptr) {
        m_DebugLog->Log(firmware == nullptr ? "SASExpanderFWKDevice::populateFileVersion FWImageFile not found.\n"
                                            : "SASExpanderFWKDevice::populateFileVersion eFWImageFiles.Buffer is NULL!\n");
        m_UpdateStatus = STATUS_IMAGE_NOT_FOUND;
        return STATUS_IMAGE_NOT_FOUND;
    }
    ImageFile* manufacturing = imageFiles->getImage(kind.manufacturing);
    if (manufacturing == nullptr || manufacturing->getBuffer() == nullptr) {
        m_DebugLog->Log(manufacturing == nullptr
                            ? "SASExpanderFWKDevice::populateFileVersion FWImageFile not found.\n"
                            : "SASExpanderFWKDevice::populateFileVersion FWImageFiles.Buffer is NULL!\n");
        m_UpdateStatus = STATUS_IMAGE_NOT_FOUND;
        return STATUS_IMAGE_NOT_FOUND;
    }
    m_ImageVersion = "Z.ZZ";
    return 0;
}

int SASExpanderFWKDevice::updateDevice(ImageFiles* imageFiles)
{
    m_DebugLog->Log("SASExpanderFWKDevice::updateDevice: Begin.\n");
    KindImages kind;
    if (!kindImages(kind)) {
        m_DebugLog->Log("SASExpanderFWKDevice::updateDeviceunknown expander type.\n");
        m_UpdateStatus = STATUS_IMAGE_NOT_FOUND;
        return STATUS_IMAGE_NOT_FOUND;
    }
    ImageFile* firmware = imageFiles ? imageFiles->getImage(kind.firmware) : nullptr;
    ImageFile* manufacturing = imageFiles ? imageFiles->getImage(kind.manufacturing) : nullptr;
    for (ImageFile* image : {firmware, manufacturing}) {
        if (image == nullptr || image->getBuffer() == nullptr) {
            m_DebugLog->Log(image == nullptr ? "SASExpanderFWKDevice::updateDeviceFWImageFile not found.\n"
                                             : "SASExpanderFWKDevice::updateDeviceFWImageFiles.Buffer is NULL!\n");
            m_UpdateStatus = STATUS_IMAGE_NOT_FOUND;
            return STATUS_IMAGE_NOT_FOUND;
        }
    }
    // Both images are checked before the first byte goes out, so an image the
    // command block cannot address never leaves a new firmware with old
    // manufacturing pages behind.
    for (ImageFile* image : {firmware, manufacturing}) {
        if (!fitsCommandBlock(image->getSize())) {
            m_DebugLog->Log("SASExpanderFWKDevice::updateDevice " + image->getName() +
                            " too large for WRITE BUFFER\n");
            m_UpdateStatus = STATUS_INVALID_IMAGE;
            return STATUS_INVALID_IMAGE;
        }
    }

    m_DebugLog->Log("SASExpanderFWKDevice::updateDeviceCalling writeBuffer\n");
    int status = writeBuffer(firmware->getBuffer(), firmware->getSize(), kind.firmwareBuffer);
    m_DebugLog->Log("SASExpanderFWKDevice::updateDevice Finished writeBuffer\n");
    m_DebugLog->Log("WriteBuffer: Return code from writebuffer = " + std::to_string(status) + "\n");
    if (status == 0) {
        m_DebugLog->Log("SASExpanderFWKDevice::updateDevice Calling MFGFile writeBuffer\n");
        status = writeBuffer(manufacturing->getBuffer(), manufacturing->getSize(), kind.manufacturingBuffer);
        m_DebugLog->Log("SASExpanderFWKDevice::updateDevice Finished MFGFile writeBuffer\n");
        m_DebugLog->Log("WriteBuffer: Return code from writebuffer = " + std::to_string(status) + "\n");
    }
    m_UpdateStatus = static_cast<unsigned>(status);
    return status;
}

U32 SASExpanderFWKDevice::sendPassThrough(unsigned char* record, U32 recordSize)
{
    if (m_storeLibTalker == nullptr)
        return SL_ERR_LIB_NOT_LOADED;
    return m_storeLibTalker->doProcessLibCommand(PASSTHRU_CMD_TYPE, PASSTHRU_CMD, m_CtrlId, m_DeviceId, record,
                                                 recordSize, NO_FLASH);
}

bool SASExpanderFWKDevice::scsiStatusFailed(const unsigned char* record, int attempt)
{
    const SL_SCSI_PASSTHRU_T* pt = reinterpret_cast<const SL_SCSI_PASSTHRU_T*>(record);
    if (pt->scsiStatus == 0)
        return false;
    const std::string prefix = "SASExpanderFWKDevice::writeBuffer " + std::to_string(attempt) + ": ";
    m_DebugLog->Log(prefix + "GOOD RC: but non-zero SCSIStatus=" + std::to_string(pt->scsiStatus) + "\n");
    m_DebugLog->Log(prefix + "SenseData=" + hexBytes(pt->pRequestSenseData, SL_SENSE_BYTES) + "\n");
    m_storelibError = pt->scsiStatus;
    return true;
}

void SASExpanderFWKDevice::logRequestSense()
{
    m_DebugLog->Log("SASExpanderFWKDevice::writeBuffer getting sense data");
    PassThroughRecord sense(SENSE_DATA_SIZE);
    if (!sense.allocated())
        return;
    const U8 cdb[6] = {0x03, 0x00, 0x00, 0x00, 0x80, 0x00};
    sense.command(m_DeviceId, DIRECTION_SENSE, cdb, sizeof cdb);
    const U32 rc = sendPassThrough(sense.bytes(), sense.size());
    m_DebugLog->Log("WriteBuffer: Return code from ProcessLibCommand for request sense = " + hexCode(rc) + "\n");
    if (rc == SL_SUCCESS)
        m_DebugLog->Log("RequestSenseData=" + hexBytes(sense.data(), SENSE_LOGGED) + "\n");
}

int SASExpanderFWKDevice::writeBuffer(unsigned char* buffer, long bufferSize, unsigned char bufferid)
{
    if (bufferSize < 0 || (bufferSize > 0 && buffer == nullptr))
        return STATUS_INVALID_IMAGE;
    // Wrapped offsets would overwrite the start of the expander's buffer.
    if (!fitsCommandBlock(bufferSize)) {
        m_DebugLog->Log("SASExpanderFWKDevice::writeBuffer image too large for WRITE BUFFER\n");
        return STATUS_INVALID_IMAGE;
    }
    const long largest = largestTransfer();
    long position = 0;
    while (position < bufferSize) {
        const long length = std::min(largest, bufferSize - position);
        {
            std::ostringstream line;
            line << "Sending " << length << " bytes --- " << (bufferSize - position - length) << " to go\n";
            m_DebugLog->Log(line.str());
            line.str("");
            line << "bufPointer=" << position << " bufferBytesToSend=" << length << "\n";
            m_DebugLog->Log(line.str());
        }
        PassThroughRecord record(static_cast<U32>(length));
        if (!record.allocated())
            return STATUS_NO_MEMORY;
        U8 cdb[10] = {0x3B, 0x02, bufferid, 0, 0, 0, 0, 0, 0, 0x00};
        putBE24(cdb + 3, static_cast<U32>(position));
        putBE24(cdb + 6, static_cast<U32>(length));
        record.command(m_DeviceId, DIRECTION_TO_DEVICE, cdb, sizeof cdb);
        std::memcpy(record.data(), buffer + position, static_cast<size_t>(length));

        U32 rc = sendPassThrough(record.bytes(), record.size());
        m_DebugLog->Log("WriteBuffer: Return code from ProcessLibCommand = " + hexCode(rc) + "\n");
        if (rc == SL_SUCCESS) {
            m_DebugLog->Log("SASExpanderFWKDevice::Checking scsiStatus");
            if (scsiStatusFailed(record.bytes(), 1))
                rc = RESULT_SCSI_FAILURE;
        } else if (rc == SL_ERR_CHECK_SENSE) {
            logRequestSense();
        }
        for (int retry = 1; retry <= WRITE_RETRIES && retried(rc); ++retry) {
            sys::sleeper().sleepSeconds(1);
            rc = sendPassThrough(record.bytes(), record.size());
            std::ostringstream line;
            line << "WriteBuffer: retry=" << retry << ": Return code  = " << hexCode(rc) << "\n";
            m_DebugLog->Log(line.str());
            if (rc == SL_SUCCESS && scsiStatusFailed(record.bytes(), 2))
                rc = RESULT_RETRIED_SCSI_FAILURE;
        }
        if (rc != SL_SUCCESS) {
            m_DebugLog->Log("Got an error from writebuffer\n");
            if (rc == SL_ERR_BUSY || rc == SL_ERR_WRITE) {
                m_DebugLog->Log("Got an error from writebuffer returning buffer write error\n");
                return STATUS_BUFFER_WRITE_FAILED;
            }
            m_DebugLog->Log("Got an error from writebuffer returning invalid image error\n");
            return STATUS_INVALID_IMAGE;
        }
        position += length;
        m_DebugLog->Log("Set m_enum=" + m_strEnumId + "\n");
        m_DebugLog->Log("WriteBuffer successfull FWKSTATUS_SUCCESS\n");
    }
    return STATUS_SUCCESS;
}
