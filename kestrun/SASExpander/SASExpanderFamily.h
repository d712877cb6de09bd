// The backplane SAS expander family in the family list: the physical
// devices the libraries report with the expanders' SCSI device types.
#ifndef KESTRUN_SAS_EXPANDER_FAMILY_H
#define KESTRUN_SAS_EXPANDER_FAMILY_H

#include "kestrun/Common/FamilyDescriptor.h"

constexpr int SASEXPANDER_FAMILY = -9;

namespace families {
extern const Descriptor sasExpander;
}

#endif
