// The families kestrun serves, as the core sees them: the list of their
// descriptors and the walks over it that the enumeration, the update run
// and the image detection use.
#ifndef KESTRUN_FAMILY_LIST_H
#define KESTRUN_FAMILY_LIST_H

#include "kestrun/Common/FamilyDescriptor.h"

#include <memory>
#include <vector>

namespace families {

// Every family's descriptor, defined by kestrun/Families.cpp, the one file
// that names them all.
Span<const Descriptor*> all();

// The family of a code; null for a code that names no family.
const Descriptor* byCode(int code);

// An image pattern of all families' patterns and the family it points to.
struct FamilyPattern {
    const char* pattern;
    int family;
};
// All families' patterns in the order detection tries them.
const std::vector<FamilyPattern>& imagePatterns();

// All families' enclosure model rules in the order they are tried.
const std::vector<ModelRule>& modelRules();

// The object of a found device from the family that serves it (the family
// whose picks of that attachment hold found.picked); null when none does.
std::unique_ptr<FWKDevice> newDevice(Attachment attachment, const Found& found, FWKStoreLibTalker* talker,
                                     Numbering& numbering);

}  // namespace families

#endif
