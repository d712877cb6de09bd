// Builds drive images (".fwh": 64-byte header, model table, payload) for
// the tests and the demo package: valid by default, with each checked field
// settable to a bad value.
#ifndef SIM_IMAGES_DRIVE_IMAGE_BUILDER_H
#define SIM_IMAGES_DRIVE_IMAGE_BUILDER_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace image_builders {

class DriveImageBuilder {
public:
    static const uint8_t ONLINE_DOWNLOAD = 0x01, METHOD_2 = 0x02, METHOD_99 = 0x04, STRIP_HEADER = 0x08;

    DriveImageBuilder& flags(uint8_t value) { m_flags = value; return *this; }
    DriveImageBuilder& version(const std::string& value) { m_version = value; return *this; }
    DriveImageBuilder& minPrevious(const std::string& value) { m_minPrevious = value; return *this; }
    DriveImageBuilder& processTime(uint8_t seconds) { m_processTime = seconds; return *this; }
    DriveImageBuilder& model(const std::string& id, const std::string& name)
    {
        m_models.emplace_back(id, name);
        return *this;
    }
    // The model count byte, when it should differ from the entries written.
    DriveImageBuilder& declaredModels(int count) { m_declared = count; return *this; }
    DriveImageBuilder& payload(std::vector<uint8_t> bytes) { m_payload = std::move(bytes); return *this; }
    // A payload of `size` bytes of a recognisable pattern.
    DriveImageBuilder& payloadOfSize(size_t size);

    std::vector<uint8_t> build() const;
    // Where the payload starts in build(): after the header and model table.
    size_t payloadOffset() const { return 64 + 48 * m_models.size(); }
    const std::vector<uint8_t>& payloadBytes() const { return m_payload; }

private:
    uint8_t m_flags = ONLINE_DOWNLOAD | STRIP_HEADER;
    std::string m_version = "GA0B";
    std::string m_minPrevious;
    uint8_t m_processTime = 0;
    std::vector<std::pair<std::string, std::string>> m_models;
    int m_declared = -1;
    std::vector<uint8_t> m_payload = std::vector<uint8_t>(1000, 0x5A);
};

// FNV-1a 64 of the bytes, as the stand-ins' drive journal gives it.
uint64_t fnv1a64(const uint8_t* bytes, size_t size);

}  // namespace image_builders

#endif
