/*
 * Identifies SAS and SATA hard drives, decides whether a firmware image may be applied, and writes
 * it with WRITE BUFFER. Construction reads product, revision and component id; populateFileVersion
 * must then run before depCheck, which relies on the image count and header fields. Patrol read is
 * paused by preUpdateActions before updateDevice and restored by postUpdateActions, with the
 * touched controllers remembered in two lists. Drive commands, controller commands and downloads
 * all go through the library talker, and failures are mostly left in m_UpdateStatus for the
 * caller.
 */
#include "kestrun/SASHDD/SASHardDriveFWKDevice.h"

#include "kestrun/Common/DebugLog.h"
#include "kestrun/SASHDD/DriveRecords.h"
#include "kestrun/Common/FWKStoreLibTalker.h"
#include "kestrun/Common/ImageFiles.h"
#include "kestrun/Common/MRRecords.h"
#include "kestrun/Common/ScsiBytes.h"
#include "kestrun/Platform/Platform.h"
#include "kestrun/Common/WriteBuffer.h"
#include "kestrun/Common/StatusCodes.h"
#include "kestrun/Common/StoreLibCommands.h"
#include "kestrun/SASHDD/SASHardDriveFamily.h"

#include <algorithm>
#include <cstring>
#include <iomanip>
#include <new>
#include <sstream>
#include <string_view>

namespace {

using scsi_bytes::hexBytes;
using scsi_bytes::hexCode;
using scsi_bytes::putBE24;

// The first 36 bytes carry the fields used here: the product at 16 and the revision at 32.
const size_t INQUIRY_LENGTH = 56;
const size_t PAGES_BUFFER = 256;
const size_t PAGES_SEARCH_END = 255;
// 286 is 0x011E, the allocation length that setSASDriveID splits over bytes 3 and 4 of its command
// block.
const size_t PAGE_DC_BUFFER = 286;
const size_t PAGE_DC_ID = 84;
const size_t SECTOR = 512;
const size_t LOG_ID = 4;

const long MAX_TRANSFER = 100000000L;
// The WRITE BUFFER CDB carries offset and length in 24 bits each.
const long CDB_24BIT_LIMIT = 0xFFFFFF;
const int WRITE_RETRIES = 3;
const U16 WRITE_TIMEOUT = 30;

struct FixedModel {
    std::string_view product;  // its length is known: most products differ in it
    const char* id;
};
// These products get their component id from the table, without a log read from the drive. The
// match is on the whole trimmed product text.
const FixedModel FIXED_SATA_MODELS[] = {
    {"ST31000340NS", "15316"}, {"ST3750330NS", "15315"}, {"ST3500320NS", "15314"}, {"ST3250310NS", "15319"}};

// The characters of a component id field but its NULs and blanks, added
// to id in one append.
template <size_t WIDTH>
void appendIdFromField(std::string& id, const U8* field)
{
    // Characters are collected here and appended once; the array cannot overflow, as at most WIDTH
    // are kept. A field of '1', '2', blank, '3', NUL adds "123", so blanks in the middle vanish
    // too.
    char text[WIDTH];
    size_t n = 0;
    for (size_t i = 0; i < WIDTH; ++i) {
        if (field[i] != '\0' && field[i] != ' ')
            text[n++] = static_cast<char>(field[i]);
    }
    id.append(text, n);
}

// The top byte of the controller id tells the libraries apart: 0x00000003 belongs to the RAID
// library, 0x01000003 does not.
bool isRaidLibrary(U32 ctrlId) { return (ctrlId >> 24) == 0; }

// The kernel release split into its decimal numbers, at most 20; the
// missing ones are 0.
std::vector<unsigned long> releaseNumbers(const std::string& text)
{
    std::vector<unsigned long> numbers;
    size_t i = 0;
    while (numbers.size() < 20) {
        // Anything that is not a digit separates numbers, so "2.6.18-92.ESX" gives 2, 6, 18, 92
        // and then zeros.
        while (i < text.size() && (text[i] < '0' || text[i] > '9'))
            ++i;
        if (i >= text.size())
            break;
        unsigned long value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            // Stops growing at nine digits, so the largest value is 999999999 and fits a 32-bit
            // unsigned long. Further digits are still skipped, which keeps them from being read as
            // a new number.
            if (value < 100000000UL)
                value = value * 10 + static_cast<unsigned long>(text[i] - '0');
            ++i;
        }
        numbers.push_back(value);
    }
    // Filling up to 20 lets callers index the leading numbers without checking how many the text
    // had.
    numbers.resize(20, 0);
    return numbers;
}

}  // namespace

// The product text must be read first, because setSATADriveID compares it with the fixed models. A
// failed INQUIRY does not stop construction; the id is still looked up.
SASHardDriveFWKDevice::SASHardDriveFWKDevice(U32 ctrlId, U16 deviceId, int diskType, FWKStoreLibTalker* talker)
    : FWKHardDriveDevice(ctrlId, deviceId, talker), m_FWKStoreLibTalker(talker), m_DiskType(diskType)
{
    m_myDeviceType = SASHDD_FAMILY;
    setNameAndVersion();
    if (m_DiskType == DISK_TYPE_SAS)
        setSASDriveID();
    else
        setSATADriveID();
}

// Builds the object without a drive, so no command is sent. Its two patrol read lists exist from
// the start; an object made for a drive gets them only when stop_PR or Disable_PR_If_enabled needs
// them.
SASHardDriveFWKDevice::SASHardDriveFWKDevice(FWKStoreLibTalker* talker)
    : m_FWKStoreLibTalker(talker), m_DiskType(0), m_PR_stopped(new std::vector<std::unique_ptr<CTRL_STRUCT>>()),
      m_PR_disabled(new std::vector<std::unique_ptr<CTRL_STRUCT>>())
{
    m_myDeviceType = SASHDD_FAMILY;
}

SASHardDriveFWKDevice::SASHardDriveFWKDevice() : SASHardDriveFWKDevice(nullptr) {}

SASHardDriveFWKDevice::~SASHardDriveFWKDevice() = default;

// ---- identity ---------------------------------------------------------------

bool SASHardDriveFWKDevice::setNameAndVersion()
{
    // A standard INQUIRY; byte 4 is the allocation length and follows INQUIRY_LENGTH, so buffer
    // and request stay equal.
    U8 cdb[6] = {0x12, 0x00, 0x00, 0x00, static_cast<U8>(INQUIRY_LENGTH), 0x00};
    U8 data[INQUIRY_LENGTH] = {};
    if (m_storeLibTalker == nullptr ||
        m_storeLibTalker->SCSIPassThrough(m_CtrlId, m_DeviceId, cdb, sizeof cdb, data, sizeof data,
                                          SL_DIR_FROM_DEVICE) != 0) {
        m_DebugLog->Log("SASHardDriveFWKDevice::setNameAndVersion: INQUIRY failed\n");
        return false;
    }
    // The INQUIRY fields are fixed in width and not NUL-terminated, so their lengths of 16 and 4
    // are given explicitly.
    assignTrimmed(m_ProductID, reinterpret_cast<const char*>(data + 16), 16);
    assignTrimmed(m_FirmwareVersion, reinterpret_cast<const char*>(data + 32), 4);
    return true;
}

// Asks for the list of vital product data pages and searches it for the page code. A failed
// command or a missing talker counts as not supported.
bool SASHardDriveFWKDevice::isPageSupported(int page)
{
    U8 cdb[6] = {0x12, 0x01, 0x00, 0x00, 0xFF, 0x00};
    U8 data[PAGES_BUFFER] = {};
    if (m_storeLibTalker == nullptr ||
        m_storeLibTalker->SCSIPassThrough(m_CtrlId, m_DeviceId, cdb, sizeof cdb, data, sizeof data,
                                          SL_DIR_FROM_DEVICE) != 0)
        return false;
    // Page codes start after the 4 byte header, and the search ends at the 255 bytes requested.
    // Unused bytes are 0 from the initialisation, so page 0 would be found in them; the caller
    // here asks for 0xDC.
    for (size_t i = 4; i < PAGES_SEARCH_END; ++i) {
        if (data[i] == static_cast<U8>(page))
            return true;
    }
    return false;
}

// Takes the component id from eight characters in page 0xDC, with "00000" standing for a drive
// without a usable id. That value is also what setDeviceID looks for when it accepts an id from
// outside.
void SASHardDriveFWKDevice::setSASDriveID()
{
    // Also covers a missing talker, for which isPageSupported returns false, so the pointer is
    // used below without another test.
    if (!isPageSupported(0xDC)) {
        m_IDriveID = "00000";
        return;
    }
    U8 cdb[6] = {0x12, 0x01, 0xDC, 0x01, 0x1E, 0x00};
    U8 data[PAGE_DC_BUFFER] = {};
    if (m_storeLibTalker->SCSIPassThrough(m_CtrlId, m_DeviceId, cdb, sizeof cdb, data, sizeof data,
                                          SL_DIR_FROM_DEVICE) == 0)
        appendIdFromField<8>(m_IDriveID, data + PAGE_DC_ID);
    // A failed page read adds nothing to the id, so it is settled here together with a field of
    // only blanks and NULs.
    if (hasBlankDeviceID()) {
        m_DebugLog->Log("SASHardDriveFWKDevice::setFWversionAndDeviceID: Not a supported SAS HDD. Using 00000");
        m_IDriveID = "00000";
    }
}

// Tries the fixed table first and otherwise reads one 512 byte log sector through ATA PASS-THROUGH
// (16), taking six characters from offset 4. The talker is tested here because no page query came
// before.
void SASHardDriveFWKDevice::setSATADriveID()
{
    for (const FixedModel& model : FIXED_SATA_MODELS) {
        if (m_ProductID == model.product) {
            m_IDriveID = model.id;
            return;
        }
    }
    // Byte 14 holds the ATA command, 0x2F for READ LOG EXT, and byte 6 the count of one sector,
    // which matches the size of the buffer.
    U8 cdb[16] = {0x85, 0x09, 0x0E, 0x00, 0x00, 0x00, 0x01, 0x00, 0x99, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2F, 0x00};
    U8 sector[SECTOR] = {};
    if (m_storeLibTalker != nullptr &&
        m_storeLibTalker->SCSIPassThrough(m_CtrlId, m_DeviceId, cdb, sizeof cdb, sector, sizeof sector,
                                          SL_DIR_FROM_DEVICE) == 0)
        appendIdFromField<6>(m_IDriveID, sector + LOG_ID);
    if (hasBlankDeviceID()) {
        m_DebugLog->Log("SASHardDriveFWKDevice::setSATADriveID: Not a supported SATA HDD. Using 00000");
        m_IDriveID = "00000";
    }
}

void SASHardDriveFWKDevice::setDeviceID(const std::string& id)
{
    // Only the placeholder is replaced; an id read from the drive or the table wins over the one
    // passed in.
    if (!id.empty() && m_IDriveID == "00000")
        m_IDriveID = id;
}

// ---- image ------------------------------------------------------------------

int SASHardDriveFWKDevice::getFWImageFiles(ImageFiles* imageFiles)
{
    return imageFiles ? imageFiles->loadImageFile("*.fwh") : STATUS_IMAGE_NOT_FOUND;
}

// Shared by populateFileVersion and updateDevice. On a null return m_UpdateStatus has been set, so
// callers can return it as it is.
ImageFile* SASHardDriveFWKDevice::driveImage(ImageFiles* imageFiles)
{
    ImageFile* image = imageFiles ? imageFiles->getImage("*.fwh") : nullptr;
    if (image == nullptr) {
        m_DebugLog->Log("ImageFilesObject does not exist!\n");
        m_UpdateStatus = STATUS_IMAGE_NOT_FOUND;
        return nullptr;
    }
    // The negative size is refused here because both callers convert it to size_t, where it would
    // become a huge length.
    if (image->getBuffer() == nullptr || image->getSize() < 0) {
        m_DebugLog->Log("ImageFilesObject is empty!\n");
        m_UpdateStatus = STATUS_IMAGE_NOT_FOUND;
        return nullptr;
    }
    return image;
}

// Takes the image count and has the header parsed. A good header does not touch m_UpdateStatus, so
// the value returned is then whatever it held before.
int SASHardDriveFWKDevice::populateFileVersion(ImageFiles* imageFiles)
{
    m_ImageFileCount = imageFiles ? imageFiles->getCount() : 0;
    ImageFile* image = driveImage(imageFiles);
    if (image == nullptr)
        return m_UpdateStatus;
    if (readImageHeader(image->getBuffer(), static_cast<size_t>(image->getSize())) != 0) {
        m_DebugLog->Log("SASHardDriveFWKDevice::populateFileVersion: invalid image header\n");
        m_UpdateStatus = STATUS_INVALID_IMAGE;
    }
    return m_UpdateStatus;
}

// Goes from cheap to costly: the image's own properties, then the match with this drive, and last
// the library queries on the state of the drive and its arrays. The first failure sets the status
// and ends the check.
bool SASHardDriveFWKDevice::depCheck()
{
    if (m_ImageFileCount != 1) {
        m_DebugLog->Log("depCheck: ERROR: exactly one drive image expected\n");
        m_UpdateStatus = STATUS_INVALID_IMAGE;
        return false;
    }
    if (m_D_Method != 1) {
        m_DebugLog->Log("depCheck: ERROR: Image not for SAS HDD!");
        m_UpdateStatus = STATUS_INVALID_IMAGE;
        return false;
    }
    if (!m_OnlineDownloadEnable) {
        m_DebugLog->Log("depCheck: New FW Image does not support FW download");
        m_DebugLog->Log("depCheck: ERROR: New FW Image is invalid!");
        m_UpdateStatus = STATUS_INVALID_IMAGE;
        return false;
    }
    bool listed = false;
    if (const std::vector<ImageDevice>* models = getImageDevices()) {
        // The image must name this drive's component id exactly. An image without a device list
        // matches nothing and is refused.
        listed = std::any_of(models->begin(), models->end(),
                             [this](const ImageDevice& model) { return model.getID() == m_IDriveID; });
    }
    if (!listed) {
        m_DebugLog->Log("depCheck: NO Find matching device");
        m_UpdateStatus = STATUS_NOT_THIS_DEVICE;
        return false;
    }
    // Both sides are lower-cased so that letter case does not matter, then compared as text:
    // "ms04" is below "ms05", but "9" is above "10". Equal versions pass.
    if (toLowerCase(m_FirmwareVersion).compare(toLowerCase(m_minPrevVersion)) < 0) {
        m_DebugLog->Log("depCheck: installed firmware " + m_FirmwareVersion + " below minimum " + m_minPrevVersion +
                        "\n");
        m_UpdateStatus = STATUS_FIRMWARE_TOO_OLD;
        return false;
    }
    return CheckDrivePreReqs() == 0;
}

int SASHardDriveFWKDevice::getMultipleDeviceDelay() { return 2; }

// ---- download ---------------------------------------------------------------

int SASHardDriveFWKDevice::updateDevice(ImageFiles* imageFiles)
{
    ImageFile* image = driveImage(imageFiles);
    if (image == nullptr)
        return m_UpdateStatus;
    const size_t size = static_cast<size_t>(image->getSize());
    size_t offset = 0;
    if (locatePayload(image->getBuffer(), size, offset) != 0) {
        m_DebugLog->Log("updateDevice: InvalidImage1");
        m_UpdateStatus = STATUS_INVALID_IMAGE;
        return m_UpdateStatus;
    }
    // Only the payload is sent, without what precedes it in the file. Those skipped bytes count as
    // room in front: with a headroom of 64 and a payload at offset 512, writeBuffer is told 576.
    m_UpdateStatus = writeBuffer(image->getBuffer() + offset, static_cast<long>(size - offset),
                                 image->getHeadroom() + offset);
    return m_UpdateStatus;
}

U32 SASHardDriveFWKDevice::sendTransfer(U8* record, U32 recordSize)
{
    if (m_storeLibTalker == nullptr)
        return SL_ERR_LIB_NOT_LOADED;
    return m_storeLibTalker->doProcessLibCommand(SL_SCSI_PASSTHRU.type, SL_SCSI_PASSTHRU.cmd, m_CtrlId, m_DeviceId,
                                                 record, recordSize, SL_NO_FLASH);
}

// Looks behind a library success for the drive's own verdict. The status is stored in
// m_storelibError so that the drive's code is still available after the result has been reduced to
// a status.
bool SASHardDriveFWKDevice::scsiStatusFailed(const SL_SCSI_PASSTHRU_T* pt)
{
    if (pt->scsiStatus == 0)
        return false;
    m_DebugLog->Log("SASHardDriveFWKDevice::writeBuffer: GOOD RC: but non-zero SCSIStatus=" +
                    scsi_bytes::decimalText(pt->scsiStatus) + "\n");
    m_DebugLog->Log("SASHardDriveFWKDevice::writeBuffer: SenseData=" + hexBytes(pt->pRequestSenseData, SL_SENSE_BYTES) +
                    "\n");
    m_storelibError = pt->scsiStatus;
    return true;
}

namespace {

bool driveRetries(U32 rc) { return rc == SL_ERR_RETRY || rc == SL_ERR_BUSY; }

// A good library result with a bad SCSI status; never retried.
const U32 RESULT_SCSI_FAILURE = 1;

// The drive's download: mode 5 (download microcode and save), 3 retries 1
// second apart. The 100 MB piece size is kept although the 24-bit length
// field refuses any payload that large first: it is the family's rule, and
// the payload always goes in one piece.
class DriveDownload : public WriteBufferDownload {
public:
    DriveDownload(SASHardDriveFWKDevice& drive, platform::Clock* clock, DebugLog* log,
                  U32 (SASHardDriveFWKDevice::*send)(U8*, U32),
                  bool (SASHardDriveFWKDevice::*statusFailed)(const SL_SCSI_PASSTHRU_T*))
        : WriteBufferDownload({0x05, 0x00, MAX_TRANSFER, WRITE_TIMEOUT, WRITE_RETRIES, 1, driveRetries, false, false},
                              clock),
          m_drive(drive), m_log(log), m_send(send), m_statusFailed(statusFailed)
    {
    }

private:
    // First try and retries are judged alike here; only the log line differs.
    U32 attempt(PassThroughRecord& record, int attemptNumber) override
    {
        const U32 rc = (m_drive.*m_send)(record.bytes(), record.size());
        if (attemptNumber == 0)
            m_log->Log("WriteBuffer: Return code from ProcessLibCommand = " + hexCode(rc) + "\n");
        else
            m_log->Log("WriteBuffer: retry=" + scsi_bytes::decimalText(attemptNumber) + ": Return code  = " +
                       hexCode(rc) + "\n");
        if (rc == SL_SUCCESS && (m_drive.*m_statusFailed)(record.header()))
            return RESULT_SCSI_FAILURE;
        return rc;
    }
    void pieceSent() override { m_log->Log("WriteBuffer successfull FWKSTATUS_SUCCESS\n"); }

    SASHardDriveFWKDevice& m_drive;
    DebugLog* m_log;
    U32 (SASHardDriveFWKDevice::*m_send)(U8*, U32);
    bool (SASHardDriveFWKDevice::*m_statusFailed)(const SL_SCSI_PASSTHRU_T*);
};

}  // namespace

// Returns before any command for a negative size, a missing buffer or a payload above 16777215
// bytes. An empty payload may have a null buffer.
int SASHardDriveFWKDevice::writeBuffer(unsigned char* buffer, long bufferSize, size_t roomBefore)
{
    if (bufferSize < 0 || (bufferSize > 0 && buffer == nullptr))
        return STATUS_INVALID_IMAGE;
    // A payload past the CDB's 24-bit offset and length fields would be sent
    // with wrapped values; refuse it before the drive sees any of it.
    if (bufferSize > CDB_24BIT_LIMIT) {
        m_DebugLog->Log("SASHardDriveFWKDevice::writeBuffer: payload too large for WRITE BUFFER\n");
        return STATUS_INVALID_IMAGE;
    }
    DriveDownload download(*this, clockOf(m_FWKStoreLibTalker), m_DebugLog, &SASHardDriveFWKDevice::sendTransfer,
                           &SASHardDriveFWKDevice::scsiStatusFailed);
    switch (download.send(m_DeviceId, buffer, bufferSize, roomBefore)) {
    case WriteBufferDownload::Outcome::Sent:
        return STATUS_SUCCESS;
    case WriteBufferDownload::Outcome::NoMemory:
        m_DebugLog->Log("SASHardDriveFWKDevice::writeBuffer: no memory for the transfer\n");
        return STATUS_NO_MEMORY;
    case WriteBufferDownload::Outcome::Failed:
        break;
    }
    m_DebugLog->Log("Got an error from writebuffer\n");
    const U32 rc = download.lastResult();
    // Busy and write errors mean the transfer itself failed; every other result is taken as the
    // drive's refusal of the image.
    return (rc == SL_ERR_BUSY || rc == SL_ERR_WRITE) ? STATUS_BUFFER_WRITE_FAILED : STATUS_INVALID_IMAGE;
}

// ---- system prerequisite ----------------------------------------------------

int SASHardDriveFWKDevice::checkFamilySystemDep()
{
    // The release is read straight from the child's output; no scratch file
    // in the working directory.
    std::string release;
    platform::Platform* host = hostOf(m_FWKStoreLibTalker);
    // Without a host the result is the not-started code, so it takes the same failure path as a
    // command that could not be run.
    int rc = host ? host->kernelRelease(release) : platform::kNotStarted;
    m_DebugLog->Log("SASHardDriveFWKDevice::checkFamilySystemDep: uname -r: " + release + "\n");
    if (rc != 0 || release.empty()) {
        m_UpdateStatus = STATUS_LINUX_VERSION_FAILED;
        return m_UpdateStatus;
    }
    release = release.substr(0, 80);
    // Drops everything from an embedded NUL on. When there is none, find gives npos and the whole
    // text stays.
    release = release.substr(0, release.find('\0'));
    if (release.find("vmnix") == std::string::npos && release.find("ESX") == std::string::npos) {
        m_UpdateStatus = STATUS_SUCCESS;
        return m_UpdateStatus;
    }
    const std::vector<unsigned long> numbers = releaseNumbers(release);
    const unsigned long minimum[4] = {2, 6, 18, 92};
    bool pass = true;
    for (int i = 0; i < 4; ++i) {
        if (numbers[i] != minimum[i]) {
            pass = numbers[i] > minimum[i];
            break;
        }
    }
    if (!pass) {
        m_DebugLog->Log("SASHardDriveFWKDevice::checkFamilySystemDep: VMware version too low, abort");
        // Set only for a release that is too low, not for one that could not be read.
        m_AbortErrorOccured = true;
        m_UpdateStatus = STATUS_LINUX_TOO_OLD;
        return m_UpdateStatus;
    }
    m_UpdateStatus = STATUS_SUCCESS;
    return m_UpdateStatus;
}

// ---- drive prerequisites ----------------------------------------------------

U32 SASHardDriveFWKDevice::driveCommand(StoreLibCommand command, U16 deviceId, void* data, U32 size)
{
    if (m_FWKStoreLibTalker == nullptr)
        return SL_ERR_LIB_NOT_LOADED;
    return m_FWKStoreLibTalker->doProcessLibCommand(command.type, command.cmd, m_CtrlId, deviceId, data, size,
                                                    SL_NO_FLASH);
}

U32 SASHardDriveFWKDevice::libCommand(StoreLibCommand command, U32 ctrlId, void* ref, void* data, U32 size)
{
    if (m_FWKStoreLibTalker == nullptr)
        return SL_ERR_LIB_NOT_LOADED;
    return m_FWKStoreLibTalker->ProcessLibCommand(command.type, command.cmd, ctrlId, ref, data, size, SL_NO_FLASH);
}

// Stores and returns the same status, so that a failing check can leave in one statement without
// the two drifting apart.
int SASHardDriveFWKDevice::preReqFailed(unsigned status)
{
    m_UpdateStatus = status;
    return static_cast<int>(status);
}

// Refuses the update while the drive or an array on it is in a state that a firmware change could
// disturb. Drive checks come first, then each logical drive that uses it. Success returns 0 and
// leaves m_UpdateStatus alone.
int SASHardDriveFWKDevice::CheckDrivePreReqs()
{
    const bool raid = isRaidLibrary(m_CtrlId);
    // The copyback and security checks are made only on controllers of the RAID library; the
    // logical drive checks below apply to both kinds, apart from the progress query.
    if (raid) {
        MR_PD_PROGRESS progress = {};
        if (driveCommand(SL_GET_PD_PROGRESS, m_DeviceId, &progress, sizeof progress) != SL_SUCCESS)
            return preReqFailed(STATUS_LD_STATUS_FAILED);
        if (progress.active & MR_PD_PROGRESS_COPYBACK)
            return preReqFailed(STATUS_COPYBACK);
        std::unique_ptr<MR_PD_INFO> info(new MR_PD_INFO());
        std::memset(info.get(), 0, sizeof(MR_PD_INFO));
        if (driveCommand(SL_GET_PD_INFO, m_DeviceId, info.get(), sizeof(MR_PD_INFO)) != SL_SUCCESS)
            return preReqFailed(STATUS_LD_STATUS_FAILED);
        if (info->security & MR_PD_SECURITY_LOCKED)
            return preReqFailed(STATUS_UNSPECIFIED);
    }
    SL_LD_OF_PD_T ldOfPd = {};
    U32 rc = driveCommand(SL_GET_LD_OF_PD, m_DeviceId, &ldOfPd, sizeof ldOfPd);
    // A drive that belongs to no logical drive has nothing further to check, so this library error
    // is a success here.
    if (rc == SL_ERR_NO_LD)
        return 0;
    if (rc != SL_SUCCESS)
        return preReqFailed(STATUS_LD_STATUS_FAILED);
    // The library's count is capped at the array's 64 bytes, so a larger value cannot lead the
    // loop past its end.
    const U32 count = std::min<U32>(ldOfPd.count, sizeof ldOfPd.targetId);
    std::unique_ptr<MR_LD_LIST> list(new MR_LD_LIST());
    for (U32 n = 0; n < count; ++n) {
        const U8 target = ldOfPd.targetId[n];
        std::memset(list.get(), 0, sizeof(MR_LD_LIST));
        if (driveCommand(SL_GET_LD_LIST, 0, list.get(), sizeof(MR_LD_LIST)) != SL_SUCCESS)
            return preReqFailed(STATUS_LD_STATUS_FAILED);
        const U32 entries = std::min<U32>(list->ldCount, sizeof list->ldList / sizeof list->ldList[0]);
        for (U32 e = 0; e < entries; ++e) {
            // The low byte of ref is the target id, the same number the drive's own list uses: a
            // ref of 0x00010003 belongs to target 3.
            if (static_cast<U8>(list->ldList[e].ref & 0xFF) != target)
                continue;
            if (list->ldList[e].state == MR_LD_STATE_DEGRADED)
                return preReqFailed(STATUS_LD_DEGRADED);
            if (list->ldList[e].state == MR_LD_STATE_PARTIALLY_DEGRADED)
                return preReqFailed(STATUS_LD_PARTIALLY_DEGRADED);
            // Target found and neither degraded state applies, so the search can stop. A target
            // missing from the list is not an error; its information is still queried below.
            break;
        }
        SL_LD_REF ref = {};
        ref.targetId = target;
        MR_LD_INFO ldInfo = {};
        if (libCommand(SL_GET_LD_INFO, m_CtrlId, &ref, &ldInfo, sizeof ldInfo) != SL_SUCCESS)
            return preReqFailed(STATUS_LD_STATUS_FAILED);
        if (ldInfo.reconstructActive != 0)
            return preReqFailed(STATUS_LD_RECONFIGURING);
        if (raid) {
            MR_LD_PROGRESS progress = {};
            if (libCommand(SL_GET_LD_PROGRESS, m_CtrlId, &ref, &progress, sizeof progress) != SL_SUCCESS)
                return preReqFailed(STATUS_LD_STATUS_FAILED);
            // Several bits may be set at once and the first match is reported: an active word of
            // 0x03 gives STATUS_BGI, not STATUS_CC.
            if (progress.active & MR_LD_PROGRESS_BGI)
                return preReqFailed(STATUS_BGI);
            if (progress.active & MR_LD_PROGRESS_RECON)
                return preReqFailed(STATUS_LD_RECONFIGURING);
            if (progress.active & MR_LD_PROGRESS_CC)
                return preReqFailed(STATUS_CC);
        }
    }
    return 0;
}

// ---- patrol read ------------------------------------------------------------

int SASHardDriveFWKDevice::raidControllers(SL_CTRL_LIST_T& list)
{
    std::memset(&list, 0, sizeof list);
    U32 zero[2] = {0, 0};
    U32 rc = libCommand(SL_GET_CTRL_LIST, 0, zero, &list, sizeof list);
    // No RAID controller means no patrol read to pause. The count is set to 0 so that the callers'
    // loops do nothing and the update can continue.
    if (rc == SL_ERR_NO_CONTROLLERS) {
        list.count = 0;
        m_UpdateStatus = STATUS_SUCCESS;
        return 0;
    }
    if (rc != SL_SUCCESS) {
        m_storelibError = rc;
        return preReqFailed(STATUS_LD_STATUS_FAILED);
    }
    // Keeps the callers' loops inside ctrlId whatever count the library reported.
    list.count = std::min<U16>(list.count, SL_MAX_CONTROLLERS);
    return 0;
}

// Stops running patrol reads first and then disables the mode, so that a new run is not started
// during the download. If a step fails, controllers already changed remain recorded, and
// postUpdateActions can restore them.
int SASHardDriveFWKDevice::preUpdateActions()
{
    int status = stop_PR();
    if (status != 0)
        return preReqFailed(static_cast<unsigned>(status));
    status = Disable_PR_If_enabled();
    if (status != 0)
        return preReqFailed(static_cast<unsigned>(status));
    return 0;
}

int SASHardDriveFWKDevice::postUpdateActions()
{
    // Reverse order of preUpdateActions: the mode is given back before the stopped runs are
    // started again. The results are not passed on, so this step always returns 0.
    if (m_PR_disabled && !m_PR_disabled->empty())
        enable_PR_If_we_disabled();
    if (m_PR_stopped && !m_PR_stopped->empty())
        start_PR();
    return 0;
}

int SASHardDriveFWKDevice::stop_PR()
{
    SL_CTRL_LIST_T list;
    if (int status = raidControllers(list))
        return status;
    if (!m_PR_stopped)
        m_PR_stopped.reset(new std::vector<std::unique_ptr<CTRL_STRUCT>>());
    for (U16 i = 0; i < list.count; ++i) {
        const U32 ctrl = list.ctrlId[i];
        MR_PR_STATUS prStatus = {};
        U32 zero[2] = {0, 0};
        U32 rc = libCommand(SL_GET_PATROL_READ_STATUS_INFO, ctrl, zero, &prStatus, sizeof prStatus);
        if (rc != SL_SUCCESS) {
            m_storelibError = rc;
            return preReqFailed(STATUS_LD_STATUS_FAILED);
        }
        // Idle controllers are neither stopped nor recorded, so start_PR will not start a run that
        // was not there before.
        if (prStatus.state != MR_PR_STATE_RUNNING)
            continue;
        rc = libCommand(SL_STOP_PATROL_READ_OPERATION, ctrl, nullptr, nullptr, 0);
        if (rc != SL_SUCCESS) {
            m_storelibError = rc;
            return preReqFailed(STATUS_PR_NOT_STOPPED);
        }
        // Recorded only after the stop succeeded, which keeps the list to controllers this object
        // really stopped.
        m_PR_stopped->push_back(std::unique_ptr<CTRL_STRUCT>(new CTRL_STRUCT{ctrl, 0}));
    }
    return 0;
}

int SASHardDriveFWKDevice::Disable_PR_If_enabled()
{
    SL_CTRL_LIST_T list;
    if (int status = raidControllers(list))
        return status;
    if (!m_PR_disabled)
        m_PR_disabled.reset(new std::vector<std::unique_ptr<CTRL_STRUCT>>());
    for (U16 i = 0; i < list.count; ++i) {
        const U32 ctrl = list.ctrlId[i];
        MR_PR_PROPERTIES props = {};
        if (libCommand(SL_GET_PATROL_READ_PROPERTIES, ctrl, nullptr, &props, sizeof props) != SL_SUCCESS)
            return preReqFailed(STATUS_LD_STATUS_FAILED);
        if (props.opMode == MR_PR_OPMODE_DISABLED)
            continue;
        // The old mode has to be saved before props.opMode is overwritten below;
        // enable_PR_If_we_disabled restores exactly this value.
        std::unique_ptr<CTRL_STRUCT> record(new CTRL_STRUCT{ctrl, props.opMode});
        MR_CTRL_PROP ctrlProp = {};
        // A controller whose properties cannot be read is left as it is and not recorded; the step
        // carries on and can still succeed.
        if (libCommand(SL_GET_CTRL_PROPERTIES, ctrl, nullptr, &ctrlProp, sizeof ctrlProp) != SL_SUCCESS) {
            m_DebugLog->Log("SASHardDriveFWKDevice::Disable_PR_If_enabled: SL_GET_CTRL_PROPERTIES failed\n");
            continue;
        }
        // Only this field changes; the rest of props goes back as it was read.
        props.opMode = MR_PR_OPMODE_DISABLED;
        U32 rc = libCommand(SL_SET_PATROL_READ_PROPERTIES, ctrl, &ctrlProp, &props, sizeof props);
        if (rc != SL_SUCCESS) {
            m_storelibError = rc;
            return preReqFailed(STATUS_PR_NOT_DISABLED);
        }
        m_PR_disabled->push_back(std::move(record));
    }
    return 0;
}

// Gives each recorded controller its former mode. A failure on one does not end the loop.
int SASHardDriveFWKDevice::enable_PR_If_we_disabled()
{
    if (!m_PR_disabled)
        return 0;
    int result = 0;
    for (const std::unique_ptr<CTRL_STRUCT>& record : *m_PR_disabled) {
        MR_CTRL_PROP ctrlProp = {};
        if (libCommand(SL_GET_CTRL_PROPERTIES, record->ctrlId, nullptr, &ctrlProp, sizeof ctrlProp) != SL_SUCCESS) {
            m_DebugLog->Log("SASHardDriveFWKDevice::enable_PR_If_we_disabled: SL_GET_CTRL_PROPERTIES failed\n");
            continue;
        }
        // Read afresh instead of being kept from the time of disabling, so the write restores the
        // mode without putting older values over the other fields.
        MR_PR_PROPERTIES props = {};
        if (libCommand(SL_GET_PATROL_READ_PROPERTIES, record->ctrlId, nullptr, &props, sizeof props) != SL_SUCCESS) {
            // One unreadable controller must not leave patrol read disabled
            // on the others.
            m_DebugLog->Log("SASHardDriveFWKDevice::enable_PR_If_we_disabled: SL_GET_PATROL_READ_PROPERTIES failed "
                            "for controller " + hexCode(record->ctrlId) + "\n");
            // The failure is remembered and returned after the loop, so the remaining controllers
            // still get their turn.
            result = preReqFailed(STATUS_LD_STATUS_FAILED);
            continue;
        }
        props.opMode = record->opcode;
        libCommand(SL_SET_PATROL_READ_PROPERTIES, record->ctrlId, &ctrlProp, &props, sizeof props);
    }
    return result;
}

// Restarts the runs that stop_PR recorded. A failed start is only logged, so the other controllers
// are still tried.
int SASHardDriveFWKDevice::start_PR()
{
    if (!m_PR_stopped)
        return 0;
    for (const std::unique_ptr<CTRL_STRUCT>& record : *m_PR_stopped) {
        if (libCommand(SL_START_PATROL_READ_OPERATION, record->ctrlId, nullptr, nullptr, 0) != SL_SUCCESS)
            m_DebugLog->Log("SASHardDriveFWKDevice::start_PR: SL_START_PATROL_READ_OPERATION failed for controller " +
                            hexCode(record->ctrlId) + "\n");
    }
    return 0;
}
