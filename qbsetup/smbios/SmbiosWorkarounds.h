// Per-system fixes of known wrong bytes in the firmware's structures. They
// go onto item copies only, never onto the table copy or the firmware.
#pragma once

#include "qbsetup/smbios/Factory.h"

#include <cstdint>

namespace smbios {

class ISmbiosItem;
class ISmbiosTable;

// One symptom (bytes that must hold a value) or one fix (bytes to write).
// A list of them ends with an entry of type 0.
struct WorkaroundField {
    uint32_t type;
    uint32_t offset;
    uint32_t length;    // 1 to 8
    uint8_t value[8];   // least significant byte first
};

struct Workaround {
    const char* name;
    const WorkaroundField* symptoms;
    const WorkaroundField* fixes;
};

struct WorkaroundRow {
    uint32_t systemId;
    const char* lowestBiosVersion;
    const char* highestBiosVersion;
    const Workaround* const* workarounds;   // null-terminated
};

// The built-in rows, searched in order.
extern const WorkaroundRow kWorkaroundRows[12];

class SmbiosWorkaroundTable {
public:
    // A null list holds no workarounds.
    explicit SmbiosWorkaroundTable(const Workaround* const* list) : list(list) {}
    virtual ~SmbiosWorkaroundTable() {}

    // Applies every workaround whose symptoms all show on the item to its
    // copy. A fix that would reach past the copy is refused.
    void fixItem(const ISmbiosItem* item, uint8_t* copy, uint32_t size) const;

private:
    const Workaround* const* list;
};

class SmbiosWorkaroundFactory : public factory::TFactory<factory::IFactory> {
public:
    static SmbiosWorkaroundFactory* instance();
    // The workarounds of the running system as the table identifies it
    // (its first 0xD0 structure); owned by the caller.
    virtual SmbiosWorkaroundTable* createWorkaroundTable(const ISmbiosTable* table);
};

}  // namespace smbios
