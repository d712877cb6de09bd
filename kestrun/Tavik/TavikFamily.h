// The second external enclosure family in the family list.
#ifndef KESTRUN_TAVIK_FAMILY_H
#define KESTRUN_TAVIK_FAMILY_H

#include "kestrun/Common/FamilyDescriptor.h"

constexpr int TAVIK_FAMILY = -7;

// Enclosure types of the family's models.
constexpr int ENCL_ZT4866 = 84;
constexpr int ENCL_ZT4886 = 85;
constexpr int ENCL_ZT4826 = 86;

namespace families {
extern const Descriptor tavik;
}

#endif
