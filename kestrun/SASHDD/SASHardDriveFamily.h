// The SAS and SATA drive family in the family list: the SAS and SATA disks
// behind any controller.
#ifndef KESTRUN_SAS_HARD_DRIVE_FAMILY_H
#define KESTRUN_SAS_HARD_DRIVE_FAMILY_H

#include "kestrun/Common/FamilyDescriptor.h"

constexpr int SASHDD_FAMILY = -5;

namespace families {
extern const Descriptor sasHardDrive;
}

#endif
