// The second-generation SAS adapter family in the family list: the
// controllers of the second SAS StoreLib library.
#ifndef KESTRUN_SAS2_CONTROLLER_FAMILY_H
#define KESTRUN_SAS2_CONTROLLER_FAMILY_H

#include "kestrun/Common/FamilyDescriptor.h"

constexpr int SAS2_FAMILY = -8;

namespace families {
extern const Descriptor sas2Controller;
}

#endif
