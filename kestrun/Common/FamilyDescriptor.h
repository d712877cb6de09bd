// What a device family tells the core about itself, in one descriptor beside
// its code: its code and log name, the image names that point to it, what
// the enumeration finds that it serves, and factories for its objects. The
// core walks the list of descriptors (FamilyList.h) and names no family.
#ifndef KESTRUN_FAMILY_DESCRIPTOR_H
#define KESTRUN_FAMILY_DESCRIPTOR_H

#include "kestrun/Common/FWKTypes.h"

#include <cstddef>
#include <memory>

class FWKDevice;
class FWKStoreLibTalker;

// The family code of a device object of no family (the base). Every family
// has a negative code of its own, which each of its devices carries.
constexpr int NO_FAMILY = -6;

namespace families {

// A constant array of a descriptor, walked with range for.
template <class T>
struct Span {
    const T* first;
    size_t count;
    const T* begin() const { return first; }
    const T* end() const { return first + count; }
};

template <class T, size_t N>
constexpr Span<T> spanOf(const T (&items)[N])
{
    return {items, N};
}

template <class T>
constexpr Span<T> none()
{
    return {nullptr, 0};
}

// An image name pattern that points to the family. Detection tries the
// patterns of all families by ascending order; the first that some listed
// name matches decides.
struct ImagePattern {
    int order;
    const char* pattern;
};

// A text that, found anywhere in an enclosure's product text, gives its
// enclosure type. The rules of all families are tried by ascending order;
// the first hit decides. A type no family serves lists the enclosure as
// known but gives no object.
struct ModelRule {
    int order;
    const char* text;
    int enclosureType;
};

// How the enumeration meets the family's devices, and so what the values
// that pick the family mean.
enum class Attachment {
    Controller,  // a controller of a StoreLib library: library indexes
    Disk,        // a disk behind a controller: disk (interface) types
    Device,      // another physical device: SCSI peripheral device types
    Enclosure,   // an enclosure: enclosure types
};

// What the enumeration found: the device and the value that picked the
// family (library index, disk type, SCSI type or enclosure type).
struct Found {
    U32 ctrlId;
    U16 deviceId;  // physical devices
    int position;  // controllers: their position in the library's list
    int picked;
};

// Counters and flags that number the devices behind one library as the
// enumeration finds them; the factories count what they create.
struct Numbering {
    int backplanes = 0;   // of the whole run
    int enclosures = 0;   // external enclosures of one controller
    bool hotPlugable = false;  // the current controller's enclosures can be hot-plugged
};

struct Descriptor {
    int code;
    // The name the update run logs the family by.
    const char* logName;
    Span<ImagePattern> imagePatterns;
    Attachment attachment;
    Span<int> picks;
    // Enclosure families: the product texts that give their types.
    Span<ModelRule> modelRules;
    // The template object of an update run.
    std::unique_ptr<FWKDevice> (*newTemplate)(FWKStoreLibTalker* talker);
    // The object of a device the enumeration found.
    std::unique_ptr<FWKDevice> (*newDevice)(const Found& found, FWKStoreLibTalker* talker, Numbering& numbering);
};

// Factories of families whose objects need nothing beyond what the
// enumeration found: a template object that needs nothing, a controller
// (id, position in the list, talker), another device (controller id, device
// id, talker).
template <class Device>
std::unique_ptr<FWKDevice> plainTemplate(FWKStoreLibTalker*)
{
    return std::unique_ptr<FWKDevice>(new Device());
}

template <class Controller>
std::unique_ptr<FWKDevice> plainController(const Found& found, FWKStoreLibTalker* talker, Numbering&)
{
    return std::unique_ptr<FWKDevice>(new Controller(found.ctrlId, found.position, talker));
}

template <class Device>
std::unique_ptr<FWKDevice> plainDevice(const Found& found, FWKStoreLibTalker* talker, Numbering&)
{
    return std::unique_ptr<FWKDevice>(new Device(found.ctrlId, found.deviceId, talker));
}

}  // namespace families

#endif
