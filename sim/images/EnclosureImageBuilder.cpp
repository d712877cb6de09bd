/*
 * Builds enclosure images in memory: a 28-byte big-endian header followed by the payload, or a
 * plain pattern with a version inside it. Length and checksum are worked out in build(), so they
 * follow the payload unless a setter has fixed them.
 */
#include "sim/images/EnclosureImageBuilder.h"

namespace image_builders {
namespace {

void putBE32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

void putVersion(std::vector<uint8_t>& bytes, size_t at, const std::string& version)
{
    // Pads with blanks, so "A05" is stored as "A05 ", and stops at the end of the buffer.
    for (size_t i = 0; i < 4 && at + i < bytes.size(); ++i)
        bytes[at + i] = i < version.size() ? static_cast<uint8_t>(version[i]) : ' ';
}

}  // namespace

EnclosureImageBuilder& EnclosureImageBuilder::payloadOfSize(size_t size)
{
    m_payload.resize(size);
    for (size_t i = 0; i < size; ++i)
        m_payload[i] = static_cast<uint8_t>(i * 7 + 3);
    return *this;
}

std::vector<uint8_t> EnclosureImageBuilder::build() const
{
    std::vector<uint8_t> image(28, 0);
    const char vendor[] = "QORVA   ";
    for (size_t i = 0; i < 8; ++i)
        image[i] = static_cast<uint8_t>(vendor[i]);
    putVersion(image, 12, m_version);
    // A separate flag marks an override, so that 0 can be declared too.
    putBE32(image, 16, m_lengthSet ? m_length : static_cast<uint32_t>(m_payload.size()));
    putBE32(image, 20, m_checksumSet ? m_checksum : crc32Bzip2(m_payload.data(), m_payload.size()));
    putBE32(image, 24, m_startSector);
    image.insert(image.end(), m_payload.begin(), m_payload.end());
    return image;
}

uint32_t crc32Bzip2(const uint8_t* bytes, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        // Bytes enter at the top because this CRC shifts left, most significant bit first.
        crc ^= static_cast<uint32_t>(bytes[i]) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return ~crc;
}

std::vector<uint8_t> tavikImage(size_t size, const std::string& version)
{
    std::vector<uint8_t> image(size);
    for (size_t i = 0; i < size; ++i)
        image[i] = static_cast<uint8_t>(i * 13 + 1);
    // Written after the pattern, which would otherwise overwrite it.
    putVersion(image, 16, version);
    return image;
}

}  // namespace image_builders
