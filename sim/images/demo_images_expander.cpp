// Expander images for the demo server's 6 Gb/s expander (product "SAS2 BP
// U746", revision 1.02, behind the second-generation adapter library): the
// firmware and manufacturing images under the names that kind looks for.
#include "sim/images/DemoImageFamily.h"
#include "sim/images/ExpanderImageBuilder.h"

namespace {

const int U746_KIND = 3;

std::vector<demo_images::Image> expanderImages()
{
    std::vector<demo_images::Image> images;
    for (const auto& file : image_builders::ExpanderImageBuilder(U746_KIND, "a03").files())
        images.push_back({file.first, file.second});
    return images;
}

const demo_images::RegisterFamily expander("expander", expanderImages);

}  // namespace
