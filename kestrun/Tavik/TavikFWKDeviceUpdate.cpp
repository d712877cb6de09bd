// The second external family's update: the image goes to the first module
// with WRITE BUFFER, the second module is told to take it with an empty
// 0xF2 WRITE BUFFER, the enclosure is reset after each, and the versions it
// reports afterwards decide the result.
#include "kestrun/Tavik/TavikFWKDevice.h"

#include "kestrun/Common/DebugLog.h"
#include "kestrun/Common/FWKStoreLibTalker.h"
#include "kestrun/Common/ImageFile.h"
#include "kestrun/Common/ImageFiles.h"
#include "kestrun/Common/ScsiBytes.h"
#include "kestrun/Common/StoreLibCommands.h"
#include "kestrun/Common/StoreLibRecords.h"
#include "kestrun/Platform/Platform.h"
#include "kestrun/Common/WriteBuffer.h"
#include "kestrun/Common/StatusCodes.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <sstream>

namespace {

const char* const IMAGE_PATTERN = "ZT48*.bin";
// The two page versions lie back to back at 16 and 20, so a 24-byte read ends right after the
// second. The image's own version offset is also 16 but belongs to a different layout; change one
// without the other if either moves.
const size_t IMAGE_VERSION_AT = 16, EMM0_VERSION = 16, EMM1_VERSION = 20, PAGE_BYTES_READ = 24;
const size_t DOWNLOAD_STATUS_AT = 4;
const U8 DOWNLOAD_DONE = 7;
const long PIECE = 0x4000;
// The WRITE BUFFER CDB carries the buffer offset in 24 bits.
const long LAST_CDB_OFFSET = 0xFFFFFF;
const U8 IMAGE_BUFFER = 0x02, ACTIVATE_BUFFER = 0xF2;
const U16 WRITE_TIMEOUT = 30;
// With the one-second gap, 60 polls make the wait for the activation last about a minute, plus the
// time the page reads take.
const int WRITE_RETRIES = 3, STATUS_POLLS = 60;
const unsigned RETRY_GAP_SECONDS = 3, POLL_GAP_SECONDS = 1;

using scsi_bytes::hexText;

}  // namespace

int TavikFWKDevice::getFWImageFiles(ImageFiles* imageFiles)
{
    return loadFamilyImages(imageFiles, IMAGE_PATTERN, "TavikFWKDevice::getFWImageFile: Begin\n",
                            "TavikFWKDevice::getFWImageFile: Loading file rc =");
}

int TavikFWKDevice::populateFileVersion(ImageFiles* imageFiles)
{
    m_DebugLog->Log("TavikFWKDevice::populateFileVersion: Begin\n");
    m_ImageFileCount = imageFiles ? imageFiles->getCount() : 0;
    std::ostringstream count;
    count << "TavikFWKDevice: m_ImageFileCount = " << m_ImageFileCount << "\n";
    m_DebugLog->Log(count.str());
    ImageFile* image =
        familyImage(imageFiles, IMAGE_PATTERN, "ImageFile not found. Null returned\n", "ImageFilesObject is empty!\n");
    if (image == nullptr)
        return STATUS_IMAGE_NOT_FOUND;
    // The image carries no header to check; a file too short for the whole
    // version field gives the characters it has.
    const long size = image->getSize();
    // Up to four characters from offset 16: an image of 20 bytes or more gives 4, one of 18 bytes
    // gives 2, one of 16 bytes or less gives 0.
    const size_t available =
        size > static_cast<long>(IMAGE_VERSION_AT) ? std::min<size_t>(4, static_cast<size_t>(size) - IMAGE_VERSION_AT) : 0;
    // With nothing available the pointer stays at the buffer's start, so it is not moved past the
    // end of a short image; the version is then empty.
    m_ImageVersion.assign(reinterpret_cast<const char*>(image->getBuffer()) + (available ? IMAGE_VERSION_AT : 0),
                          available);
    // updateDevice compares this text for exact equality with what the modules report, so padding
    // left in here would make a good flash count as failed.
    trim(m_ImageVersion);
    m_DebugLog->Log("Tavik: m_ImageVersion = " + m_ImageVersion + "\n");
    return 0;
}

// The caller's buffer must hold the smaller of length and 24 bytes. A longer buffer keeps its old
// content past byte 24, and a failed read leaves it untouched. With a null buffer just the result
// of the read is returned.
int TavikFWKDevice::receiveDiagnostic(unsigned char* buffer, U16 length)
{
    PageBuffer page;
    const int rc = readStringInPage(MAX_PAGE_ATTEMPTS, PAGE_BYTES_READ, page);
    if (rc == 0 && buffer != nullptr)
        std::memcpy(buffer, page.get(), std::min<size_t>(length, PAGE_BYTES_READ));
    return rc;
}

U32 TavikFWKDevice::sendWriteBuffer(unsigned char* record, U32 recordSize, int attempt)
{
    if (m_storeLibTalker == nullptr)
        return SL_ERR_LIB_NOT_LOADED;
    U32 rc = m_storeLibTalker->doProcessLibCommand(SL_SCSI_PASSTHRU.type, SL_SCSI_PASSTHRU.cmd, m_CtrlId, m_DeviceId,
                                                   record, recordSize, SL_NO_FLASH);
    // The passthrough structure sits at the start of the record, so the SCSI status and sense data
    // are read from the same memory that was handed to the library.
    const SL_SCSI_PASSTHRU_T* pt = reinterpret_cast<const SL_SCSI_PASSTHRU_T*>(record);
    if (attempt == 0)
        m_DebugLog->Log("WriteBuffer: Return code from ProcessLibCommand = " + scsi_bytes::decimalText(rc) + "\n");
    else if (m_DebugLog->active())
        m_DebugLog->Log("WriteBuffer: retry=" + scsi_bytes::decimalText(attempt) +
                        ": Return code  = " + scsi_bytes::decimalText(rc) + "\n");
    // The library's own error wins over the SCSI status and is returned without changing
    // m_storelibError; that field is set further down, for a command the library took but the
    // drive side answered with a bad status.
    if (rc != 0 || pt->scsiStatus == 0)
        return rc;
    const char* which = attempt == 0 ? "1" : "2";
    if (m_DebugLog->active()) {
        // The status byte goes in raw, as a character, not as digits: this
        // family's log lines are compared with older runs, keep it so.
        m_DebugLog->Log(std::string("TavikFWKDevice::writeBuffer ") + which +
                        ": GOOD RC: but non-zero SCSIStatus=" + static_cast<char>(pt->scsiStatus) + "\n");
        std::string sense = std::string("TavikFWKDevice::writeBuffer ") + which + ": SenseData=";
        for (int i = 0; i < SL_SENSE_BYTES; ++i) {
            scsi_bytes::appendDecimal(sense, pt->pRequestSenseData[i]);
            sense += ':';
        }
        m_DebugLog->Log(sense + "\n");
    }
    m_storelibError = pt->scsiStatus;
    return attempt == 0 ? 2 : 1;
}

namespace {

// Judges the value sendWriteBuffer returned. It is handed to the download base class as the test
// for sending a piece again.
bool tavikRetries(U32 rc) { return rc == SL_ERR_RETRY || rc == SL_ERR_BUSY; }

// The second external family's download: mode 4 (download microcode), 16 KB
// pieces into the image buffer, or one empty command to the activation
// buffer; 3 retries 3 seconds apart, the SCSI status cleared before each.
class TavikDownload : public WriteBufferDownload {
public:
    using Send = U32 (TavikFWKDevice::*)(unsigned char*, U32, int);

    // The send function comes in as a member pointer because sendWriteBuffer is private and this
    // class is no friend of the enclosure. writeBuffer, being a member, may take its address, and
    // the call through the pointer needs no further access.
    TavikDownload(TavikFWKDevice& enclosure, bool activation, platform::Clock* clock, DebugLog* log, Send send)
        : WriteBufferDownload({0x04, activation ? ACTIVATE_BUFFER : IMAGE_BUFFER, PIECE, WRITE_TIMEOUT, WRITE_RETRIES,
                               RETRY_GAP_SECONDS, tavikRetries, true, activation},
                              clock),
          m_enclosure(enclosure), m_log(log), m_send(send)
    {
    }

private:
    // attemptNumber is 0 for the first send; sendWriteBuffer picks its log text and its 2 or 1
    // result by it.
    U32 attempt(PassThroughRecord& record, int attemptNumber) override
    {
        return (m_enclosure.*m_send)(record.bytes(), record.size(), attemptNumber);
    }
    void pieceStarts(long position, long length, long) override
    {
        if (m_log->active())
            m_log->Log("bufPointer=" + scsi_bytes::decimalText(position) + "\n" +
                       "bufferBytesToSend=" + scsi_bytes::decimalText(length) + "\n");
    }
    void pieceSent() override
    {
        m_log->Log("Set m_enum=" + m_enclosure.getstrEnumId() + "\n");
        m_log->Log("WriteBuffer successful FWKSTATUS_SUCCESS\n");
    }

    // Borrowed, not owned: the download is a local object in writeBuffer and lives no longer than
    // that call on the enclosure.
    TavikFWKDevice& m_enclosure;
    DebugLog* m_log;
    Send m_send;
};

}  // namespace

// Flash index 1 sends the activation command, any other index the image. The outcome goes into
// m_UpdateStatus as well as the return value, so a later call replaces the status of an earlier
// one.
int TavikFWKDevice::writeBuffer(const unsigned char* image, long count, int flashIndex)
{
    m_DebugLog->Log("Buffer Size " + scsi_bytes::decimalText(count) + " bytes --- \n");
    const bool activation = flashIndex == 1;
    // A piece past the CDB's 24-bit offset field would land at a wrapped
    // offset; such an image is refused before the enclosure sees any of it.
    if (!activation && (count < 0 || (count > 0 && image == nullptr) ||
                        (count > 0 && (count - 1) / PIECE * PIECE > LAST_CDB_OFFSET))) {
        // The test looks at where the last piece starts. For 0x1000000 bytes that is 0xFFFFFF /
        // 0x4000 * 0x4000 = 0xFFC000, which fits; one byte more starts a piece at 0x1000000, past
        // the 24-bit limit, and is refused. So 16 MB is the largest image.
        m_DebugLog->Log("TavikFWKDevice::writeBuffer: image does not fit the WRITE BUFFER fields\n");
        m_UpdateStatus = STATUS_INVALID_IMAGE;
        return static_cast<int>(m_UpdateStatus);
    }
    TavikDownload download(*this, activation, clockOf(m_storeLibTalker), m_DebugLog, &TavikFWKDevice::sendWriteBuffer);
    switch (download.send(m_DeviceId, image, count)) {
    case WriteBufferDownload::Outcome::Sent:
        m_UpdateStatus = STATUS_SUCCESS;
        return 0;
    case WriteBufferDownload::Outcome::NoMemory:
        m_UpdateStatus = STATUS_NO_MEMORY;
        return static_cast<int>(m_UpdateStatus);
    case WriteBufferDownload::Outcome::Failed:
        break;
    }
    m_DebugLog->Log("Got an error from writebuffer\n");
    const U32 rc = download.lastResult();
    // Busy and write errors from the last send are reported as a failed buffer write; every other
    // failure is put down to the image.
    m_UpdateStatus = (rc == SL_ERR_BUSY || rc == SL_ERR_WRITE) ? STATUS_BUFFER_WRITE_FAILED : STATUS_INVALID_IMAGE;
    return static_cast<int>(m_UpdateStatus);
}

void TavikFWKDevice::resetAfterFlash(int flashIndex)
{
    // A failed reset replaces the success that writeBuffer left in m_UpdateStatus, while the
    // module's own entry in m_UpdateStatus_Sim stays as it was.
    if (sendMireltaScsiReset(m_CtrlId, m_DeviceId, 1) != 0) {
        m_UpdateStatus = STATUS_RESET_TIMEOUT;
        return;
    }
    // Drops an error kept from an earlier step, such as a bad SCSI status on a send that a retry
    // then made good.
    m_storelibError = 0;
    std::ostringstream line;
    line << "FWKTavikDevice::after sendMireltaScsiReset: Reset of sim :" << flashIndex << " successful\n";
    m_DebugLog->Log(line.str());
}

void TavikFWKDevice::pollDownloadStatus()
{
    // A page byte lies between 0 and 255, so -1 cannot be taken for a status the enclosure
    // reported.
    int downloadStatus = -1;
    for (int poll = 0; poll < STATUS_POLLS && downloadStatus != DOWNLOAD_DONE; ++poll) {
        PageBuffer page;
        const int rc = readStringInPage(MAX_PAGE_ATTEMPTS, PAGE_BYTES_READ, page);
        // A failed read uses up one poll and the loop goes on, so a short loss of contact does not
        // end the wait. Running out of polls is not reported either; the version comparison in
        // updateDevice settles the result.
        if (rc != 0) {
            m_storelibError = static_cast<unsigned long>(static_cast<unsigned>(rc));
        } else {
            m_DebugLog->Log("Tavik: good Receive Diagnostic status\n");
            downloadStatus = page.get()[DOWNLOAD_STATUS_AT];
            m_DebugLog->Log("FWKTavikDevice: Status: " + hexText(static_cast<unsigned long>(downloadStatus)) + "\n");
        }
        // Without a clock the polls follow each other with no pause.
        if (platform::Clock* clock = clockOf(m_storeLibTalker))
            clock->sleepSeconds(POLL_GAP_SECONDS);
    }
}

void TavikFWKDevice::rereadVersions()
{
    m_DebugLog->Log("TavikFWKDevice::Inquiry: Begin\n");
    PageBuffer page;
    const int rc = readStringInPage(MAX_PAGE_ATTEMPTS, PAGE_BYTES_READ, page);
    // The versions read earlier stay in place on failure, and updateDevice then compares those
    // with the image.
    if (rc != 0) {
        m_storelibError = static_cast<unsigned long>(static_cast<unsigned>(rc));
        return;
    }
    m_DebugLog->Log("Tavik: Getting version information \n");
    m_Fw_Sim_Initial[0] = versionAt(page.get(), EMM0_VERSION);
    m_Fw_Sim_Initial[1] = versionAt(page.get(), EMM1_VERSION);
    m_DebugLog->Log("FWKTavikDevice: FW SIM0:" + m_Fw_Sim_Initial[0] + "\n");
    m_DebugLog->Log("FWKTavikDevice: FW SIM1:" + m_Fw_Sim_Initial[1] + "\n");
}

// Relies on populateFileVersion having set m_ImageVersion and on the presence marks made by
// SetEnclosureInfo. Slots are handled in order, since the second module takes the image that the
// first one received.
int TavikFWKDevice::updateDevice(ImageFiles* imageFiles)
{
    m_DebugLog->Log("TavikFWKDevice::updateDevice Begin\n");
    std::ostringstream who;
    who << "Updating Device - CtrlId:" << m_CtrlId << " DeviceId:" << m_DeviceId << "\n";
    m_DebugLog->Log(who.str());
    m_UpdateStatus = STATUS_SUCCESS;
    ImageFile* image =
        familyImage(imageFiles, IMAGE_PATTERN, "ImageFilesObject does not exist!\n", "ImageFilesObject is empty!\n");
    if (image == nullptr)
        return STATUS_IMAGE_NOT_FOUND;

    const int sims = std::min(2, simSlotCount());
    // Counts flash steps, not slots. With both modules present, slot 0 gets index 0 (image) and
    // slot 1 index 1 (activation). With a module in the second slot alone, slot 0 is skipped and
    // the index stays 0, so slot 1 gets the image.
    int flashIndex = 0;
    for (int i = 0; i < sims; ++i) {
        std::ostringstream sim;
        sim << "Updating Sim: " << flashIndex << "\n";
        m_DebugLog->Log(sim.str());
        if (m_UpdateStatus_Sim[i] != SIM_ABSENT) {
            m_DebugLog->Log("TavikFWKDevice::updateDevice: Device Present\n");
            m_DebugLog->Log("TavikFWKDevice::updateDevice: Calling writebuffer\n");
            m_UpdateStatus_Sim[i] = static_cast<U32>(writeBuffer(image->getBuffer(), image->getSize(), flashIndex));
            std::ostringstream done;
            done << "Flash of SIM " << i << " complete: FlashStatus = " << std::hex << m_UpdateStatus_Sim[i] << "\n";
            m_DebugLog->Log(done.str());
            const bool flashed = m_UpdateStatus_Sim[i] == STATUS_SUCCESS;
            if (!flashed && flashIndex == 0) {
                // Without the image in the first module there is nothing
                // for the second one to take.
                if (sims > 1 && m_UpdateStatus_Sim[1] != SIM_ABSENT)
                    m_UpdateStatus_Sim[1] = STATUS_ABORTED;
                m_UpdateStatus = STATUS_ABORTED;
                break;
            }
            // The wait has to come before the reset, so that the enclosure is not reset until it
            // reports the download done or the polls run out.
            if (flashed && flashIndex == 1)
                pollDownloadStatus();
            if (flashed)
                resetAfterFlash(flashIndex);
            // Also runs after a failed activation, so the final comparison works on what the
            // modules report at that point.
            rereadVersions();
        }
        if (!m_singleSecSlotEMM)
            ++flashIndex;
        m_DebugLog->Log("m_UpdateStatus = " + hexText(m_UpdateStatus) + "\n");
    }

    m_DebugLog->Log("m_Imageversion = " + m_ImageVersion + "\n");
    m_DebugLog->Log(m_Fw_Sim_Initial[0] + "\n");
    m_DebugLog->Log(m_Fw_Sim_Initial[1] + "\n");
    // Runs after an abort too. A present module whose version differs from the image ends as
    // STATUS_FLASH_FAILED, even if it was marked STATUS_ABORTED above; the abort mark stays on a
    // module that already reports the image's version. The match is by text, so "1.5" and "1.50"
    // count as different.
    for (int i = 0; i < sims; ++i) {
        if (m_UpdateStatus_Sim[i] != SIM_ABSENT && m_Fw_Sim_Initial[i] != m_ImageVersion) {
            m_UpdateStatus_Sim[i] = STATUS_FLASH_FAILED;
            m_UpdateStatus = STATUS_FLASH_FAILED;
        }
    }
    m_DebugLog->Log("TavikFWKDevice::updateDevice: Completed\n");
    return static_cast<int>(m_UpdateStatus);
}
