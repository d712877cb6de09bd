// The internal backplane family in the family list.
#ifndef KESTRUN_KVSASBP_FAMILY_H
#define KESTRUN_KVSASBP_FAMILY_H

#include "kestrun/Common/FamilyDescriptor.h"

constexpr int BP_FAMILY = -3;

// The backplane's enclosure type.
constexpr int ENCL_BACKPLANE = 81;

namespace families {
extern const Descriptor kvsasbp;
}

#endif
