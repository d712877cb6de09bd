// The first-generation SAS adapter family in the family list: the
// controllers of the first SAS StoreLib library.
#ifndef KESTRUN_SAS_CONTROLLER_FAMILY_H
#define KESTRUN_SAS_CONTROLLER_FAMILY_H

#include "kestrun/Common/FamilyDescriptor.h"

constexpr int SAS_FAMILY = -1;

namespace families {
extern const Descriptor sasController;
}

#endif
