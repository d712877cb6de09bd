// The one place that knows every family class.
#include "kestrun/Common/Families.h"

#include "kestrun/Common/DeviceEnumerator.h"

#include "kestrun/KVSASBP/KVSASBPFWKDevice.h"
#include "kestrun/Mirelta/MireltaFWKDevice.h"
#include "kestrun/QUOR/QUORFWKDevice.h"
#include "kestrun/SASCtrl/SAS2ControllerFWKDevice.h"
#include "kestrun/SASCtrl/SASControllerFWKDevice.h"
#include "kestrun/SASExpander/SASExpanderFWKDevice.h"
#include "kestrun/SASHDD/SASHardDriveFWKDevice.h"
#include "kestrun/Tavik/TavikFWKDevice.h"

namespace families {
namespace {

// Order matters: the first pattern some listed name matches wins, so
// "sasxfwz.fw" is an expander image although it also fits "SAS*.FW", and
// "ZT48*.bin" has to come before "ZT4*.bin".
const ImagePattern kImagePatterns[] = {
    {"u746_*.fw", SASEXPANDER_FAMILY},
    {"w546_*.fw", SASEXPANDER_FAMILY},
    {"u346_*.fw", SASEXPANDER_FAMILY},
    {"sasxfwz.fw", SASEXPANDER_FAMILY},
    {"FW*.rom", QUOR_FAMILY},
    {"SAS*.FW", SAS_FAMILY},
    {"bpflsh.bin", BP_FAMILY},
    {"ZT48*.bin", TAVIK_FAMILY},
    {"ZT4*.bin", MIRELTA_FAMILY},
    {"*.fwh", SASHDD_FAMILY},
    {"J866*.FW", SAS2_FAMILY},
    {"6GBPSAS.FW", SAS2_FAMILY},
};

struct Family {
    int code;
    const char* logName;
    FWKDevice* (*newTemplate)(FWKStoreLibTalker* talker);
};

template <class Device>
FWKDevice* plainTemplate(FWKStoreLibTalker*)
{
    return new Device();
}

// The drive family's template object stops and restores patrol read
// through the libraries, so it gets the talker.
FWKDevice* driveTemplate(FWKStoreLibTalker* talker) { return new SASHardDriveFWKDevice(talker); }

const Family kFamilies[] = {
    {SASEXPANDER_FAMILY, "SAS Expander_FAMILY", plainTemplate<SASExpanderFWKDevice>},
    {SAS2_FAMILY, "SAS2_FAMILY", plainTemplate<SAS2ControllerFWKDevice>},
    {TAVIK_FAMILY, "TAVIK_FAMILY", plainTemplate<TavikFWKDevice>},
    {SASHDD_FAMILY, "SASHDD_FAMILY", driveTemplate},
    {MIRELTA_FAMILY, "MIRELTA_FAMILY", plainTemplate<MireltaFWKDevice>},
    {BP_FAMILY, "BP_FAMILY", plainTemplate<KVSASBPFWKDevice>},
    {QUOR_FAMILY, "QUOR_FAMILY", plainTemplate<QUORFWKDevice>},
    {SAS_FAMILY, "SAS_FAMILY", plainTemplate<SASControllerFWKDevice>},
};

const Family* familyOf(int code)
{
    for (const Family& family : kFamilies)
        if (family.code == code)
            return &family;
    return nullptr;
}

}  // namespace

const ImagePattern* imagePatterns() { return kImagePatterns; }
size_t imagePatternCount() { return sizeof kImagePatterns / sizeof kImagePatterns[0]; }

const char* logName(int family)
{
    const Family* found = familyOf(family);
    return found ? found->logName : nullptr;
}

FWKDevice* newTemplate(int family, FWKStoreLibTalker* talker)
{
    const Family* found = familyOf(family);
    return found ? found->newTemplate(talker) : nullptr;
}

FWKDevice* newController(int libraryIndex, U32 ctrlId, int index, FWKStoreLibTalker* talker, Numbering& numbering)
{
    switch (libraryIndex) {
    case 0: {
        QUORFWKDevice* raid = new QUORFWKDevice(ctrlId, index, talker);
        numbering.hotPlugable = raid->isEnclosureHotPlugable();
        return raid;
    }
    case 1:
        return new SASControllerFWKDevice(ctrlId, index, talker);
    default:
        return new SAS2ControllerFWKDevice(ctrlId, index, talker);
    }
}

FWKDevice* newDrive(U32 ctrlId, U16 deviceId, int diskType, FWKStoreLibTalker* talker)
{
    return new SASHardDriveFWKDevice(ctrlId, deviceId, diskType, talker);
}

FWKDevice* newExpander(U32 ctrlId, U16 deviceId, FWKStoreLibTalker* talker)
{
    return new SASExpanderFWKDevice(ctrlId, deviceId, talker);
}

FWKDevice* newEnclosure(int enclosureType, U32 ctrlId, U16 deviceId, FWKStoreLibTalker* talker,
                        Numbering& numbering)
{
    switch (enclosureType) {
    case DeviceEnumerator::ENCL_MIRELTA:
    case DeviceEnumerator::ENCL_MIRELTA_86:
        return new MireltaFWKDevice(ctrlId, deviceId, numbering.enclosures++, numbering.hotPlugable, talker,
                                    enclosureType);
    case DeviceEnumerator::ENCL_BACKPLANE:
        return new KVSASBPFWKDevice(ctrlId, deviceId, numbering.backplanes++, talker);
    case DeviceEnumerator::ENCL_TAVIK_66:
    case DeviceEnumerator::ENCL_TAVIK_86:
    case DeviceEnumerator::ENCL_TAVIK_26:
        return new TavikFWKDevice(ctrlId, deviceId, numbering.enclosures++, talker, enclosureType);
    default:
        return nullptr;
    }
}

}  // namespace families
