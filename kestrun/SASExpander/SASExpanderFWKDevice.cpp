// The expander's identity, and its update: two raw images (firmware, then
// manufacturing pages) written with WRITE BUFFER in data mode through the
// library's SCSI pass-through command.
#include "kestrun/SASExpander/SASExpanderFWKDevice.h"

#include "kestrun/Common/DebugLog.h"
#include "kestrun/Common/PassThroughRecord.h"
#include "kestrun/Common/WriteBuffer.h"
#include "kestrun/Common/FWKStoreLibTalker.h"
#include "kestrun/Common/ImageFiles.h"
#include "kestrun/Common/MRRecords.h"
#include "kestrun/Common/ScsiBytes.h"
#include "kestrun/Common/StatusCodes.h"
#include "kestrun/SASExpander/SASExpanderFamily.h"
#include "kestrun/Common/StoreLibCommands.h"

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


// What a transfer's result becomes when the library answered 0 but the
// expander did not: 2 on the first try, 1 on a retry.
const U32 RESULT_SCSI_FAILURE = 2;
const U32 RESULT_RETRIED_SCSI_FAILURE = 1;


// Used for the download transfers and for the REQUEST SENSE that may follow a rejected one.
const U16 PASSTHRU_TIMEOUT = 60;
const int WRITE_RETRIES = 3;

// An image goes out in pieces of at most this size. With the 6 Gb limit of 0x4000 (16384) bytes, a
// 40000 byte image becomes pieces of 16384, 16384 and 7232 bytes.
const long LARGEST_TRANSFER_3GB = 1000000L;
const long LARGEST_TRANSFER_6GB = 0x4000L;
// Offset and parameter list length of WRITE BUFFER (10) are 24-bit fields.
const long CDB_24BIT_MAX = 0xFFFFFFL;

// Must agree with the allocation length 0x80 in the REQUEST SENSE command block of
// logRequestSense, or the expander could return more than the record holds.
const U32 SENSE_DATA_SIZE = 128;
const size_t SENSE_LOGGED = 127;

// kindImages repeats these strings for its lookups with getImage, so a pattern changed here has to
// be changed there too. Both lists need exactly four entries, because loadAny takes a reference to
// an array of four.
const char* const IMAGE_PATTERNS_FW[] = {"u746_*.fw", "w546_*.fw", "u346_*.fw", "sasxfwz.fw"};
const char* const IMAGE_PATTERNS_MFG[] = {"u746_*.bin", "w546_*.bin", "u346_*.bin", "mfgpages.bin"};

bool contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

// Passed to the download as its retry rule. A check-sense result counts as retryable here, whereas
// the hard drive download retries only on the retry and busy results.
bool retried(U32 rc) { return rc == SL_ERR_RETRY || rc == SL_ERR_BUSY || rc == SL_ERR_CHECK_SENSE; }

// Loads every pattern into the same list; 0 when at least one load worked,
// else the result of the first.
int loadAny(ImageFiles* imageFiles, const char* const (&patterns)[4])
{
    // Every pattern is tried even after a hit, because the expander's kind is not consulted at
    // this point. If results were 5, 0, 5, 5 the answer is 0; if all four fail, the first code is
    // returned and the other three are dropped.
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

// Identifies the expander while it is being built: setNameAndVersion asks the library and sets
// m_ExpanderType, and the switch turns that kind into the component id. A failed query does not
// throw; it leaves an object of unknown kind with STATUS_NOT_SUPPORTED.
SASExpanderFWKDevice::SASExpanderFWKDevice(U32 ctrlId, U16 deviceId, FWKStoreLibTalker* talker)
    : FWKDevice(ctrlId, deviceId, talker), m_ExpanderType(SAS_EXPANDER_UNKNOWN), m_ImageFileCount(0)
{
    m_DebugLog->Log("SASExpanderFWKDevice created\n");
    m_myDeviceType = SASEXPANDER_FAMILY;
    m_TelmoRoolbackSupported = true;
    m_PowerCycleRebootRequired = true;
    m_RebootRequired = true;
    // The return value can be ignored because every failure path goes through notSupported, which
    // leaves the unknown kind for the switch below. The call has to come before that switch.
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
    // Both kinds share one component id, yet they stay separate kinds because their image names
    // differ.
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

// Reads the physical device record and hands two slices of its INQUIRY bytes to takeInquiry: the
// text from byte 16 on and the four revision bytes at 32. A missing talker is treated like a
// library error, so it ends in notSupported as well.
bool SASExpanderFWKDevice::setNameAndVersion()
{
    std::unique_ptr<MR_PD_INFO> info(new MR_PD_INFO());
    SL_LIB_CMD_PARAM_T lcp = infoCommand(SL_GET_PD_INFO, m_CtrlId, info.get(), sizeof(MR_PD_INFO));
    // The device is addressed through the reference part of the command; infoCommand is given only
    // the controller and the output record.
    lcp.ref.pdRef.deviceId = m_DeviceId;
    U32 rc = m_storeLibTalker ? m_storeLibTalker->ProcessLibCommand(&lcp) : SL_ERR_LIB_NOT_LOADED;
    if (rc != SL_SUCCESS)
        return notSupported(rc == SL_ERR_INVALID_CTRL
                                ? "SASExpanderFWKDevice::getEnclosureType: SL_GET_PD_INFO returns: Invalid Controller\n"
                                : "SASExpanderFWKDevice::getEnclosureType: Other error\n");
    // The detection text runs from the product identification to the first
    // NUL, and never past the inquiry bytes of the record.
    const char* inquiry = reinterpret_cast<const char*>(info->inquiryData);
    // INQUIRY data holds the product identification from byte 16, after the vendor field. The text
    // may run on past the 16 product bytes, so it also takes in the revision and whatever follows
    // up to the first NUL.
    const char* text = inquiry + 16;
    size_t room = MR_PD_INQUIRY_BYTES - 16;
    const void* nul = std::memchr(text, '\0', room);
    // Without a NUL the length falls back to the room left in the record, so the string
    // constructor never reads beyond the INQUIRY bytes.
    size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : room;
    return takeInquiry(std::string(text, length), std::string(inquiry + 32, 4));
}

bool SASExpanderFWKDevice::takeInquiry(const std::string& detectionText, const std::string& revision)
{
    // Raw text and revision are stored before the kind is known. An unsupported device therefore
    // keeps its own text as its name, while a recognised one gets the fixed display name at the
    // end.
    m_DeviceName = detectionText;
    m_FirmwareVersion = revision;
    // The SAS2 test must come before the plain SAS test, since a text with "SAS2" also contains
    // "SAS" and would otherwise be taken for a 3 Gb expander. A text with "BP", "SAS2" and "U746"
    // gives SAS_EXPANDER_6GB_U746.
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
            // A SAS2 backplane with none of the three known model words is refused instead of
            // falling through to the 3 Gb kind, whose buffer ids and piece size differ.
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

// Resets the kind as well as setting the status, so that kindImages later refuses the device and
// neither populateFileVersion nor updateDevice gets as far as an image.
bool SASExpanderFWKDevice::notSupported(const char* reason)
{
    m_DebugLog->Log(reason);
    m_UpdateStatus = STATUS_NOT_SUPPORTED;
    m_ExpanderType = SAS_EXPANDER_UNKNOWN;
    return false;
}

// Needs populateFileVersion to have run, since that is where the count is taken; before that the
// count is 0 and the check fails. The two images are the firmware and the manufacturing pages of
// one kind.
bool SASExpanderFWKDevice::depCheck()
{
    if (m_ImageFileCount == 2)
        return true;
    m_UpdateStatus = STATUS_INVALID_IMAGE;
    return false;
}

// Plain character order, not a numeric version comparison. After populateFileVersion the image
// version is "Z.ZZ", which sorts above any revision that starts with a digit: 'Z' is greater than
// '1', so "1.05" counts as out of date.
bool SASExpanderFWKDevice::isOutOfDate()
{
    m_DebugLog->Log("SASExpanderFWKDevice::isOutOfDate Comparing " + m_ImageVersion);
    m_DebugLog->Log("SASExpanderFWKDevice::isOutOfDate with " + m_FirmwareVersion);
    return m_ImageVersion.compare(m_FirmwareVersion) > 0;
}

// The component id follows from the expander's kind in the constructor, so an id offered from
// outside is ignored.
void SASExpanderFWKDevice::setDeviceID(const std::string&) {}

// The one place that ties a kind to its images and buffers. On false the structure is left unset,
// so callers must test the result before using it.
bool SASExpanderFWKDevice::kindImages(KindImages& kind) const
{
    switch (m_ExpanderType) {
    // The 3 Gb kind takes its firmware in buffer 2 and its manufacturing pages in buffer 3; the 6
    // Gb kinds use buffers 0 and 1.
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

// Checks only the last piece's offset and the longest piece, because all earlier offsets are
// smaller and no piece is longer. In 0x4000 byte pieces an image of 16777216 bytes still passes,
// with its last offset at 16760832; one byte more needs offset 16777216 and is refused.
bool SASExpanderFWKDevice::fitsCommandBlock(long size) const
{
    if (size <= 0)
        return true;
    // Subtracting 1 keeps an exact multiple from counting a piece that is not sent: 32768 bytes in
    // 16384 byte pieces end with the piece at 16384, not at 32768.
    const long lastOffset = ((size - 1) / largestTransfer()) * largestTransfer();
    return lastOffset <= CDB_24BIT_MAX && std::min(size, largestTransfer()) <= CDB_24BIT_MAX;
}

// The manufacturing images are loaded only after some firmware image was found. Files of all kinds
// may end up in the list; updateDevice later picks the pair that fits this expander.
int SASExpanderFWKDevice::getFWImageFiles(ImageFiles* imageFiles)
{
    if (imageFiles == nullptr)
        return STATUS_IMAGE_NOT_FOUND;
    int rc = loadAny(imageFiles, IMAGE_PATTERNS_FW);
    if (rc != 0)
        return rc;
    return loadAny(imageFiles, IMAGE_PATTERNS_MFG);
}

// Confirms that both images of this kind are present and have data, and records the image count
// for depCheck. No version is read from the files; a fixed one is set once both are found.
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
    // imageFiles needs no further test here: a null list gives a null firmware pointer, and that
    // case has already returned.
    ImageFile* manufacturing = imageFiles->getImage(kind.manufacturing);
    if (manufacturing == nullptr || manufacturing->getBuffer() == nullptr) {
        m_DebugLog->Log(manufacturing == nullptr
                            ? "SASExpanderFWKDevice::populateFileVersion FWImageFile not found.\n"
                            : "SASExpanderFWKDevice::populateFileVersion FWImageFiles.Buffer is NULL!\n");
        m_UpdateStatus = STATUS_IMAGE_NOT_FOUND;
        return STATUS_IMAGE_NOT_FOUND;
    }
    // A placeholder that sorts after digit and upper-case revisions, so isOutOfDate lets the
    // update go ahead for them.
    m_ImageVersion = "Z.ZZ";
    return 0;
}

// Looks up both images again and does not rely on populateFileVersion having run. All checks come
// first, then the firmware is written, and the manufacturing pages follow only if the firmware
// went through.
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
    int status = writeBuffer(firmware->getBuffer(), firmware->getSize(), kind.firmwareBuffer,
                             firmware->getHeadroom());
    m_DebugLog->Log("SASExpanderFWKDevice::updateDevice Finished writeBuffer\n");
    m_DebugLog->Log("WriteBuffer: Return code from writebuffer = " + std::to_string(status) + "\n");
    // After a failed firmware write the manufacturing pages are not sent, and the firmware's
    // status is the one reported.
    if (status == 0) {
        m_DebugLog->Log("SASExpanderFWKDevice::updateDevice Calling MFGFile writeBuffer\n");
        status = writeBuffer(manufacturing->getBuffer(), manufacturing->getSize(), kind.manufacturingBuffer,
                             manufacturing->getHeadroom());
        m_DebugLog->Log("SASExpanderFWKDevice::updateDevice Finished MFGFile writeBuffer\n");
        m_DebugLog->Log("WriteBuffer: Return code from writebuffer = " + std::to_string(status) + "\n");
    }
    // Holds the status of the last write made, so success here means that both images were
    // accepted.
    m_UpdateStatus = static_cast<unsigned>(status);
    return status;
}

U32 SASExpanderFWKDevice::sendPassThrough(unsigned char* record, U32 recordSize)
{
    if (m_storeLibTalker == nullptr)
        return SL_ERR_LIB_NOT_LOADED;
    return m_storeLibTalker->doProcessLibCommand(SL_SCSI_PASSTHRU.type, SL_SCSI_PASSTHRU.cmd, m_CtrlId, m_DeviceId,
                                                 record, recordSize, SL_NO_FLASH);
}

// A library success only says that the command was delivered; the expander's own answer is in the
// record's SCSI status. A non-zero status is kept in m_storelibError, replacing what was there.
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

// Purely diagnostic: neither a failed allocation nor a failed command is passed on, and the caller
// keeps the result of the rejected transfer.
void SASExpanderFWKDevice::logRequestSense()
{
    m_DebugLog->Log("SASExpanderFWKDevice::writeBuffer getting sense data");
    PassThroughRecord sense(SENSE_DATA_SIZE);
    if (!sense.allocated())
        return;
    // REQUEST SENSE in its six byte form; byte 4 is the allocation length, 0x80 or 128 bytes, the
    // same as the record's data size.
    const U8 cdb[6] = {0x03, 0x00, 0x00, 0x00, 0x80, 0x00};
    sense.command(m_DeviceId, SL_DIR_BOTH, cdb, sizeof cdb, PASSTHRU_TIMEOUT);
    const U32 rc = sendPassThrough(sense.bytes(), sense.size());
    m_DebugLog->Log("WriteBuffer: Return code from ProcessLibCommand for request sense = " + hexCode(rc) + "\n");
    if (rc == SL_SUCCESS)
        m_DebugLog->Log("RequestSenseData=" + hexBytes(sense.data(), SENSE_LOGGED) + "\n");
}

namespace {

// The expander's download: mode 2 (write data) into the buffer of the
// image, pieces of the kind's transfer size, 3 retries 1 second apart.
class ExpanderDownload : public WriteBufferDownload {
public:
    using Send = U32 (SASExpanderFWKDevice::*)(unsigned char*, U32);
    using StatusFailed = bool (SASExpanderFWKDevice::*)(const unsigned char*, int);
    using RequestSense = void (SASExpanderFWKDevice::*)();

    // The three operations arrive as member pointers because they are protected in
    // SASExpanderFWKDevice. writeBuffer, being a member, may form the pointers, and this class can
    // then call through them.
    ExpanderDownload(SASExpanderFWKDevice& expander, U8 bufferId, long piece, platform::Clock* clock, DebugLog* log,
                     Send send, StatusFailed statusFailed, RequestSense requestSense)
        : WriteBufferDownload({0x02, bufferId, piece, PASSTHRU_TIMEOUT, WRITE_RETRIES, 1, retried, false, false},
                              clock),
          m_expander(expander), m_log(log), m_send(send), m_statusFailed(statusFailed),
          m_requestSense(requestSense)
    {
    }

private:
    // Sends one record and folds the SCSI status into the library's result, so that the download
    // sees a single code. The first try and the retries differ in log text and failure code, and
    // sense data is requested only after the first try.
    U32 attempt(PassThroughRecord& record, int attemptNumber) override
    {
        U32 rc = (m_expander.*m_send)(record.bytes(), record.size());
        if (attemptNumber == 0) {
            m_log->Log("WriteBuffer: Return code from ProcessLibCommand = " + hexCode(rc) + "\n");
            if (rc == SL_SUCCESS) {
                m_log->Log("SASExpanderFWKDevice::Checking scsiStatus");
                // Without this test a piece the expander rejected would pass as sent, because the
                // library itself answered success.
                if ((m_expander.*m_statusFailed)(record.bytes(), 1))
                    rc = RESULT_SCSI_FAILURE;
            } else if (rc == SL_ERR_CHECK_SENSE) {
                (m_expander.*m_requestSense)();
            }
            return rc;
        }
        m_log->Log("WriteBuffer: retry=" + scsi_bytes::decimalText(attemptNumber) + ": Return code  = " +
                   hexCode(rc) + "\n");
        if (rc == SL_SUCCESS && (m_expander.*m_statusFailed)(record.bytes(), 2))
            rc = RESULT_RETRIED_SCSI_FAILURE;
        return rc;
    }
    void pieceStarts(long position, long length, long size) override
    {
        // Leaves before the texts are built when nothing would be logged, since this runs for each
        // piece.
        if (!m_log->active())
            return;
        // The remainder excludes the piece about to go: in a 40000 byte image the piece of 7232
        // bytes at position 32768 reports 0 to go.
        m_log->Log("Sending " + scsi_bytes::decimalText(length) + " bytes --- " +
                   scsi_bytes::decimalText(size - position - length) + " to go\n");
        m_log->Log("bufPointer=" + scsi_bytes::decimalText(position) +
                   " bufferBytesToSend=" + scsi_bytes::decimalText(length) + "\n");
    }
    void pieceSent() override
    {
        m_log->Log("Set m_enum=" + m_expander.getstrEnumId() + "\n");
        m_log->Log("WriteBuffer successfull FWKSTATUS_SUCCESS\n");
    }

    SASExpanderFWKDevice& m_expander;
    DebugLog* m_log;
    Send m_send;
    StatusFailed m_statusFailed;
    RequestSense m_requestSense;
};

}  // namespace

// Sends one image into one expander buffer and turns the outcome into a status. An empty image may
// come with a null pointer; a negative size, or a null pointer with a size, is refused as an
// invalid image.
int SASExpanderFWKDevice::writeBuffer(unsigned char* buffer, long bufferSize, unsigned char bufferid,
                                      size_t roomBefore)
{
    if (bufferSize < 0 || (bufferSize > 0 && buffer == nullptr))
        return STATUS_INVALID_IMAGE;
    // Wrapped offsets would overwrite the start of the expander's buffer.
    if (!fitsCommandBlock(bufferSize)) {
        m_DebugLog->Log("SASExpanderFWKDevice::writeBuffer image too large for WRITE BUFFER\n");
        return STATUS_INVALID_IMAGE;
    }
    ExpanderDownload download(*this, bufferid, largestTransfer(), clockOf(m_storeLibTalker), m_DebugLog,
                              &SASExpanderFWKDevice::sendPassThrough, &SASExpanderFWKDevice::scsiStatusFailed,
                              &SASExpanderFWKDevice::logRequestSense);
    switch (download.send(m_DeviceId, buffer, bufferSize, roomBefore)) {
    case WriteBufferDownload::Outcome::Sent:
        return STATUS_SUCCESS;
    case WriteBufferDownload::Outcome::NoMemory:
        return STATUS_NO_MEMORY;
    case WriteBufferDownload::Outcome::Failed:
        break;
    }
    const U32 rc = download.lastResult();
    m_DebugLog->Log("Got an error from writebuffer\n");
    // Busy and write errors are reported as a failed buffer write. Any other final result,
    // including a bad SCSI status behind a library success, is reported as an invalid image.
    if (rc == SL_ERR_BUSY || rc == SL_ERR_WRITE) {
        m_DebugLog->Log("Got an error from writebuffer returning buffer write error\n");
        return STATUS_BUFFER_WRITE_FAILED;
    }
    m_DebugLog->Log("Got an error from writebuffer returning invalid image error\n");
    return STATUS_INVALID_IMAGE;
}
