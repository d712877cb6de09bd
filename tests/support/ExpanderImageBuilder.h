// The expander image builder (shared with the demo package's image
// generator, sim/images) and a reader of the stand-ins' expander journal
// (sim/README.md) of what the expander received.
#ifndef KESTRUN_TESTS_EXPANDER_IMAGE_BUILDER_H
#define KESTRUN_TESTS_EXPANDER_IMAGE_BUILDER_H

#include "sim/images/ExpanderImageBuilder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

using image_builders::ExpanderImageBuilder;

// One "xwb" line of the expander journal; `digest` and `image` are FNV-1a 64
// sums (fnv1a64 of DriveImageBuilder.h).
struct ExpanderTransfer {
    unsigned ctrl = 0, dev = 0, mode = 0, buffer = 0, scsi = 0;
    unsigned long offset = 0, length = 0;
    uint64_t digest = 0, image = 0;
};

// The expander journal in `dir`, in order; empty when nothing reached an expander.
std::vector<ExpanderTransfer> readExpanderJournal(const std::string& dir);

}  // namespace testing_support

#endif
