// The first external enclosure family in the family list.
#ifndef KESTRUN_MIRELTA_FAMILY_H
#define KESTRUN_MIRELTA_FAMILY_H

#include "kestrun/Common/FamilyDescriptor.h"

constexpr int MIRELTA_FAMILY = -4;

// Enclosure types of the family's models.
constexpr int ENCL_ZT4666 = 80;  // also "SH96x"
constexpr int ENCL_ZT4466 = 82;  // known, but served by no family
constexpr int ENCL_ZT4486 = 83;  // also "ZT4686"

namespace families {
extern const Descriptor mirelta;
}

#endif
