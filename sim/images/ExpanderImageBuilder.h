// Builds the two raw images of one expander kind (firmware, manufacturing
// pages) under the names the family looks for.
#ifndef SIM_IMAGES_EXPANDER_IMAGE_BUILDER_H
#define SIM_IMAGES_EXPANDER_IMAGE_BUILDER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace image_builders {

class ExpanderImageBuilder {
public:
    typedef std::vector<std::pair<std::string, std::vector<uint8_t>>> Files;

    // `kind` as SASExpanderFWKDevice numbers them (0 to 3); `tag` fills the
    // wildcard of the 6 Gb/s names ("u746_<tag>.fw").
    explicit ExpanderImageBuilder(int kind, const std::string& tag = "a01");

    // Sizes of the images, filled with patterns that differ between the two.
    ExpanderImageBuilder& firmwareSize(size_t size);
    ExpanderImageBuilder& manufacturingSize(size_t size);

    std::string firmwareName() const;
    std::string manufacturingName() const;
    const std::vector<uint8_t>& firmware() const { return m_firmware; }
    const std::vector<uint8_t>& manufacturing() const { return m_manufacturing; }
    Files files() const { return {{firmwareName(), m_firmware}, {manufacturingName(), m_manufacturing}}; }

private:
    int m_kind;
    std::string m_tag;
    std::vector<uint8_t> m_firmware;
    std::vector<uint8_t> m_manufacturing;
};

}  // namespace image_builders

#endif
