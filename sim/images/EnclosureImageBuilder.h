// Builds enclosure images: the 28-byte header (vendor, version,
// payload length, CRC-32/BZIP2 of the payload, first sector) and the payload,
// valid by default, with each checked field settable to a bad value; and the
// second external family's headerless images.
#ifndef SIM_IMAGES_ENCLOSURE_IMAGE_BUILDER_H
#define SIM_IMAGES_ENCLOSURE_IMAGE_BUILDER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace image_builders {

class EnclosureImageBuilder {
public:
    EnclosureImageBuilder& version(const std::string& value) { m_version = value; return *this; }
    EnclosureImageBuilder& startSector(uint32_t value) { m_startSector = value; return *this; }
    // A payload of `size` bytes of a recognisable pattern.
    EnclosureImageBuilder& payloadOfSize(size_t size);
    // Header fields that should differ from what the payload gives.
    EnclosureImageBuilder& declaredLength(uint32_t value) { m_length = value; m_lengthSet = true; return *this; }
    EnclosureImageBuilder& checksum(uint32_t value) { m_checksum = value; m_checksumSet = true; return *this; }

    std::vector<uint8_t> build() const;
    const std::vector<uint8_t>& payload() const { return m_payload; }

private:
    std::string m_version = "1.05";
    uint32_t m_startSector = 0x10;
    std::vector<uint8_t> m_payload = std::vector<uint8_t>(130, 0x3C);
    uint32_t m_length = 0, m_checksum = 0;
    bool m_lengthSet = false, m_checksumSet = false;
};

// CRC-32/BZIP2, bit by bit (independent of the product's table).
uint32_t crc32Bzip2(const uint8_t* bytes, size_t size);

// A second-family image: `size` pattern bytes with the version at 16..19.
std::vector<uint8_t> tavikImage(size_t size, const std::string& version);

}  // namespace image_builders

#endif
