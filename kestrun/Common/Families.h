// The device families kestrun serves, known in one place: their codes, the
// names the update run logs them by, the image names that point to each (in
// first-match order), and factories for their objects. Only the file that
// defines these functions includes the family classes.
#ifndef KESTRUN_FAMILIES_H
#define KESTRUN_FAMILIES_H

#include "kestrun/Common/FWKTypes.h"

#include <cstddef>

class FWKDevice;
class FWKStoreLibTalker;

// Family codes; every device carries its family's code.
constexpr int SAS_FAMILY = -1;          // first-generation SAS adapters
constexpr int QUOR_FAMILY = -2;         // RAID controllers
constexpr int BP_FAMILY = -3;           // internal SAS/SATA backplane
constexpr int MIRELTA_FAMILY = -4;      // first external enclosure family
constexpr int SASHDD_FAMILY = -5;       // SAS and SATA drives
constexpr int NO_FAMILY = -6;           // a device object of no family (the base)
constexpr int TAVIK_FAMILY = -7;        // second external enclosure family
constexpr int SAS2_FAMILY = -8;         // second-generation SAS adapters
constexpr int SASEXPANDER_FAMILY = -9;  // backplane SAS expanders

namespace families {

// An image name pattern and the family it points to.
struct ImagePattern {
    const char* pattern;
    int family;
};

// The patterns in the order family detection tries them: the first pattern
// that some listed name matches decides.
const ImagePattern* imagePatterns();
size_t imagePatternCount();

// The name a family is logged by ("SASHDD_FAMILY", ...); null for a code
// that names no family.
const char* logName(int family);

// The template object of an update run, owned by the caller; null for a
// code that names no family.
FWKDevice* newTemplate(int family, FWKStoreLibTalker* talker);

// Counters and flags that number the devices behind one library as the
// enumeration finds them.
struct Numbering {
    int backplanes = 0;
    int enclosures = 0;
    bool hotPlugable = false;
};

// The controller object of library 0 (RAID), 1 or 2 (the two SAS adapter
// generations); a RAID controller sets numbering.hotPlugable.
FWKDevice* newController(int libraryIndex, U32 ctrlId, int index, FWKStoreLibTalker* talker, Numbering& numbering);
// A SAS or SATA drive (diskType 2 or 3).
FWKDevice* newDrive(U32 ctrlId, U16 deviceId, int diskType, FWKStoreLibTalker* talker);
FWKDevice* newExpander(U32 ctrlId, U16 deviceId, FWKStoreLibTalker* talker);
// The enclosure object of an enclosure type (DeviceEnumerator::ENCL_*);
// null for a type no family serves. Counts the enclosure in numbering.
FWKDevice* newEnclosure(int enclosureType, U32 ctrlId, U16 deviceId, FWKStoreLibTalker* talker,
                        Numbering& numbering);

}  // namespace families

#endif
