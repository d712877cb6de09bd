// The firmware transfer the enclosure families share: image check, the
// String Out page download, the backplane's download mode, the version check
// after it, the reset with its wait for the enclosure, and sense handling.
// Every wait here spins on consumed processor time.
#include "kestrun/Common/FWKEnclosureDevice.h"

#include "kestrun/Common/DebugLog.h"
#include "kestrun/Common/ScsiBytes.h"
#include "kestrun/Common/FWKStoreLibTalker.h"
#include "kestrun/Common/ImageFile.h"
#include "kestrun/Common/StoreLibRecords.h"
#include "kestrun/Platform/Platform.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace {

// SCSI operation codes, followed by the PF bit of SEND DIAGNOSTIC, which says that the data is
// laid out as a diagnostic page.
const U8 SEND_DIAGNOSTIC = 0x1D, RECEIVE_DIAGNOSTIC = 0x1C, REQUEST_SENSE = 0x03, PAGE_FORMAT = 0x10;
const U8 STRING_OUT_PAGE = 0x04;
const long PAGE4_PIECE = 256, SECTOR_PIECE = 64;
// Byte offsets in the image header: four version characters, then three big-endian words. The last
// word ends at byte 28, where the payload begins.
const size_t VERSION_AT = 12, LENGTH_AT = 16, CHECKSUM_AT = 20, START_SECTOR_AT = 24;
const U8 TYPE_BACKPLANE = 0x01, TYPE_SECOND_MODULE = 0x32, TYPE_DRIVE_BAY = 0x04;
const U8 ENTER_BACKPLANE = 2, LEAVE_BACKPLANE = 3, ENTER_DRIVE_BAY = 5, LEAVE_DRIVE_BAY = 6;
// The backplane takes a download only after this word in the enter page.
const char DOWNLOAD_WORD[4] = {'F', 'W', 'D', 'L'};
const U8 RESET_CODE = 0x02;
// The form doRequestSense gives to response code 0x70 with sense key and both additional codes
// zero.
const U32 SENSE_NOTHING_TO_REPORT = 0x70000000;
const size_t SENSE_LENGTH = 18;
// Attempts, not gaps: 61 sense requests have 60 one-second gaps between them, about a minute of
// processor time.
const int SENSE_ATTEMPTS = 61, READY_ATTEMPTS = 301, PAGE_READ_RETRIES = 10;
const unsigned long SENSE_GAP_MS = 1000, READY_GAP_MS = 1000, RESET_SETTLE_MS = 3000, MODE_SETTLE_MS = 5000,
                    PAGE_GAP_MS = 2000;
const U32 LAST_SECTOR = 0xFFFF;

using scsi_bytes::putBE16;
using scsi_bytes::putBE32;
using scsi_bytes::readBE32;

// The image is as long as its header says (no wrap-around in the sum).
bool sizeMatchesHeader(const unsigned char* image, long size)
{
    // This check comes first because the length word lies inside the header. A length word of 1000
    // then demands an image of exactly 1028 bytes.
    if (image == nullptr || size < FWKEnclosureDevice::FIRMWARE_HEADER_SIZE)
        return false;
    const unsigned long long expected =
        static_cast<unsigned long long>(readBE32(image + LENGTH_AT)) + FWKEnclosureDevice::FIRMWARE_HEADER_SIZE;
    return expected == static_cast<unsigned long long>(size);
}

// Lookup table for a CRC-32 that takes the highest bit first, with polynomial 0x04C11DB7. Each
// entry is the remainder of one byte pushed through eight shifts: entry 0 is 0, and entry 1 is the
// polynomial itself, since its single bit reaches the top only at the eighth shift.
struct CrcTable {
    U32 entry[256];
    CrcTable()
    {
        for (U32 i = 0; i < 256; ++i) {
            U32 r = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            entry[i] = r;
        }
    }
};

const U32* crc32_lut()
{
    static const CrcTable table;
    return table.entry;
}

std::string decimal(U32 value) { return scsi_bytes::decimalText(value); }
std::string hex(U32 value) { return scsi_bytes::hexText(value); }

// "M.mm" from a major number and a two-digit BCD minor; a major of 10 or
// more gives a character past '9', as the backplane's own tools show it.
void versionText(const U8* group, char* text)
{
    // Group {3, 0x25} gives "3.25", and a major of 12 gives '<' as its first character. Exactly
    // four characters are written and no terminating NUL, so callers must compare by length.
    text[0] = static_cast<char>('0' + group[0]);
    text[1] = '.';
    text[2] = static_cast<char>('0' + (group[1] >> 4));
    text[3] = static_cast<char>('0' + (group[1] & 0x0F));
}

bool anySet(const U8* bytes, size_t n)
{
    return std::any_of(bytes, bytes + n, [](U8 b) { return b != 0; });
}

}  // namespace

// An init of 1 starts from all ones and ignores `previous`; any other value continues from it. To
// sum data in pieces, pass init 1 on the first call, hand each result on as `previous`, and set
// `last` on the final call alone, because it inverts the result. Bits are not reflected, so the
// common reflected CRC-32 gives other values.
U32 FWKEnclosureDevice::crc32(const unsigned char* bytes, U32 count, U32 previous, U8 init, U8 last)
{
    const U32* lut = crc32_lut();
    U32 crc = init == 1 ? 0xFFFFFFFFu : previous;
    for (U32 i = 0; i < count; ++i)
        crc = (crc << 8) ^ lut[((crc >> 24) ^ bytes[i]) & 0xFF];
    return last ? ~crc : crc;
}

U32 FWKEnclosureDevice::verifyCRC(const unsigned char* image, long size)
{
    if (image == nullptr || size < FIRMWARE_HEADER_SIZE || !sizeMatchesHeader(image, size))
        return DL_BAD_SIZE;
    // The size check above guarantees that this many bytes follow the header. The checksum covers
    // the payload alone, so a changed version or start sector in the header does not show here.
    const U32 length = readBE32(image + LENGTH_AT);
    if (crc32(image + FIRMWARE_HEADER_SIZE, length, 0, 1, 1) != readBE32(image + CHECKSUM_AT))
        return DL_BAD_CRC;
    return 0;
}

U32 FWKEnclosureDevice::downLoadFirmwareFile(U32 ctrlId, U16 deviceId, ImageFile* image, U32 downloadSet)
{
    // A null image turns into null bytes of size 0, which verifyCRC rejects with DL_BAD_SIZE
    // before a command is sent.
    const unsigned char* bytes = image ? image->getBuffer() : nullptr;
    const long size = image ? image->getSize() : 0;
    const U32 check = verifyCRC(bytes, size);
    if (check != 0)
        return check;
    if (downloadSet == 5 || downloadSet == 6) {
        const U8 type = downloadSet == 5 ? TYPE_DRIVE_BAY : TYPE_BACKPLANE;
        m_DebugLog->Log("FWKEnclosureDevice::downLoadFirmwareFile: Calling downLoadBPFirmware(Backplane)\n");
        U32 rc = downLoadBPFirmware(ctrlId, deviceId, bytes, size, type);
        m_DebugLog->Log("FWKEnclosureDevice::downLoadFirmwareFile: downLoadBPFirmware rc=" + decimal(rc) + "\n");
        // The version check makes sense only after a complete transfer, and its result then
        // replaces the transfer's 0.
        if (rc == 0 && downloadSet == 6)
            rc = validateBpTkVersion(bytes, ctrlId, deviceId);
        return rc;
    }
    const U8 type = downloadSet == 1 ? TYPE_SECOND_MODULE : TYPE_BACKPLANE;
    m_DebugLog->Log("FWKEnclosureDevice::downLoadFirmwareFile: Calling downLoadFirmware\n");
    return downLoadFirmware(ctrlId, deviceId, bytes, size, type);
}

U32 FWKEnclosureDevice::downLoadFirmware(U32 ctrlId, U16 deviceId, const unsigned char* image, long size, U8 type)
{
    if (!sizeMatchesHeader(image, size))
        return DL_PAGE4_BAD_SIZE;
    U32 rc = 0, sense = 0;
    // Each page holds a 4-byte page header, the type, a 4-byte image offset and up to 256 image
    // bytes. The length field counts what follows the page header, hence n + 5. A full piece
    // announces 265 bytes and sends 268, rounded up to a multiple of four, which is the whole page
    // buffer; a last piece of 10 bytes announces 19 and sends 20.
    for (long offset = 0; offset < size; offset += PAGE4_PIECE) {
        const long n = std::min(PAGE4_PIECE, size - offset);
        U8 page[268] = {};
        page[0] = STRING_OUT_PAGE;
        putBE16(page + 2, static_cast<U32>(n + 5));
        page[4] = type;
        putBE32(page + 5, static_cast<U32>(offset));
        std::memcpy(page + 9, image + offset, static_cast<size_t>(n));
        const U32 length = static_cast<U32>(n + 9);
        rc = sendStringOut(ctrlId, deviceId, page, length, (length + 3) & ~3u);
        m_DebugLog->Log("FWKEnclosureDevice::downLoadFirmware2: rc=" + decimal(rc) + "\n");
        if (rc != 0) {
            // Sense data describes the command that just failed, so it is fetched before anything
            // else goes to the enclosure.
            sense = doRequestSense(ctrlId, deviceId);
            break;
        }
    }
    // The sense code wins because it says more, but when the enclosure has nothing to report the
    // pass-through's code is returned, so a failure never turns into 0.
    return sense != 0 ? sense : rc;
}

U32 FWKEnclosureDevice::downLoadBPFirmware(U32 ctrlId, U16 deviceId, const unsigned char* image, long size,
                                           U8 type)
{
    if (!sizeMatchesHeader(image, size))
        return DL_BACKPLANE_BAD_SIZE;
    const U32 firstSector = readBE32(image + START_SECTOR_AT);
    const long payload = size - FIRMWARE_HEADER_SIZE;
    // Rounded up: 100 payload bytes make 2 pieces. Starting at sector 0xFFFF, the second piece
    // would need 0x10000 and the image is refused, while a payload of 64 bytes would still fit.
    const unsigned long long pieces = static_cast<unsigned long long>((payload + SECTOR_PIECE - 1) / SECTOR_PIECE);
    // The page carries 16 bits of the sector number; a wrapped number would
    // write firmware over the wrong sectors, so such an image is refused
    // before the backplane sees anything.
    if (pieces > 0 && firstSector + pieces - 1 > LAST_SECTOR) {
        m_DebugLog->Log("FWKEnclosureDevice::downLoadBPFirmware: sector numbers beyond the page field\n");
        return DL_BAD_SIZE;
    }
    // A pending unit attention would be reported against the next command and make the enter page
    // look refused. The same is done again after the mode change. Neither result is checked.
    clearPendingUnitAttention(ctrlId, deviceId);
    const bool backplane = type == TYPE_BACKPLANE;
    // Every type other than TYPE_BACKPLANE uses the drive-bay pair of mode codes. The test for
    // leaving below must use the same flag, so that the mode left is the mode entered.
    if (enterFirmwareTranferMode(ctrlId, deviceId, backplane ? ENTER_BACKPLANE : ENTER_DRIVE_BAY) != 0)
        return DL_ENTER_REFUSED;
    delay(MODE_SETTLE_MS);
    clearPendingUnitAttention(ctrlId, deviceId);

    U32 rc = 0, sense = 0;
    U32 sector = firstSector;
    for (long offset = FIRMWARE_HEADER_SIZE; offset < size; offset += SECTOR_PIECE, ++sector) {
        const long n = std::min(SECTOR_PIECE, size - offset);
        U8 page[SECTOR_PIECE + 7] = {};
        page[0] = STRING_OUT_PAGE;
        // The field counts the type byte, the two sector bytes and the data. For a full piece that
        // is 67, with 71 bytes sent, the exact size of `page`.
        putBE16(page + 2, static_cast<U32>(n + 3));
        page[4] = type;
        putBE16(page + 5, sector & 0xFFFF);
        std::memcpy(page + 7, image + offset, static_cast<size_t>(n));
        // The CDB announces n + 9 bytes but n + 7 go out: the backplane's
        // loader expects exactly this; do not "correct" either number.
        rc = sendStringOut(ctrlId, deviceId, page, static_cast<U32>(n + 9), static_cast<U32>(n + 7));
        m_DebugLog->Log("FWKEnclosureDevice::downLoadFirmware AA: rc=" + decimal(rc) + "\n");
        if (rc != 0) {
            sense = doRequestSense(ctrlId, deviceId);
            break;
        }
    }
    // The leave page goes out once every piece has been accepted, and the settle time lets the
    // module finish changing mode before the caller sends more.
    if (rc == 0) {
        if (exitFirmwareTranferMode(ctrlId, deviceId, backplane ? LEAVE_BACKPLANE : LEAVE_DRIVE_BAY) != 0)
            return DL_EXIT_REFUSED;
        delay(MODE_SETTLE_MS);
    }
    return sense != 0 ? sense : rc;
}

U32 FWKEnclosureDevice::enterFirmwareTranferMode(U32 ctrlId, U16 deviceId, U8 module)
{
    // The page length of 5 covers the module byte and the four characters of the download word,
    // which fill the page exactly.
    U8 page[9] = {STRING_OUT_PAGE, 0x00, 0x00, 0x05, module};
    std::memcpy(page + 5, DOWNLOAD_WORD, sizeof DOWNLOAD_WORD);
    return sendStringOut(ctrlId, deviceId, page, sizeof page, sizeof page);
}

U32 FWKEnclosureDevice::exitFirmwareTranferMode(U32 ctrlId, U16 deviceId, U8 module)
{
    const U8 page[5] = {STRING_OUT_PAGE, 0x00, 0x00, 0x01, module};
    return sendStringOut(ctrlId, deviceId, page, sizeof page, sizeof page);
}

U32 FWKEnclosureDevice::tarnokePresent(U32 ctrlId, U16 deviceId, char* backplaneVersion, char* driveBayVersion)
{
    // If the sense condition does not clear, its code is returned and both version buffers stay as
    // the caller left them.
    U32 rc = clearPendingUnitAttention(ctrlId, deviceId);
    if (rc != 0)
        return rc;
    scsi_config_struct header = {};
    const U8 headerCdb[6] = {RECEIVE_DIAGNOSTIC, 0x01, STRING_OUT_PAGE, 0x00, 0x04, 0x00};
    std::memcpy(header.cdb, headerCdb, sizeof headerCdb);
    header.cdb_length = sizeof headerCdb;
    header.output_length = 4;
    header.dataDirection = SL_DIR_FROM_DEVICE;
    U32 readRc = sendScsi(ctrlId, deviceId, header);
    // The page's own length field leaves out its 4 header bytes: a field of 12 means 16 bytes to
    // fetch. The cap of 268 is the size of the command's data area.
    const U32 allocation =
        std::min<U32>(static_cast<U32>(header.output_data[2] << 8 | header.output_data[3]) + 4, 268);

    // Reads the page until the backplane's bytes are filled in. With ten retries, a page that
    // reads well but stays empty is read eleven times; if the tenth read fails, the check at the
    // top returns its code without an eleventh.
    for (int retries = PAGE_READ_RETRIES;; --retries) {
        if (readRc != 0 && retries == 0)
            return readRc;
        scsi_config_struct full = {};
        const U8 cdb[6] = {RECEIVE_DIAGNOSTIC, 0x01, STRING_OUT_PAGE, static_cast<U8>(allocation >> 8),
                           static_cast<U8>(allocation), 0x00};
        std::memcpy(full.cdb, cdb, sizeof cdb);
        full.cdb_length = sizeof cdb;
        full.output_length = allocation;
        full.dataDirection = SL_DIR_FROM_DEVICE;
        readRc = sendScsi(ctrlId, deviceId, full);
        U32 result = readRc;
        const U8* page = full.output_data;
        if (readRc == 0 && page[0] == STRING_OUT_PAGE) {
            versionText(page + 5, backplaneVersion);
            versionText(page + 8, driveBayVersion);
            // Bytes 7 to 9 are the drive-bay group and 4 to 6 the backplane group, each with its
            // version in the last two bytes. The drive bay alters the result, but the backplane
            // group alone decides whether to stop. DRIVE_BAY_PRESENT is non-zero yet no error; 0
            // means a page without a drive bay.
            if (anySet(page + 7, 3))
                result = DRIVE_BAY_PRESENT;
            if (anySet(page + 4, 3))
                return result;
        }
        if (retries == 0)
            return result;
        delay(PAGE_GAP_MS);
    }
}

U32 FWKEnclosureDevice::validateBpTkVersion(const unsigned char* image, U32 ctrlId, U16 deviceId)
{
    // The texts have no terminating NUL, hence memcmp over four bytes. If no page could be read,
    // the backplane text is still four NULs and differs from an ordinary version. The two codes
    // share their high bits, so 0x1000008 combined with 0x1000004 gives DL_BOTH_DIFFER.
    char backplane[4] = {}, driveBay[4] = {};
    const U32 presence = tarnokePresent(ctrlId, deviceId, backplane, driveBay);
    const char* imageVersion = reinterpret_cast<const char*>(image + VERSION_AT);
    U32 rc = 0;
    if (presence == DRIVE_BAY_PRESENT && std::memcmp(imageVersion, driveBay, 4) != 0)
        rc |= DL_DRIVE_BAY_DIFFERS;
    if (std::memcmp(imageVersion, backplane, 4) != 0)
        rc |= DL_BACKPLANE_DIFFERS;
    return rc;
}

U32 FWKEnclosureDevice::sendMireltaScsiReset(U32 ctrlId, U16 deviceId, U32 option)
{
    m_DebugLog->Log("FWKEnclosureDevice::sendMireltaScsiReset: Calling SCSIPassThrough\n");
    const U8 page[8] = {STRING_OUT_PAGE, 0x00, 0x00, 0x01, RESET_CODE};
    // Five bytes are announced and copied; the other three of the eight sent are zero padding.
    U32 rc = sendStringOut(ctrlId, deviceId, page, 5, sizeof page);
    if (option != 1)
        return rc;
    // From here the reset's own result is dropped: the method returns 0 as soon as the enclosure
    // is ready, or the last failure after 301 tries, roughly five minutes of processor time.
    delay(RESET_SETTLE_MS);
    for (int attempt = 0; attempt < READY_ATTEMPTS; ++attempt) {
        delay(READY_GAP_MS);
        rc = doTestUnitReady(ctrlId, deviceId);
        if (rc == 0)
            break;
    }
    return rc;
}

U32 FWKEnclosureDevice::doRequestSense(U32 ctrlId, U16 deviceId)
{
    scsi_config_struct command = {};
    const U8 cdb[6] = {REQUEST_SENSE, 0x00, 0x00, 0x00, SENSE_LENGTH, 0x00};
    std::memcpy(command.cdb, cdb, sizeof cdb);
    command.cdb_length = sizeof cdb;
    command.output_length = SENSE_LENGTH;
    command.dataDirection = SL_DIR_FROM_DEVICE;
    U32 rc = sendScsi(ctrlId, deviceId, command);
    const U8* sense = command.output_data;
    // A zero first byte means no sense data arrived, so the pass-through's result stands.
    // Otherwise response code, sense key and the two additional codes are packed into one word,
    // replacing that result: 0x70, 0x06, 0x29, 0x00 gives 0x70062900.
    if (sense[0] != 0) {
        rc = static_cast<U32>(sense[0]) << 24 | static_cast<U32>(sense[2]) << 16 | static_cast<U32>(sense[12]) << 8 |
             sense[13];
        if (rc == SENSE_NOTHING_TO_REPORT)
            rc = 0;
    }
    m_DebugLog->Log("FWKEnclosureDevice::doRequestSense sensecode=" + hex(rc) + "\n");
    return rc;
}

U32 FWKEnclosureDevice::clearPendingUnitAttention(U32 ctrlId, U16 deviceId)
{
    U32 rc = 0;
    // One request may uncover a further condition, so it asks until nothing is reported. The first
    // request goes out without a wait; if the attempts run out, the last code is returned.
    for (int attempt = 0; attempt < SENSE_ATTEMPTS; ++attempt) {
        if (attempt > 0)
            delay(SENSE_GAP_MS);
        rc = doRequestSense(ctrlId, deviceId);
        if (rc == 0)
            break;
    }
    return rc;
}

U32 FWKEnclosureDevice::doTestUnitReady(U32 ctrlId, U16 deviceId)
{
    // TEST UNIT READY has operation code 0, so the zeroed CDB already is the command.
    scsi_config_struct command = {};
    command.cdb_length = 6;
    command.dataDirection = SL_DIR_NONE;
    return sendScsi(ctrlId, deviceId, command);
}

U32 FWKEnclosureDevice::sendStringOut(U32 ctrlId, U16 deviceId, const U8* page, U32 length, U32 transfer)
{
    scsi_config_struct command = {};
    const U8 cdb[6] = {SEND_DIAGNOSTIC, PAGE_FORMAT, 0x00, static_cast<U8>(length >> 8), static_cast<U8>(length),
                       0x00};
    std::memcpy(command.cdb, cdb, sizeof cdb);
    command.cdb_length = sizeof cdb;
    // `length` is what the CDB announces and `transfer` what is sent. Copying the smaller of the
    // two avoids reading past the caller's page, and bytes sent beyond `length` are zeros from the
    // initialised command.
    command.output_length = std::min<U32>(transfer, sizeof command.output_data);
    std::memcpy(command.output_data, page, std::min(length, command.output_length));
    command.dataDirection = SL_DIR_TO_DEVICE;
    return sendScsi(ctrlId, deviceId, command);
}

U32 FWKEnclosureDevice::sendScsi(U32 ctrlId, U16 deviceId, scsi_config_struct& command)
{
    if (m_storeLibTalker == nullptr)
        return PASS_THROUGH_FAILED;
    // Clamped again because other callers fill in output_length themselves. A command without data
    // passes a null buffer.
    const U32 length = std::min<U32>(command.output_length, sizeof command.output_data);
    return m_storeLibTalker->SCSIPassThrough(ctrlId, deviceId, command.cdb, command.cdb_length,
                                             length ? command.output_data : nullptr, static_cast<int>(length),
                                             command.dataDirection);
}

// The clock is the host's the talker runs on; a device without a talker
// has no host to wait for, and its waits end at once.
U32 FWKEnclosureDevice::timeInMsec()
{
    platform::Platform* host = hostOf(m_storeLibTalker);
    if (!host)
        return 0;
    platform::Clock& clock = host->clock();
    // The fallback keeps the division below from dividing by zero.
    long perSecond = clock.ticksPerSecond();
    if (perSecond <= 0)
        perSecond = 100;
    const long long ticks = clock.processorTicks();
    // Multiplying before dividing keeps the fraction of a second: 12345 ticks at 100 per second
    // give 123450 ms. The 32-bit result wraps after about 49.7 days of processor time.
    return static_cast<U32>(ticks * 1000 / perSecond);
}

void FWKEnclosureDevice::delay(unsigned long ms)
{
    // Without a host timeInMsec stays at 0, and the loop below would never end.
    if (!hostOf(m_storeLibTalker))
        return;
    const U32 start = timeInMsec();
    // The unsigned difference survives a wrap of the clock: from 0xFFFFFF00 to 0x00000100 is
    // 0x200, or 512 ms. The body must stay busy, since processor time hardly advances while the
    // process sleeps.
    while (static_cast<U32>(timeInMsec() - start) < ms) {
    }
}
