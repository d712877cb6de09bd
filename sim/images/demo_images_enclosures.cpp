// Enclosure images for the demo server's RAID controller: the internal
// backplane (backplane 1.05, drive bay 2.10; both modules report 2.11 once
// they took it), the first external family's enclosure (ZT4666, A04) and the
// second's (ZT4866, A02), each one version newer.
#include "sim/images/DemoImageFamily.h"
#include "sim/images/EnclosureImageBuilder.h"

namespace {

std::vector<demo_images::Image> backplaneImages()
{
    return {{"bpflsh.bin", image_builders::EnclosureImageBuilder().version("2.11").build()}};
}

std::vector<demo_images::Image> mireltaImages()
{
    return {{"ZT4666_A05.bin", image_builders::EnclosureImageBuilder().version("A05").payloadOfSize(600).build()}};
}

std::vector<demo_images::Image> tavikImages() { return {{"ZT4866_A03.bin", image_builders::tavikImage(40000, "A03")}}; }

const demo_images::RegisterFamily backplane("backplane", backplaneImages);
const demo_images::RegisterFamily mirelta("enclosure-zt4666", mireltaImages);
const demo_images::RegisterFamily tavik("enclosure-zt4866", tavikImages);

}  // namespace
