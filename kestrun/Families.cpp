// The list of the families kestrun serves: the one place that names them.
#include "kestrun/Common/FamilyList.h"

#include "kestrun/KVSASBP/KVSASBPFamily.h"
#include "kestrun/Mirelta/MireltaFamily.h"
#include "kestrun/QUOR/QUORFamily.h"
#include "kestrun/SASCtrl/SAS2ControllerFamily.h"
#include "kestrun/SASCtrl/SASControllerFamily.h"
#include "kestrun/SASExpander/SASExpanderFamily.h"
#include "kestrun/SASHDD/SASHardDriveFamily.h"
#include "kestrun/Tavik/TavikFamily.h"

namespace families {
namespace {

const Descriptor* const kFamilies[] = {
    &sasExpander, &sas2Controller, &tavik, &sasHardDrive, &mirelta, &kvsasbp, &quor, &sasController,
};

}  // namespace

Span<const Descriptor*> all() { return spanOf(kFamilies); }

}  // namespace families
