// The RAID controller image builder is shared with the demo package's image
// generator (sim/images), so tests and demo build images one way.
#ifndef KESTRUN_TESTS_RAID_IMAGE_BUILDER_H
#define KESTRUN_TESTS_RAID_IMAGE_BUILDER_H

#include "sim/images/RaidImageBuilder.h"

namespace testing_support {
using image_builders::RaidImageBuilder;
using image_builders::simDigestOf;
}  // namespace testing_support

#endif
