// The SMBIOS structure table: found through its entry point in physical
// memory, copied out once per load, walked structure by structure and handed
// out as cached items through forward iterators.
#pragma once

#include "qbsetup/smbios/Exception.h"
#include "qbsetup/smbios/Factory.h"
#include "qbsetup/smbios/SmbiosItem.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace smbios {

class ISmbiosTable;
class SmbiosWorkaroundTable;

#pragma pack(push, 1)
// The 2.x entry point as read from memory, 32 bytes, little-endian.
struct EntryPoint {
    char anchor[4];                 // "_SM_"
    uint8_t checksum;
    uint8_t length;                 // bounds the checksum
    uint8_t majorVersion;
    uint8_t minorVersion;
    uint16_t maxStructureSize;
    uint8_t revision;
    uint8_t formattedArea[5];
    char dmiAnchor[5];              // "_DMI_"
    uint8_t intermediateChecksum;
    uint16_t tableLength;
    uint32_t tableAddress;
    uint16_t structureCount;
    uint8_t bcdRevision;
    uint8_t trailing;
};
#pragma pack(pop)
static_assert(sizeof(EntryPoint) == 32, "entry point is 32 bytes");
static_assert(offsetof(EntryPoint, dmiAnchor) == 16, "intermediate anchor at 16");
static_assert(offsetof(EntryPoint, tableLength) == 22, "table length at 22");
static_assert(offsetof(EntryPoint, tableAddress) == 24, "table address at 24");
static_assert(offsetof(EntryPoint, structureCount) == 28, "structure count at 28");

class SmbiosTableIteratorBase {
public:
    typedef std::forward_iterator_tag iterator_category;
    typedef ISmbiosItem value_type;
    typedef int difference_type;
    typedef ISmbiosItem* pointer;
    typedef ISmbiosItem& reference;

    // Positioned nowhere; advance once to reach the first match.
    SmbiosTableIteratorBase(const ISmbiosTable* table = nullptr, int matchType = -1)
        : matchType(matchType), table(const_cast<ISmbiosTable*>(table)) {}
    virtual ~SmbiosTableIteratorBase() {}

    bool operator==(const SmbiosTableIteratorBase& other) const { return current == other.current; }
    bool operator!=(const SmbiosTableIteratorBase& other) const { return current != other.current; }

protected:
    ISmbiosItem& dereference() const;
    void increment();

    int matchType;
    ISmbiosTable* table;
    const uint8_t* current = nullptr;
};

class SmbiosTableIterator : public SmbiosTableIteratorBase {
public:
    using SmbiosTableIteratorBase::SmbiosTableIteratorBase;
    ~SmbiosTableIterator() override {}
    ISmbiosItem& operator*() const { return dereference(); }
    ISmbiosItem* operator->() const { return &dereference(); }
    SmbiosTableIterator& operator++() { increment(); return *this; }
    SmbiosTableIterator operator++(int) { SmbiosTableIterator before(*this); increment(); return before; }
};

class ConstSmbiosTableIterator : public SmbiosTableIteratorBase {
public:
    typedef const ISmbiosItem* pointer;
    typedef const ISmbiosItem& reference;
    using SmbiosTableIteratorBase::SmbiosTableIteratorBase;
    ~ConstSmbiosTableIterator() override {}
    const ISmbiosItem& operator*() const { return dereference(); }
    const ISmbiosItem* operator->() const { return &dereference(); }
    ConstSmbiosTableIterator& operator++() { increment(); return *this; }
    ConstSmbiosTableIterator operator++(int) { ConstSmbiosTableIterator before(*this); increment(); return before; }
};

class ISmbiosTable {
public:
    typedef SmbiosTableIterator iterator;
    typedef ConstSmbiosTableIterator const_iterator;

    virtual ~ISmbiosTable() {}
    virtual iterator begin() = 0;
    virtual const_iterator begin() const = 0;
    virtual iterator end() = 0;
    virtual const_iterator end() const = 0;
    virtual iterator byType(int type) = 0;
    virtual const_iterator byType(int type) const = 0;
    virtual iterator byName(const std::string& name) = 0;
    virtual const_iterator byName(const std::string& name) const = 0;
    virtual void setInitializing(bool initializing) = 0;
    virtual void clearItemCache() = 0;
    virtual void reRead() = 0;
    virtual uint16_t structureCount() const = 0;
    virtual EntryPoint entryPoint() const = 0;
    virtual std::ostream& print(std::ostream& out) const = 0;
};

std::ostream& operator<<(std::ostream& out, const ISmbiosTable& table);

// Where a table comes from.
class SmbiosStrategy {
public:
    virtual ~SmbiosStrategy() {}
    // Replaces the table copy and the entry point, which describes the copy
    // held so far, only when it succeeds.
    virtual bool loadTable(std::unique_ptr<uint8_t[]>& tableCopy, EntryPoint& entryPoint, bool strict) = 0;
};

// The table in physical memory, found through its entry point at a given
// address or by searching the BIOS area in 16-byte steps.
class SmbiosMemoryStrategy : public SmbiosStrategy {
public:
    explicit SmbiosMemoryStrategy(uint32_t offset = 0) : offset(offset) {}

    bool loadTable(std::unique_ptr<uint8_t[]>& tableCopy, EntryPoint& entryPoint, bool strict) override;
    void findEntryPoint(EntryPoint& entryPoint, bool strict);
    bool validateEntryPoint(const EntryPoint& candidate, bool strict, ParseExceptionImpl& failure) const;
    // Replaces the copy, of copyLength bytes, with the table the entry point
    // describes.
    void readTable(std::unique_ptr<uint8_t[]>& tableCopy, uint32_t copyLength, const EntryPoint& entryPoint) const;

    // 0 means search; a successful search stores what it found.
    uint32_t offset;
};

class SmbiosTable : public virtual ISmbiosTable {
public:
    // An empty table: no strategies, nothing read.
    SmbiosTable();
    // Takes the strategies and reads the table through the first that loads.
    SmbiosTable(std::vector<std::unique_ptr<SmbiosStrategy>> strategies, bool strict);
    ~SmbiosTable() override;
    SmbiosTable(const SmbiosTable&) = delete;
    SmbiosTable& operator=(const SmbiosTable&) = delete;

    iterator begin() override;
    const_iterator begin() const override;
    iterator end() override;
    const_iterator end() const override;
    iterator byType(int type) override;
    const_iterator byType(int type) const override;
    iterator byName(const std::string& name) override;
    const_iterator byName(const std::string& name) const override;
    void setInitializing(bool initializing) override;
    void clearItemCache() override;
    void reRead() override;
    uint16_t structureCount() const override;
    EntryPoint entryPoint() const override;
    std::ostream& print(std::ostream& out) const override;

    virtual void initializeWorkarounds();
    virtual void setStrictValidation(bool strict);
    virtual bool isStrictValidation() const;
    virtual ISmbiosItem* cachedItem(const uint8_t* address) const;
    virtual void cacheItem(const uint8_t* address, ISmbiosItem* item);
    virtual ISmbiosItem* makeItem(const uint8_t* address) const;

    // The structure after `current` (the first for null), or null at the
    // end of the table; a structure shorter than its header ends it.
    const uint8_t* nextStructure(const uint8_t* current) const;

private:
    std::map<const uint8_t*, ISmbiosItem*> itemCache;
    bool initializing = true;
    bool strict = false;
    std::unique_ptr<SmbiosWorkaroundTable> workaroundTable;
    std::unique_ptr<uint8_t[]> tableCopy;
    EntryPoint entry{};
    std::vector<std::unique_ptr<SmbiosStrategy>> strategies;
};

class SmbiosFactory : public virtual factory::IFactory {
public:
    static SmbiosFactory* instance();
    virtual ISmbiosTable* sharedTable() = 0;
    virtual ISmbiosTable* createTable() = 0;
};

// Modes 0 and 1 read the table from physical memory; number parameters
// `strictValidation` (0) and `offset` (0: search).
class SmbiosFactoryImpl : public factory::TFactory<SmbiosFactory> {
public:
    SmbiosFactoryImpl();
    ~SmbiosFactoryImpl() override;
    ISmbiosTable* sharedTable() override;
    ISmbiosTable* createTable() override;

    static ISmbiosTable* _tableInstance;
};

}  // namespace smbios
