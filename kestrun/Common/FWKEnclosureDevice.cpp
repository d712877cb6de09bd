/*
 * Keeps the state that enclosure classes share and reads the parts of it that come from the
 * device. A SIM slot gets its version text first; markSimsByVersion turns that text into a status,
 * and isOutOfDate and failPresentSims then rely on the status to pass over absent slots. Serial
 * number and TPI come from two INQUIRY commands sent through the talker, each split into a
 * fetching and an interpreting half. The remaining helpers read the String In page with retries
 * and look up a family's image, leaving status 9 on the device when it is missing or empty.
 */
#include "kestrun/Common/FWKEnclosureDevice.h"

#include "kestrun/Common/DebugLog.h"
#include "kestrun/Common/FWKStoreLibTalker.h"
#include "kestrun/Common/ImageFile.h"
#include "kestrun/Common/ImageFiles.h"
#include "kestrun/Common/StatusCodes.h"
#include "kestrun/Common/StoreLibRecords.h"

#include <sstream>

namespace {

const std::string& noText()
{
    // The getters return references, so the fallback text has to outlive the call; a local string
    // would dangle.
    static const std::string empty;
    return empty;
}

bool validSim(int index) { return index >= 0 && index < FWKEnclosureDevice::MAX_SIMS; }

}  // namespace

FWKEnclosureDevice::FWKEnclosureDevice(U32 ctrlId, U16 deviceId, int numberOfSims, FWKStoreLibTalker* talker)
    : FWKDevice(ctrlId, deviceId, talker), m_numberOfSims(numberOfSims), m_SerialNumbersize(0), m_TPI(0)
{
    // All ten slots are set, not just the announced ones, because the array has no initial values
    // of its own and the getters accept an index up to 9.
    for (U32& status : m_UpdateStatus_Sim)
        status = SIM_ABSENT;
}

FWKEnclosureDevice::FWKEnclosureDevice() : m_numberOfSims(0), m_SerialNumbersize(0), m_TPI(0)
{
    for (U32& status : m_UpdateStatus_Sim)
        status = SIM_ABSENT;
}

FWKEnclosureDevice::~FWKEnclosureDevice() = default;

int FWKEnclosureDevice::simSlotCount() const
{
    // Bounds every loop over the slot arrays: a count of 12 gives 10 and a count of -1 gives 0,
    // while getnumberOfSims() still returns the raw number.
    if (m_numberOfSims < 0)
        return 0;
    return m_numberOfSims < MAX_SIMS ? m_numberOfSims : MAX_SIMS;
}

const std::string& FWKEnclosureDevice::getFw_Sim_Initial(int index) const
{
    return validSim(index) ? m_Fw_Sim_Initial[index] : noText();
}

unsigned FWKEnclosureDevice::getUpdateStatus_Sim(int index) const
{
    return validSim(index) ? m_UpdateStatus_Sim[index] : SIM_ABSENT;
}

const std::string& FWKEnclosureDevice::getSIM_Names(int index) const
{
    return validSim(index) ? m_SIM_Names[index] : noText();
}

bool FWKEnclosureDevice::isOutOfDate()
{
    m_DebugLog->Log("FWKWrapper: starting isOutOfDate\n");
    // Both sides are lowered so that letter case does not decide. The comparison runs character by
    // character: image "1.0B" against SIM "1.0a" is newer because 'b' follows 'a'. One older SIM
    // is enough, and the scan stops there.
    std::string image = toLowerCase(m_ImageVersion);
    for (int i = 0; i < simSlotCount(); ++i) {
        if (m_UpdateStatus_Sim[i] == SIM_ABSENT)
            continue;
        std::string sim = toLowerCase(m_Fw_Sim_Initial[i]);
        m_DebugLog->Log("FWKEnclosureDevice::isOutOfDate m_ImageVersion=" + image + "\n");
        m_DebugLog->Log("FWKEnclosureDevice::isOutOfDate m_Fw_Sim_Initial_lower=" + sim + "\n");
        if (image.compare(sim) > 0) {
            m_DebugLog->Log("FWKWrapper: isOutOfDate True\n");
            return true;
        }
    }
    m_DebugLog->Log("FWKWrapper: isOutOfDate FALSE\n");
    return false;
}

void FWKEnclosureDevice::setDeviceID(const std::string&) {}

bool FWKEnclosureDevice::hasBlankSerialNumber()
{
    // An empty text, spaces alone, or spaces up to a NUL count as blank; characters after the NUL
    // are not looked at.
    for (char c : m_SerialNumber) {
        if (c == '\0')
            break;
        if (c != ' ')
            return false;
    }
    return true;
}

void FWKEnclosureDevice::setSerialNumber()
{
    // Standard INQUIRY; the allocation length in byte 4 must match the buffer. When the command
    // fails, the serial number keeps its former value.
    U8 cdb[6] = {0x12, 0x00, 0x00, 0x00, INQUIRY_LENGTH, 0x00};
    U8 data[INQUIRY_LENGTH] = {};
    if (m_storeLibTalker == nullptr ||
        m_storeLibTalker->SCSIPassThrough(m_CtrlId, m_DeviceId, cdb, sizeof(cdb), data, sizeof(data),
                                          SL_DIR_FROM_DEVICE) != 0)
        return;
    takeSerialNumber(data);
}

void FWKEnclosureDevice::takeSerialNumber(const U8* inquiry)
{
    // The field is bytes 36 to 43 of the answer. The size stays 8 even when trimming shortens the
    // text, so it is the field width and not the text length.
    m_SerialNumbersize = 8;
    m_SerialNumber.assign(reinterpret_cast<const char*>(inquiry + 36), 8);
    trim(m_SerialNumber);
    m_DebugLog->Log("m_SerialNumber: " + m_SerialNumber + "\n");
}

void FWKEnclosureDevice::setTPI()
{
    // Byte 1 asks for a vital product data page and byte 2 selects 0x83, the device identification
    // page.
    U8 cdb[6] = {0x12, 0x01, 0x83, 0x00, INQUIRY_LENGTH, 0x00};
    U8 data[INQUIRY_LENGTH] = {};
    if (m_storeLibTalker == nullptr ||
        m_storeLibTalker->SCSIPassThrough(m_CtrlId, m_DeviceId, cdb, sizeof(cdb), data, sizeof(data),
                                          SL_DIR_FROM_DEVICE) != 0) {
        m_DebugLog->Log("Could not obtain TPI\n");
        return;
    }
    takeTPI(data);
}

void FWKEnclosureDevice::takeTPI(const U8* page83)
{
    // Bytes 20 to 27 form one big-endian number, of which the mask keeps bits 8 to 11, the low
    // half of byte 26. With byte 26 at 0x5A, m_TPI becomes 0xA00.
    U64 value = 0;
    for (int i = 20; i <= 27; ++i)
        value = value << 8 | page83[i];
    m_TPI = static_cast<int64_t>(value & 0xF00);
    std::ostringstream line;
    line << "m_TPI: " << std::hex << m_TPI << "\n";
    m_DebugLog->Log(line.str());
}

int FWKEnclosureDevice::readStringInPage(int attempts, size_t minimumLength, PageBuffer& page)
{
    static const char* const retryLines[] = {"FWKEnclosureDevice: ReceiveDiagnosticResult, second try\n",
                                             "FWKEnclosureDevice: ReceiveDiagnosticResult, third try\n"};
    page.reset();
    int rc = static_cast<int>(PASS_THROUGH_FAILED);
    if (m_storeLibTalker == nullptr)
        return rc;
    // The cap keeps attempt - 1 inside the two retry lines. A count of zero or less reads nothing
    // and returns the pass-through failure code.
    if (attempts > MAX_PAGE_ATTEMPTS)
        attempts = MAX_PAGE_ATTEMPTS;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0)
            m_DebugLog->Log(retryLines[attempt - 1]);
        unsigned char* data = nullptr;
        U16 length = 0;
        rc = m_storeLibTalker->ReceiveDiagnosticResult(m_CtrlId, m_DeviceId, STRING_IN_PAGE, data, length);
        // The buffer is owned before the result is checked, so a failed or short read is still
        // released. The page is therefore meaningful only when the method returns 0.
        page.reset(data);
        if (rc == 0 && (data == nullptr || length < minimumLength)) {
            page.reset();
            rc = static_cast<int>(PASS_THROUGH_FAILED);
        }
        if (rc == 0)
            return 0;
    }
    return rc;
}

void FWKEnclosureDevice::markSimsByVersion(const std::string& logPrefix, bool onlyEmptyIsAbsent)
{
    // Needs the version texts in place beforehand. The match is exact, so "NONE" is absent but
    // "none" would be present. Slots beyond the bound keep their status.
    for (int i = 0; i < simSlotCount(); ++i) {
        m_DebugLog->Log(logPrefix + ": scanning sims\n");
        const std::string& version = m_Fw_Sim_Initial[i];
        const bool absent = version.empty() || (!onlyEmptyIsAbsent && (version == "NONE" || version == "0.00"));
        if (absent) {
            m_UpdateStatus_Sim[i] = SIM_ABSENT;
            m_DebugLog->Log(logPrefix + ": setting FWKSTATUS_NOTPRESENT\n");
        } else {
            m_UpdateStatus_Sim[i] = SIM_NOT_UPDATED;
            m_DebugLog->Log(logPrefix + ": setting FWKSTATUS_NOTUPDATED\n");
        }
        std::ostringstream firmware, status;
        firmware << "Set SIM firmware for SIM " << i << " " << version << "\n";
        m_DebugLog->Log(firmware.str());
        status << "SIM Update status for SIM" << i << " " << m_UpdateStatus_Sim[i] << "\n";
        m_DebugLog->Log(status.str());
    }
}

void FWKEnclosureDevice::failPresentSims(unsigned status)
{
    // Run this after the slots have been marked: those still at SIM_ABSENT are skipped, so an
    // empty slot never shows a failure.
    m_UpdateStatus = status;
    for (int i = 0; i < simSlotCount(); ++i) {
        if (m_UpdateStatus_Sim[i] != SIM_ABSENT)
            m_UpdateStatus_Sim[i] = status;
    }
}

int FWKEnclosureDevice::loadFamilyImages(ImageFiles* imageFiles, const std::string& pattern,
                                         const std::string& beginLine, const std::string& resultLine)
{
    m_DebugLog->Log(beginLine);
    // A null image set gives the same result as a missing image, and both log lines are still
    // written.
    const int rc = imageFiles ? imageFiles->loadImageFile(pattern) : STATUS_IMAGE_NOT_FOUND;
    std::ostringstream line;
    line << resultLine << rc << "\n";
    m_DebugLog->Log(line.str());
    return rc;
}

ImageFile* FWKEnclosureDevice::familyImage(ImageFiles* imageFiles, const std::string& pattern,
                                           const std::string& missingLine, const std::string& emptyLine)
{
    ImageFile* image = imageFiles ? imageFiles->getImage(pattern) : nullptr;
    if (image == nullptr) {
        m_DebugLog->Log(missingLine);
        m_UpdateStatus = STATUS_IMAGE_NOT_FOUND;
        return nullptr;
    }
    // Missing and empty images end with the same status, so the log line is what tells them apart.
    // On success m_UpdateStatus is left alone.
    if (image->getBuffer() == nullptr || image->getSize() <= 0) {
        m_DebugLog->Log(emptyLine);
        m_UpdateStatus = STATUS_IMAGE_NOT_FOUND;
        return nullptr;
    }
    return image;
}

std::string FWKEnclosureDevice::versionAt(const unsigned char* page, size_t offset)
{
    // The page must reach offset + 4, as no length is checked here; the minimumLength of
    // readStringInPage is the way to ensure that.
    std::string version(reinterpret_cast<const char*>(page + offset), 4);
    trim(version);
    return version;
}
