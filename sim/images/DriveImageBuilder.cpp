/*
 * Turns the values held by the setters into image bytes. build() lays fields at fixed offsets over
 * zeroed bytes, then appends the payload; it changes no member, so one builder can build
 * repeatedly.
 */
#include "sim/images/DriveImageBuilder.h"

#include <algorithm>
#include <cstring>

namespace image_builders {

DriveImageBuilder& DriveImageBuilder::payloadOfSize(size_t size)
{
    m_payload.resize(size);
    for (size_t i = 0; i < size; ++i)
        m_payload[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    return *this;
}

std::vector<uint8_t> DriveImageBuilder::build() const
{
    std::vector<uint8_t> image(payloadOffset(), 0);
    std::memcpy(image.data(), "QVFWH001", 8);
    image[8] = m_flags;
    // Text beyond four bytes is cut; a shorter one leaves zeros behind it.
    std::memcpy(&image[9], m_version.data(), std::min<size_t>(4, m_version.size()));
    std::memcpy(&image[13], m_minPrevious.data(), std::min<size_t>(4, m_minPrevious.size()));
    image[17] = m_processTime;
    // A negative m_declared means "count the entries". An override changes this byte alone, as the
    // table keeps its real size.
    image[63] = static_cast<uint8_t>(m_declared >= 0 ? m_declared : static_cast<int>(m_models.size()));
    for (size_t n = 0; n < m_models.size(); ++n) {
        uint8_t* entry = &image[64 + 48 * n];
        // Ids are blank-padded ("15315" gets three blanks), while names keep zero padding.
        std::memset(entry, ' ', 8);
        std::memcpy(entry, m_models[n].first.data(), std::min<size_t>(8, m_models[n].first.size()));
        std::memcpy(entry + 8, m_models[n].second.data(), std::min<size_t>(40, m_models[n].second.size()));
    }
    image.insert(image.end(), m_payload.begin(), m_payload.end());
    return image;
}

uint64_t fnv1a64(const uint8_t* bytes, size_t size)
{
    uint64_t hash = 1469598103934665603ULL;
    for (size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ULL;
    }
    return hash;
}

}  // namespace image_builders
