/*
 * Decides whether a drive needs the firmware in an image and finds where the payload of that image
 * begins. readImageHeader fills in the image version, the settings and the model list; isOutOfDate
 * then weighs that version against the installed one, and locatePayload follows the strip flag
 * taken from the header. The header therefore has to be read before the other two answer for that
 * image.
 */
#include "kestrun/Common/FWKHardDriveDevice.h"

#include "kestrun/Common/DebugLog.h"

#include <cstring>

FWKHardDriveDevice::FWKHardDriveDevice(U32 ctrlId, U16 deviceId, FWKStoreLibTalker* talker)
    : FWKDevice(ctrlId, deviceId, talker), m_StripHeader(false), m_OnlineDownloadEnable(false), m_D_Method(1)
{
}

FWKHardDriveDevice::FWKHardDriveDevice() : m_StripHeader(false), m_OnlineDownloadEnable(false), m_D_Method(1) {}

FWKHardDriveDevice::~FWKHardDriveDevice() = default;

bool FWKHardDriveDevice::isOutOfDate()
{
    m_DebugLog->Log("FWKHardDriveDevice::isOutOfDate: image version " + m_ImageVersion + ", drive version " +
                    m_FirmwareVersion + "\n");
    // Lowering both sides keeps letter case from deciding: "A12B" against "a11c" is newer at the
    // third character, while equal strings give false.
    std::string image = toLowerCase(m_ImageVersion);
    std::string installed = toLowerCase(m_FirmwareVersion);
    m_DebugLog->Log("FWKHardDriveDevice::isOutOfDate: lower case " + image + ", " + installed + "\n");
    bool outOfDate = image.compare(installed) > 0;
    m_DebugLog->Log(outOfDate ? "It is out of date\n" : "It is NOT out of date\n");
    return outOfDate;
}

bool FWKHardDriveDevice::hasBlankDeviceID()
{
    for (size_t i = 0; i < 8 && i < m_IDriveID.size(); ++i) {
        if (m_IDriveID[i] != ' ')
            return false;
    }
    return true;
}

int FWKHardDriveDevice::readImageHeader(const U8* image, size_t size)
{
    if (image == nullptr || size < IMAGE_MIN_SIZE)
        return 2;
    U8 flags = image[8];
    if (flags & 0x08)
        m_StripHeader = true;
    if (flags & 0x01)
        m_OnlineDownloadEnable = true;
    // Bit 0x02 wins over 0x04: flags 0x06 give 2, 0x04 alone gives 99, and neither gives 1.
    m_D_Method = (flags & 0x02) ? 2 : (flags & 0x04) ? 99 : 1;
    m_ImageVersion.assign(reinterpret_cast<const char*>(image + 9), 4);
    trim(m_ImageVersion);
    m_minPrevVersion.assign(reinterpret_cast<const char*>(image + 13), 4);
    trim(m_minPrevVersion);
    m_ProcessTime = image[17];

    size_t count = image[63];
    // The new list is in place before the table is checked, so a table that does not fit leaves an
    // empty list, not the models of an earlier image.
    m_ImageDeviceTypeVector.reset(new std::vector<ImageDevice>());
    // Two models end the table at 64 + 48 * 2 = 160, so the image must hold at least 161 bytes.
    // This check bounds every read in the loop below.
    if (IMAGE_MODEL_TABLE + IMAGE_MODEL_ENTRY * count >= size)
        return 2;
    for (size_t n = 0; n < count; ++n) {
        const char* entry = reinterpret_cast<const char*>(image + IMAGE_MODEL_TABLE + IMAGE_MODEL_ENTRY * n);
        std::string id;
        // Blanks and NULs are dropped wherever they stand, so "AB 12" becomes "AB12".
        for (size_t i = 0; i < 8; ++i) {
            if (entry[i] != '\0' && entry[i] != ' ')
                id += entry[i];
        }
        // A name may fill all 40 bytes without a terminator, so the search stops at the end of the
        // field.
        const void* nul = std::memchr(entry + 8, '\0', 40);
        size_t nameLength = nul ? static_cast<size_t>(static_cast<const char*>(nul) - (entry + 8)) : 40;
        m_ImageDeviceTypeVector->push_back(ImageDevice(id, std::string(entry + 8, nameLength)));
    }
    return 0;
}

int FWKHardDriveDevice::locatePayload(const U8* image, size_t size, size_t& offset) const
{
    offset = 0;
    if (!m_StripHeader)
        return 0;
    if (image == nullptr || size < IMAGE_MIN_SIZE)
        return 2;
    size_t start = IMAGE_MODEL_TABLE + IMAGE_MODEL_ENTRY * image[63];
    if (size < start)
        return 2;
    // Three models put the payload at 64 + 48 * 3 = 208.
    offset = start;
    return 0;
}
