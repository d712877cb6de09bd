// The RAID controller family in the family list: the controllers of the
// RAID StoreLib library.
#ifndef KESTRUN_QUOR_FAMILY_H
#define KESTRUN_QUOR_FAMILY_H

#include "kestrun/Common/FamilyDescriptor.h"

constexpr int QUOR_FAMILY = -2;

namespace families {
extern const Descriptor quor;
}

#endif
