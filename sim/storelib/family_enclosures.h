// Enclosure String In page (page 4) fields beyond the external enclosures'
// module versions: the internal backplane's version groups and a page the
// device returns short.
#ifndef SIM_STORELIB_FAMILY_ENCLOSURES_H
#define SIM_STORELIB_FAMILY_ENCLOSURES_H

#include "sim/storelib/SimCore.h"

namespace sim {

// Writes the "backplane" and "driveBay" groups of the page description `p`
// into `page` (of `size` bytes) and cuts `returned`, the number of bytes the
// device sends, to "length" when it is given.
void shapeEnclosurePage(const json& p, uint8_t* page, size_t size, size_t& returned);

}  // namespace sim

#endif
