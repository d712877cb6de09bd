// RAID controller images for the demo server's controller 0 of the RAID
// library ("RQ7 RAID Integrated", PCI ids 1000:0060:1028:1F0C, package
// version 6.2.0-0013): one image one step newer.
#include "sim/images/DemoImageFamily.h"
#include "sim/images/RaidImageBuilder.h"

namespace {

std::vector<demo_images::Image> raidImages()
{
    return {{"FWRQ7.rom", image_builders::RaidImageBuilder().version("6.2.0-0014").pciIds("1000:0060:1028:1F0C").build()}};
}

const demo_images::RegisterFamily raid("raid", raidImages);

}  // namespace
