/*
 * Reads versions, NVDATA and product id out of the first generation's firmware and BIOS images,
 * and flashes the two in that order. getFWImageFiles loads them; populateFileVersion leaves count,
 * device id and checksum in the members that the base class's depCheck compares. updateDevice
 * looks the images up again and passes them as two steps to flashSteps, which calls
 * ResetController after a full success. The parsing helpers check offsets against the image size
 * before reading, since the offsets partly come from the image itself.
 */
#include "kestrun/SASCtrl/SASControllerFWKDevice.h"

#include "kestrun/Common/DebugLog.h"
#include "kestrun/Common/FWKStoreLibTalker.h"
#include "kestrun/Common/ImageFiles.h"
#include "kestrun/Common/ScsiBytes.h"
#include "kestrun/SASCtrl/SASDriverVersion.h"
#include "kestrun/SASCtrl/SASFlashResult.h"
#include "kestrun/Common/StoreLibRecords.h"
#include "kestrun/Common/StatusCodes.h"
#include "kestrun/SASCtrl/SASControllerFamily.h"

#include <cstring>
#include <sstream>

namespace {

const char* const CLASS_NAME = "SASControllerFWKDevice";
const char* const FIRMWARE_PATTERN = "SAS*.FW";
const char* const BIOS_PATTERN = "dllsasir.rom";
const U8 FLASH_TYPE_FIRMWARE = 0;
const U8 FLASH_TYPE_BIOS = 1;

// What updateDevice reports for a firmware image that went missing since
// populateFileVersion.
const int STATUS_FIRMWARE_GONE = STATUS_BIOS_NOT_OPENED;

// Firmware image (MPI_FW_HEADER at offset 0, extended image chain).
const long FW_SIGNATURE0 = 4;
// Holds the offset of the first extended header, counted from the start of the image; 0 means
// there is none.
const long FW_NEXT_IMAGE = 48;
const long FW_HEADER_SIZE = 136;
// The text takes bytes 74 to 84, so 85 bytes are enough for the version, while GetNvdataInfo wants
// the whole 136-byte header.
const long FW_VERSION_TEXT = 74;
const long FW_VERSION_TEXT_SIZE = 11;
// The three words lie at offsets 4, 8 and 12. They are compared after a little-endian read, so the
// first one is stored as the bytes 5A A5 EA 5A.
const U32 SIGNATURE0 = 0x5AEAA55A;
const U32 SIGNATURE1 = 0xA55AEAA5;
const U32 SIGNATURE2 = 0x5AA55AEA;
// MPI_EXT_IMAGE_HEADER.
const long EXT_HEADER_SIZE = 24;
// Like FW_NEXT_IMAGE, the value found here counts from the start of the image, not from the header
// that holds it.
const long EXT_NEXT_IMAGE = 12;
const U8 NVDATA_IMAGE = 3;
// CONFIG_DIR_HEADER right behind the extended header, CONFIG_PROD_ID behind it.
const long DIR_HEADER_SIZE = 36;
const long DIR_NVDATA_VERSION = 8;
const U32 DIR_SIGNATURE = 0x4E69636B;
// With the extended header right behind the firmware header, the NVDATA version needs an image of
// 136 + 24 + 36 = 196 bytes, and the product block needs 260.
const long PROD_ID_SIZE = 64;
const long PROD_VENDOR = 4;
const long PROD_VENDOR_SIZE = 8;
const long PROD_PRODUCT = 12;
const long PROD_PRODUCT_SIZE = 16;
const U32 PROD_SIGNATURE = 0x4672617A;

const char BIOS_TAG[] = "@(#)";
// Leaves out the terminating NUL of BIOS_TAG; comparing sizeof BIOS_TAG bytes would demand a NUL
// behind the tag in the image.
const long BIOS_TAG_SIZE = 4;
// Counted from the '@' of the tag, not from its end: a tag at 100 puts the version at 112.
const long BIOS_VERSION_FROM_TAG = 12;

// The productId texts must be lower case, because getImageFileDeviceID lowers the image's text
// before an exact comparison.
struct ProductRow {
    const char* productId;
    U32 subDeviceId;
};
const U32 PCI_ID_SAS_7_E = 0x1F04;
const U32 PCI_ID_SAS_7I_A = 0x1F05;
const U32 PCI_ID_SAS_7I_I = 0x1F06;
const U32 PCI_ID_SAS_7_IR_I = 0x1F08;
const U32 PCI_ID_SAS_7_IR_A = 0x1F09;
const U32 PCI_ID_SAS_8_IR_IM = 0x1F0F;
const U32 UNSUPPORTED_DEVICE = 0;
// "sas7ii" and "sas7i" share the id 0x1F06, so an image naming either one matches the same
// adapters.
const ProductRow PRODUCTS[] = {
    {"sas7e", PCI_ID_SAS_7_E},       {"sas7ia", PCI_ID_SAS_7I_A},     {"sas7ii", PCI_ID_SAS_7I_I},
    {"sas7i", PCI_ID_SAS_7I_I},      {"sas7iri", PCI_ID_SAS_7_IR_I},  {"sas7ira", PCI_ID_SAS_7_IR_A},
    {"sas8ira", 0x1F0E},             {"sas8iri", 0x1F10},             {"sas8irm", PCI_ID_SAS_8_IR_IM},
};

using scsi_bytes::readLE16;
using scsi_bytes::readLE32;

// Tells whether `length` bytes from `offset` lie within `size`. The subtraction comes after offset
// <= size is known, so nothing can overflow as offset + length could. Offset 74 with length 11
// passes at size 85 (11 <= 11) and fails at 84.
bool fits(long offset, long length, long size)
{
    return offset >= 0 && length >= 0 && offset <= size && length <= size - offset;
}

// The BIOS version text: from 12 bytes after the first "@(#)" up to the next
// blank. `found` tells whether a tag was there at all; the text is empty when
// a NUL or the end of the image comes before a blank.
std::string biosVersionIn(const U8* image, long size, bool& found)
{
    found = false;
    for (long at = 0; at + BIOS_TAG_SIZE <= size; ++at) {
        // Jumps straight to the next '@', and the loop ends when none is left. After a false hit
        // the search resumes one byte later, so "@@(#)" is found at its second '@'.
        const void* next = std::memchr(image + at, '@', static_cast<size_t>(size - at));
        if (!next)
            break;
        at = static_cast<const U8*>(next) - image;
        if (at + BIOS_TAG_SIZE > size)
            break;
        if (std::memcmp(image + at, BIOS_TAG, BIOS_TAG_SIZE) != 0)
            continue;
        // Set before the text is looked for, so a tag without a readable version still counts as
        // found and populateFileVersion does not report it missing.
        found = true;
        // With the tag at 0 and "7.1 " at 12, the blank is met at 15 and the text is 15 - 0 - 12 =
        // 3 characters long. If the start already lies beyond the image, the loop does not run.
        for (long end = at + BIOS_VERSION_FROM_TAG; end < size; ++end) {
            if (image[end] == ' ')
                return std::string(reinterpret_cast<const char*>(image + at + BIOS_VERSION_FROM_TAG),
                                   static_cast<size_t>(end - at - BIOS_VERSION_FROM_TAG));
            if (image[end] == 0)
                break;
        }
        // The first tag decides; later tags are not tried when its text is unusable.
        return std::string();
    }
    return std::string();
}

}  // namespace

// Serves both constructors and lives as long as the program, as the reference kept by the base
// class requires. The count of 2 stands for firmware and BIOS; the final false means a failed
// driver read is only logged.
const SASAdapterFWKDevice::Generation FIRST_GENERATION = {
    SAS_FAMILY,
    CLASS_NAME,
    "SASFWKDevice created\n",
    "SASControllerFWKDevice::DoesDeviceMatchImage: m_SubDevicePciID:",
    2,
    "SASControllerFWKDevice::depCheck: More or less than 2 image files",
    "SASControllerFWKDevice::depCheck: CheckSum error",
    "SASControllerFWKDevice::updateDevice: m_UpdateStatus=",
    false,
};

SASControllerFWKDevice::SASControllerFWKDevice(int ctrlId, int index, FWKStoreLibTalker* talker)
    : SASAdapterFWKDevice(ctrlId, index, talker, FIRST_GENERATION)
{
}

SASControllerFWKDevice::SASControllerFWKDevice() : SASAdapterFWKDevice(FIRST_GENERATION) {}

SASControllerFWKDevice::~SASControllerFWKDevice() = default;

int SASControllerFWKDevice::getFWImageFiles(ImageFiles* imageFiles)
{
    if (!imageFiles)
        return ImageFiles::IMAGE_NOT_FOUND;
    int rc = imageFiles->loadImageFile(FIRMWARE_PATTERN);
    // The BIOS is tried only after the firmware loaded, so rc is the result of the first load that
    // failed.
    if (rc == 0)
        rc = imageFiles->loadImageFile(BIOS_PATTERN);
    return rc;
}

std::string SASControllerFWKDevice::textField(const U8* bytes, long length)
{
    // A field may be filled to its end without a NUL; then all `length` bytes are taken. The
    // caller must have checked that they lie inside the image.
    const void* nul = std::memchr(bytes, '\0', static_cast<size_t>(length));
    const long used = nul ? static_cast<const U8*>(nul) - bytes : length;
    std::string text(reinterpret_cast<const char*>(bytes), static_cast<size_t>(used));
    trim(text);
    return text;
}

int SASControllerFWKDevice::populateFileVersion(ImageFiles* imageFiles)
{
    m_DebugLog->Log("SASControllerFWKDevice: Enter populateFileVersion\n");
    // Stored before the images are examined, so the count is current even when one of the checks
    // below returns early.
    m_ImageFileCount = imageFiles ? imageFiles->getCount() : 0;

    // A null imageFiles yields a null bios and leaves through the next check, which is why the
    // later getImage call needs no test of its own.
    ImageFile* bios = imageFiles ? imageFiles->getImage(BIOS_PATTERN) : nullptr;
    if (!bios) {
        m_DebugLog->Log("BIOSImageFile not found.\n");
        m_UpdateStatus = STATUS_BIOS_NOT_FOUND;
        return m_UpdateStatus;
    }
    if (!bios->getBuffer()) {
        m_DebugLog->Log("BIOSImageFilesObject is NULL!\n");
        m_UpdateStatus = STATUS_BIOS_NOT_OPENED;
        return m_UpdateStatus;
    }
    ImageFile* firmware = imageFiles->getImage(FIRMWARE_PATTERN);
    if (!firmware) {
        m_DebugLog->Log("FWImageFile not found.\n");
        m_UpdateStatus = ImageFiles::IMAGE_NOT_FOUND;
        return m_UpdateStatus;
    }
    if (!firmware->getBuffer()) {
        m_DebugLog->Log("FWImageFilesObject is NULL!\n");
        m_UpdateStatus = ImageFiles::IMAGE_NOT_FOUND;
        return m_UpdateStatus;
    }
    const U8* fw = firmware->getBuffer();
    const long fwSize = firmware->getSize();
    // Too short to carry the version text: no firmware image of this family.
    if (!fits(FW_VERSION_TEXT, FW_VERSION_TEXT_SIZE, fwSize)) {
        m_DebugLog->Log("SASControllerFWKDevice::populateFileVersion: firmware image too short\n");
        m_UpdateStatus = STATUS_INVALID_IMAGE;
        return m_UpdateStatus;
    }
    m_ImageVersion = textField(fw + FW_VERSION_TEXT, FW_VERSION_TEXT_SIZE) + ".";

    bool tagFound = false;
    const std::string biosVersion = biosVersionIn(bios->getBuffer(), bios->getSize(), tagFound);
    // Does not end the reading: NVDATA, device id and checksum are still filled in, and the status
    // is returned at the end.
    if (!tagFound)
        m_UpdateStatus = STATUS_BIOS_VERSION_NOT_FOUND;
    m_ImageVersion += biosVersion;

    // Must run before getImageFileDeviceID, which looks up the m_ImageFileProdID filled in here.
    m_ImageFileNvDataVersion = GetNvdataInfo(fw, fwSize, m_ImageFileVendID, m_ImageFileProdID);
    std::ostringstream line;
    line << "SASControllerFWKDevice::populateFileVersion: NvdataVersion=" << m_ImageFileNvDataVersion
         << " VendorID=" << m_ImageFileVendID << " ProductID=" << m_ImageFileProdID << "\n";
    m_DebugLog->Log(line.str());

    m_ImageFileDeviceID = getImageFileDeviceID();
    m_CheckSum = setCheckSum(firmware->getBuffer(), static_cast<U32>(fwSize));
    return m_UpdateStatus;
}

// Checks the firmware header, then follows the chain of extended headers to the first NVDATA
// image. The two texts are written only when the product block is complete and signed; on other
// paths they keep what they held.
U16 SASControllerFWKDevice::GetNvdataInfo(const U8* image, long size, std::string& vendorID,
                                         std::string& productID)
{
    if (!image || !fits(0, FW_HEADER_SIZE, size))
        return 0;
    if (readLE32(image + FW_SIGNATURE0) != SIGNATURE0 || readLE32(image + FW_SIGNATURE0 + 4) != SIGNATURE1 ||
        readLE32(image + FW_SIGNATURE0 + 8) != SIGNATURE2)
        return 0;
    // Each header must lie past the one before it, so the walk always ends.
    long current = 0;
    // Lowest offset allowed for the next header. The first may start at 136; after one at 136, the
    // next must be at 160 or later, so a link back to 136 ends the walk with 0.
    long passed = FW_HEADER_SIZE;
    U32 next = readLE32(image + FW_NEXT_IMAGE);
    while (next != 0) {
        // Where long has 32 bits, an offset of 0x80000000 or more turns negative in the cast, and
        // fits refuses it.
        if (next < static_cast<U32>(passed) || !fits(static_cast<long>(next), EXT_HEADER_SIZE, size))
            return 0;
        current = static_cast<long>(next);
        const U8* ext = image + current;
        if (ext[0] == NVDATA_IMAGE) {
            const long dir = current + EXT_HEADER_SIZE;
            if (!fits(dir, DIR_HEADER_SIZE, size) || readLE32(image + dir) != DIR_SIGNATURE)
                return 0;
            const U16 version = readLE16(image + dir + DIR_NVDATA_VERSION);
            const long prod = dir + DIR_HEADER_SIZE;
            // The version does not depend on the product block, so it is returned even when that
            // block is cut off or carries another signature.
            if (!fits(prod, PROD_ID_SIZE, size) || readLE32(image + prod) != PROD_SIGNATURE)
                return version;
            vendorID = textField(image + prod + PROD_VENDOR, PROD_VENDOR_SIZE);
            productID = textField(image + prod + PROD_PRODUCT, PROD_PRODUCT_SIZE);
            return version;
        }
        passed = current + EXT_HEADER_SIZE;
        next = readLE32(ext + EXT_NEXT_IMAGE);
    }
    return 0;
}

U32 SASControllerFWKDevice::getImageFileDeviceID()
{
    const std::string lower = toLowerCase(m_ImageFileProdID);
    U32 id = UNSUPPORTED_DEVICE;
    // A product id of "SAS7iRi" becomes "sas7iri" and yields 0x1F08, logged as 7944. Without a
    // match the id stays 0, which DoesDeviceMatchImage refuses for an adapter whose own id is not
    // 0.
    for (const ProductRow& row : PRODUCTS) {
        if (lower == row.productId) {
            id = row.subDeviceId;
            break;
        }
    }
    std::ostringstream line;
    line << "SASControllerFWKDevice::getImageFileDeviceID: ProductID=" << m_ImageFileProdID
         << " lower=" << lower << " DeviceID=" << id << "\n";
    m_DebugLog->Log(line.str());
    return id;
}

int SASControllerFWKDevice::updateDevice(ImageFiles* imageFiles)
{
    static const sasflash::StepTexts FIRMWARE_STEP = {"Error on  FW ProcessLibCommand.\n",
                                                      "unknown Error on FW ProcessLibCommand.\n"};
    static const sasflash::StepTexts BIOS_STEP = {"Error on BIOS ProcessLibCommand.\n",
                                                  "Other Error on BIOS ProcessLibCommand.\n"};
    m_DebugLog->Log("SASControllerFWKDevice::updateDevice: Begin.\n");

    ImageFile* firmware = imageFiles ? imageFiles->getImage(FIRMWARE_PATTERN) : nullptr;
    if (!firmware || !firmware->getBuffer()) {
        m_DebugLog->Log(firmware ? "FWImageFiles.Buffer is NULL!\n" : "FWImageFile not found.\n");
        m_UpdateStatus = STATUS_FIRMWARE_GONE;
        return m_UpdateStatus;
    }
    // Both images are checked before anything is sent, so a missing BIOS cannot leave the adapter
    // with only its firmware renewed.
    ImageFile* bios = imageFiles->getImage(BIOS_PATTERN);
    if (!bios || !bios->getBuffer()) {
        m_DebugLog->Log(bios ? "BIOSImageFiles.Buffer is NULL!\n" : "BIOSImageFile not found.\n");
        m_UpdateStatus = ImageFiles::IMAGE_NOT_FOUND;
        return m_UpdateStatus;
    }

    // The order matters: flashSteps sends the BIOS only after the firmware took. Only the BIOS
    // step asks for a reboot, and neither step stores the library's code in m_storelibError. The
    // steps hold plain pointers, so imageFiles must keep the images until flashSteps returns.
    const FlashStep steps[] = {
        {firmware, FLASH_TYPE_FIRMWARE, "FW", FIRMWARE_STEP, false, false, nullptr,
         "SASControllerFWKDevice::updateDevice: Ready for BIOS\n"},
        {bios, FLASH_TYPE_BIOS, "BIOS", BIOS_STEP, true, false, nullptr, nullptr},
    };
    return flashSteps(steps, sizeof steps / sizeof steps[0]);
}

mpt::PortPtr SASControllerFWKDevice::findPort()
{
    platform::Platform* host = hostOf(m_storeLibTalker);
    if (!host)
        return mpt::PortPtr();
    // The adapter is identified by its PCI bus, device and function, not by the library's
    // controller id.
    return mpt::findFirstGenerationPort(*host, mpt::PciLocation{m_Bus, m_Device, m_Function}, m_DebugLog);
}

bool SASControllerFWKDevice::ResetController()
{
    // The port is looked up at the time of the reset rather than kept in the device.
    return mpt::hardResetFirstGeneration(findPort(), "SASControllerFWKDevice::ResetController: ", m_DebugLog);
}
