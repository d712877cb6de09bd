/*
 * Finds firmware images for a RAID controller, reads the package version and PCI ids out of them,
 * checks them against the hardware and flashes them. populateFileVersion has to run before
 * depCheck, because it fills the image version, the PCI id text and the image count that depCheck
 * judges. Parsing goes from the flash header to the environment block and then to the text tags
 * inside it. The steps report failure through the shared m_UpdateStatus, which updateDevice resets
 * before it sends the images to the library one after another.
 */
#include "kestrun/QUOR/QUORFWKDevice.h"

#include "kestrun/Common/DebugLog.h"
#include "kestrun/Common/FWKStoreLibTalker.h"
#include "kestrun/Common/ImageFile.h"
#include "kestrun/Common/ImageFiles.h"
#include "kestrun/Common/ScsiBytes.h"
#include "kestrun/Common/StatusCodes.h"
#include "kestrun/QUOR/QUORFamily.h"
#include "kestrun/Common/StoreLibCommands.h"

#include <cstring>
#include <sstream>
#include <vector>

namespace {

const U16 CONTROLLER_DEVICE_ID = 0xFFFE;
// The library takes 255 as the firmware flash type.
const U8 FLASH_TYPE_FIRMWARE = 255;

// Header candidates repeat per page of this size, at each flashLocs offset. The offsets must stay
// in ascending order because findFlashHeader stops at the first one that no longer fits.
const long PAGE_SIZE = 0x20000;
const long flashLocs[] = {0x0, 0x20, 0xFF80, 0x1FF80};
const int FLASH_LOCS_SIZE = 4;
// Bytes that must remain behind a candidate position. This covers both the name at 16 and the four
// offset bytes at 40 to 43, so the readers need no further bounds check.
const long FLASH_HDR_SIZE = 48;
const long FLASH_HDR_NAME = 16;
const long FLASH_HDR_ENVIRONMENT = 40;

const int IMAGEVERSIONSIZE = 11;
// Four groups of four hex digits with three separators: 4 * 4 + 3 = 19.
const int PCI_ID_TEXT_SIZE = 19;

const U32 FLASH_BAD_IMAGE_FIRST = 0x800F;
const U32 FLASH_BAD_IMAGE_LAST = 0x8014;

// Compares without the terminating zero, so the caller must ensure that strlen(text) bytes are
// readable.
bool bytesAre(const unsigned char* at, const char* text)
{
    return std::memcmp(at, text, std::strlen(text)) == 0;
}

bool isFlashHeader(const unsigned char* header)
{
    if (bytesAre(header, "DOB2") || bytesAre(header, "1078"))
        return true;
    // A 2108 signature alone is not enough. If the name field holds something else, the search
    // moves on to the next candidate.
    return bytesAre(header, "2108") && bytesAre(header + FLASH_HDR_NAME, "APP ");
}

// Position of the first accepted flash header, or -1.
long findFlashHeader(const unsigned char* image, long size)
{
    for (long page = 0; page < size; page += PAGE_SIZE) {
        for (int i = 0; i < FLASH_LOCS_SIZE; ++i) {
            const long position = page + flashLocs[i];
            // With a size of 0x10000, 0xFF80 still fits (0xFF80 + 48 = 0xFFB0), while 0x1FF80 ends
            // the inner loop. A file under 48 bytes fails at the first offset, and size 0 never
            // enters the loop.
            if (position > size - FLASH_HDR_SIZE)
                break;
            if (isFlashHeader(image + position))
                return position;
        }
    }
    return -1;
}

using scsi_bytes::readLE32;

}  // namespace

QUORFWKDevice::QUORFWKDevice(int ctrlId, int index, FWKStoreLibTalker* talker)
    : FWKControllerDevice(ctrlId, index, talker)
{
    m_DebugLog->Log("QUORFWKDevice created\n");
    m_myDeviceType = QUOR_FAMILY;
    m_TelmoRoolbackSupported = true;
}

QUORFWKDevice::QUORFWKDevice()
{
    m_myDeviceType = QUOR_FAMILY;
    m_TelmoRoolbackSupported = true;
}

QUORFWKDevice::~QUORFWKDevice() = default;

// All four ids must match. The family's newController asks right after construction, so the ids
// have to be set by then.
bool QUORFWKDevice::isEnclosureHotPlugable()
{
    return m_VendorPciId == 0x1000 && m_DevicePciId == 0x0060 && m_SubDevicePciId == 0x1F0A &&
           m_SubVendorPciId == 0x1028;
}

int QUORFWKDevice::getFWImageFiles(ImageFiles* imageFiles)
{
    if (!imageFiles)
        return ImageFiles::IMAGE_NOT_FOUND;
    return imageFiles->loadImageFile("FW*.rom");
}

int QUORFWKDevice::populateFileVersion(ImageFiles* imageFiles)
{
    ImageFile* image = nullptr;
    if (imageFiles) {
        // The narrower pattern is tried first, so a file whose name ends in 1 supplies the version
        // when several images are loaded.
        image = imageFiles->getImage("FW*1.rom");
        if (!image)
            image = imageFiles->getImage("FW*.rom");
    }
    if (!image) {
        m_DebugLog->Log("ImageFile not found.\n");
        m_DebugLog->Log("Got a null\n");
        m_UpdateStatus = ImageFiles::IMAGE_NOT_FOUND;
        return m_UpdateStatus;
    }
    if (!image->getBuffer()) {
        m_DebugLog->Log("ImageFilesObject is empty!\n");
        m_UpdateStatus = ImageFiles::IMAGE_NOT_FOUND;
        return m_UpdateStatus;
    }
    // depCheck compares this count for level 5 firmware.
    m_ImageFileCount = imageFiles->getCount();
    // Only 2 counts as failure. An image without a flash header returns 0 and leaves both strings
    // untouched, so depCheck's length test has to catch an empty id text.
    if (getFWVersionInfo(image, m_ImageVersion, m_ImagePCIid) == 2) {
        m_DebugLog->Log("QUORFWKDevice::populateFileVersion: version = " + m_ImageVersion + " PCI ids = " +
                        m_ImagePCIid + "\n");
        m_DebugLog->Log("Failed to find version info\n");
        m_UpdateStatus = STATUS_INVALID_IMAGE;
        return m_UpdateStatus;
    }
    // Success does not write the status; the caller gets back whatever it held before.
    return m_UpdateStatus;
}

int QUORFWKDevice::getFWVersionInfo(ImageFile* imageFile, std::string& FWVersion, std::string& FWImagePCIid)
{
    const unsigned char* image = imageFile ? imageFile->getBuffer() : nullptr;
    // A missing file or buffer becomes size 0, which findFlashHeader answers with -1.
    const long size = image ? imageFile->getSize() : 0;
    const long header = findFlashHeader(image, size);
    if (header < 0)
        return 0;

    // The environment block runs from the header's environment offset to the
    // end of the file; an offset past the end leaves it empty.
    const U32 environmentOffset = readLE32(image + header + FLASH_HDR_ENVIRONMENT);
    long blockSize = 0;
    const char* block = nullptr;
    // The offset counts from the header, not from the file start. With a header at 0x20 and a size
    // of 0x1000, offsets up to 0xFDF are accepted; larger ones leave the block null, and the tag
    // lookup then fails.
    if (environmentOffset < static_cast<U32>(size - header)) {
        const long start = header + static_cast<long>(environmentOffset);
        block = reinterpret_cast<const char*>(image + start);
        blockSize = size - start;
    }
    if (!getFWImageValue(FWVersion, "PACKAGE=", IMAGEVERSIONSIZE, blockSize, block))
        return 2;
    if (!getFWImageValue(FWImagePCIid, "Flashable=", PCI_ID_TEXT_SIZE, blockSize, block))
        return 2;
    return 0;
}

bool QUORFWKDevice::getFWImageValue(std::string& tagValue, std::string tag, int tagValueLength, long bufSize,
                                    const char* data)
{
    const long tagSize = static_cast<long>(tag.size());
    if (!data || tagSize == 0 || bufSize < tagSize || tagValueLength < 0)
        return false;
    const char* end = data + bufSize;
    const char* at = data;
    while (end - at >= tagSize) {
        // The search length covers only positions where the whole tag still fits: 20 bytes left
        // and an 8-byte tag give 13 positions. That keeps the memcmp below inside the buffer.
        const void* first = std::memchr(at, tag[0], static_cast<size_t>(end - at - tagSize + 1));
        if (!first)
            return false;
        at = static_cast<const char*>(first);
        if (std::memcmp(at, tag.data(), tag.size()) == 0) {
            const char* value = at + tagSize;
            const long available = end - value;
            // A tag at the very end of the data yields an empty value and still counts as found.
            const long length = available < tagValueLength ? available : tagValueLength;
            tagValue.assign(value, static_cast<size_t>(length));
            trim(tagValue);
            return true;
        }
        // Only the first letter matched, so the search resumes one byte further on.
        ++at;
    }
    return false;
}

bool QUORFWKDevice::depCheck()
{
    // getFWImageValue trims and may cut the text short, so the length is checked before the fixed
    // substr positions are used.
    if (m_ImagePCIid.size() < static_cast<size_t>(PCI_ID_TEXT_SIZE)) {
        m_DebugLog->Log("QUOR:depcheck: PCI IDs not defected in the image file");
        m_UpdateStatus = STATUS_INVALID_IMAGE;
        return false;
    }
    // Groups start at 0, 5, 10 and 15, as in 1000/0060/1028/1F0A: vendor, device, subvendor,
    // subdevice. The separators themselves are not checked.
    const U32 vendor = Hex2Dec(m_ImagePCIid.substr(0, 4));
    const U32 device = Hex2Dec(m_ImagePCIid.substr(5, 4));
    const U32 subVendor = Hex2Dec(m_ImagePCIid.substr(10, 4));
    const U32 subDevice = Hex2Dec(m_ImagePCIid.substr(15, 4));
    if (vendor != m_VendorPciId || device != m_DevicePciId || subVendor != m_SubVendorPciId ||
        subDevice != m_SubDevicePciId) {
        m_DebugLog->Log("QUOR:depCheck::PCI ids do not match FW file");
        m_UpdateStatus = STATUS_NOT_THIS_DEVICE;
        return false;
    }
    if (!m_FirmwareLevel.empty() && m_FirmwareLevel[0] == '5') {
        m_DebugLog->Log("QUOR:depcheck: checking version 5");
        m_DebugLog->Log("QUOR:depcheck: image count = " + std::to_string(m_ImageFileCount));
        // For a firmware level starting with 5, exactly one loaded image is accepted.
        if (m_ImageFileCount != 1) {
            m_UpdateStatus = STATUS_INVALID_IMAGE;
            return false;
        }
    }
    return true;
}

int QUORFWKDevice::updateDevice(ImageFiles* imageFiles)
{
    const std::vector<ImageFile*>* images = imageFiles ? imageFiles->getImageVector() : nullptr;
    const size_t count = images ? images->size() : 0;
    m_DebugLog->Log("QUORFWKDevice::updateDevice: Begin\n");
    m_DebugLog->Log("QUORFWKDevice::updateDevice: image count = " + std::to_string(count) + "\n");
    m_UpdateStatus = STATUS_SUCCESS;
    // Nothing to flash is no success.
    if (count == 0) {
        m_UpdateStatus = ImageFiles::IMAGE_NOT_FOUND;
        return m_UpdateStatus;
    }
    // The first failure ends the loop, so later images are not sent. A reboot request set by an
    // earlier image stays in force.
    for (size_t i = 0; i < count && m_UpdateStatus == 0; ++i) {
        ImageFile* image = (*images)[i];
        m_DebugLog->Log("QUORFWKDevice::update: ThisImage = " + image->getName());
        if (!image->getBuffer() || image->getSize() <= 0) {
            m_UpdateStatus = ImageFiles::IMAGE_NOT_FOUND;
            break;
        }
        const U32 result =
            m_storeLibTalker ? m_storeLibTalker->doProcessLibCommand(SL_FLASH_CTRL.type, SL_FLASH_CTRL.cmd, m_CtrlId,
                                                                     CONTROLLER_DEVICE_ID, image->getBuffer(),
                                                                     static_cast<U32>(image->getSize()),
                                                                     FLASH_TYPE_FIRMWARE)
                             : SL_ERR_LIB_NOT_LOADED;
        std::ostringstream line;
        line << "QUORFWKDevice::update: lFlashStatus = " << result;
        m_DebugLog->Log(line.str());
        if (result == SL_SUCCESS)
            m_RebootRequired = true;
        else if (result >= FLASH_BAD_IMAGE_FIRST && result <= FLASH_BAD_IMAGE_LAST)
            m_UpdateStatus = STATUS_INVALID_IMAGE;
        else
            m_UpdateStatus = STATUS_UNSPECIFIED;
    }
    return m_UpdateStatus;
}
