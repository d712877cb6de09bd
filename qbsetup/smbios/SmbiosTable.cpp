/*
 * Finds the entry point in physical memory, copies the table it describes and walks that copy. The
 * factory builds a table over a memory strategy; the constructor loads it through reRead, and
 * initializeWorkarounds must follow before items receive fixes. Iterators hold raw addresses
 * inside the copy: advancing asks nextStructure, and dereferencing takes the item from the cache
 * or builds it with makeItem. Because the cache is keyed by those addresses, it has to be emptied
 * whenever the copy is replaced, and iterators from before a reload must not be used again.
 */
#include "qbsetup/smbios/SmbiosTable.h"

#include "qbsetup/smbios/AnchorSearch.h"
#include "qbsetup/smbios/Memory.h"
#include "qbsetup/smbios/SmbiosWorkarounds.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <ios>

namespace smbios {

namespace {

// The BIOS area searched for the entry point: candidates every 16 bytes
// from here, the last one ending at or before kSearchEnd.
constexpr uint64_t kSearchStart = 0xE0000;
constexpr uint64_t kSearchEnd = 0xFFFFE;
constexpr uint64_t kSearchStep = 16;
// A multiple of the step, so each full block holds 256 candidates and the next block starts on a
// candidate.
constexpr uint64_t kSearchBlock = 4096;
// The walk still hands out the structure of this type, but nothing after it.
constexpr uint8_t kEndOfTable = 127;
constexpr uint8_t kHeaderLength = 4;

// A structure whose formatted length is below its own header's is no
// structure: the table is broken there and ends before it, as established
// decoders end it. Stepping over it would read the bytes that follow as
// structures that do not exist.
const uint8_t* structureOrEnd(const uint8_t* candidate) {
    return candidate[1] < kHeaderLength ? nullptr : candidate;
}

// "_SM_" as one little-endian word: one compare per candidate.
bool hasAnchor(const EntryPoint& candidate) {
    uint32_t word;
    std::memcpy(&word, candidate.anchor, sizeof word);
    // Relies on a little-endian host, where bytes 5F 53 4D 5F load as this number.
    return word == 0x5F4D535Fu;
}

}  // namespace

// --- iterators -------------------------------------------------------------

ISmbiosItem& SmbiosTableIteratorBase::dereference() const {
    if (current == nullptr)
        throw ParameterExceptionImpl("Programmer error: attempt to dereference a Null iterator.");
    // The cache functions belong to SmbiosTable, not to the interface, and a virtual base can only
    // be cast down dynamically. A null table gives null here as well.
    SmbiosTable* owner = dynamic_cast<SmbiosTable*>(table);
    if (owner == nullptr)
        throw InternalErrorImpl("Smbios table not found or not initialized");
    ISmbiosItem* item = owner->cachedItem(current);
    if (item == nullptr) {
        // Held by the smart pointer until the cache has it, so a throwing insert leaks nothing.
        // Afterwards the cache owns the item, and the returned reference lasts until the cache is
        // cleared.
        std::unique_ptr<ISmbiosItem> made(owner->makeItem(current));
        owner->cacheItem(current, made.get());
        item = made.release();
    }
    return *item;
}

// A null position means before the first structure, which begin() and byType() rely on. Advancing
// an iterator that has run off the end therefore starts over at the first.
void SmbiosTableIteratorBase::increment() {
    const SmbiosTable* owner = dynamic_cast<const SmbiosTable*>(table);
    if (owner == nullptr)
        return;
    // A match type of -1 accepts whatever comes next; otherwise structures are skipped until the
    // type byte matches or the table ends.
    do {
        current = owner->nextStructure(current);
    } while (matchType != -1 && current != nullptr && current[0] != matchType);
}

// --- entry point and table source -----------------------------------------

bool SmbiosMemoryStrategy::loadTable(std::unique_ptr<uint8_t[]>& tableCopy, EntryPoint& entryPoint,
                                     bool strict) {
    try {
        // Filled apart from the caller's entry point, whose tableLength must still describe the
        // old copy when readTable runs. If either step throws, the caller keeps its old copy and
        // entry point together.
        EntryPoint found{};
        findEntryPoint(found, strict);
        readTable(tableCopy, entryPoint.tableLength, found);
        entryPoint = found;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void SmbiosMemoryStrategy::findEntryPoint(EntryPoint& entryPoint, bool strict) {
    // Prepared before any read; validateEntryPoint overwrites the message for each candidate with
    // the anchor, so the final throw describes the last one rejected.
    ParseExceptionImpl failure;
    if (offset != 0) {
        failure.setMessageString("SMBIOS Header not found at offset: %(offsetValue)i");
        failure.setParameter("offsetValue", offset);
    } else {
        failure.setMessageString("SMBIOS Header not found in search.");
    }
    memory::IMemory& mem = memory::requireSharedMemory();
    auto takes = [&](uint64_t candidate, const EntryPoint& read) {
        if (!hasAnchor(read) || !validateEntryPoint(read, strict, failure))
            return false;
        // Remembered so that the next load goes straight to this address instead of searching.
        offset = static_cast<uint32_t>(candidate);
        entryPoint = read;
        return true;
    };
    EntryPoint read{};
    // A given address is the only one tried, with no fallback to the search. The highest accepted
    // is 0xFFFDE, whose 32 bytes end at 0xFFFFE; the sum is made in 64 bits so it cannot wrap.
    if (offset != 0) {
        if (uint64_t(offset) + sizeof read <= kSearchEnd) {
            mem.readBlock(reinterpret_cast<uint8_t*>(&read), offset, sizeof read);
            if (takes(offset, read))
                return;
        }
        throw failure;
    }
    // The search reads a block of candidates at once. A block that cannot be
    // read is read candidate by candidate, so a memory failure ends the
    // search at the same candidate as single reads would.
    std::vector<uint8_t> block(kSearchBlock + sizeof read);
    for (uint64_t first = kSearchStart; first + sizeof read <= kSearchEnd; first += kSearchBlock) {
        // A full block has 256 candidates and reads 4112 bytes, since the last candidate at 4080
        // needs 32. The block at 0xFF000 has 254: its last candidate is 0xFFFD0, as one at 0xFFFE0
        // would end beyond the limit.
        uint64_t count = std::min<uint64_t>(kSearchBlock / kSearchStep, (kSearchEnd - sizeof read - first) / kSearchStep + 1);
        uint32_t bytes = static_cast<uint32_t>((count - 1) * kSearchStep + sizeof read);
        bool whole = true;
        try {
            mem.readBlock(block.data(), first, bytes);
        } catch (const std::exception&) {
            whole = false;
        }
        if (whole) {
            // Only candidates that begin with the anchor can be taken.
            const size_t last = static_cast<size_t>((count - 1) * kSearchStep);
            // A rejected candidate does not stop the search, which resumes one step further on; a
            // result above last ends the loop.
            for (size_t at = findAnchor(block.data(), 0, last, "_SM_", kSearchStep); at <= last;
                 at = findAnchor(block.data(), at + kSearchStep, last, "_SM_", kSearchStep)) {
                std::memcpy(&read, block.data() + at, sizeof read);
                if (takes(first + at, read))
                    return;
            }
            continue;
        }
        // Nothing is caught here: a failing read leaves findEntryPoint, and loadTable turns the
        // exception into false.
        for (uint64_t k = 0; k < count; ++k) {
            uint64_t candidate = first + k * kSearchStep;
            mem.readBlock(reinterpret_cast<uint8_t*>(&read), candidate, sizeof read);
            if (takes(candidate, read))
                return;
        }
    }
    throw failure;
}

// Gathers every failed test into one message instead of stopping at the first. Outside strict mode
// the result is true whatever failed, so the anchor alone decides.
bool SmbiosMemoryStrategy::validateEntryPoint(const EntryPoint& candidate, bool strict,
                                              ParseExceptionImpl& failure) const {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&candidate);
    uint8_t checksum = 0;
    // The sum wraps at 256 and must come to 0. The second bound keeps a length byte above 32 from
    // reading past the structure.
    for (unsigned i = 0; i < candidate.length && i < sizeof candidate; ++i)
        checksum = static_cast<uint8_t>(checksum + bytes[i]);

    std::string message = "validation of table entry point failed\n";
    bool valid = true;
    auto fails = [&](const char* line) {
        message += line;
        message += "\n";
        valid = false;
    };
    if (std::memcmp(candidate.dmiAnchor, "_DMI_", 5) != 0)
        fails("Intermediate anchor string does not match. anchor string: %(dmi_anchor)s");
    if (checksum != 0)
        fails("Checksum check for table entry point should be zero. checksum: %(checksum)i ");
    if (candidate.majorVersion != 2)
        fails("Major version of table entry point should be 2: %(major_version)i");
    if (candidate.length < 0x1F)
        fails("Entry Point Length field is at least 0x1f : %(eps_length)i");

    // The intermediate anchor has no terminator, so the text is bounded by the 16 bytes left in
    // the entry point and may show bytes that follow the anchor.
    const char* anchor = reinterpret_cast<const char*>(bytes + 16);
    failure.setParameter("dmi_anchor", std::string(anchor, strnlen(anchor, sizeof candidate - 16)));
    failure.setParameter("checksum", static_cast<uint32_t>(checksum));
    failure.setParameter("major_version", static_cast<uint32_t>(candidate.majorVersion));
    failure.setParameter("eps_length", static_cast<uint32_t>(candidate.length));
    failure.setMessageString(message);
    return strict ? valid : true;
}

void SmbiosMemoryStrategy::readTable(std::unique_ptr<uint8_t[]>& tableCopy, uint32_t copyLength,
                                     const EntryPoint& entryPoint) const {
    // The read goes into a new buffer first; if it throws, the old copy is untouched.
    std::unique_ptr<uint8_t[]> fresh(new uint8_t[entryPoint.tableLength]);
    memory::requireSharedMemory().readBlock(fresh.get(), entryPoint.tableAddress, entryPoint.tableLength);
    // The old copy may be shorter than the new one, down to no bytes at all.
    if (tableCopy && copyLength != 0)
        tableCopy[0] = 0;
    tableCopy = std::move(fresh);
}

// --- table -----------------------------------------------------------------

SmbiosTable::SmbiosTable() {}

// The initializing flag stays true until initializeWorkarounds, so items made before then are left
// without fixes.
SmbiosTable::SmbiosTable(std::vector<std::unique_ptr<SmbiosStrategy>> givenStrategies, bool strictValidation)
    : initializing(true), strict(strictValidation), strategies(std::move(givenStrategies)) {
    reRead();
}

SmbiosTable::~SmbiosTable() {
    clearItemCache();
    if (tableCopy && entry.tableLength != 0)
        tableCopy[0] = 0;
    tableCopy.reset();
    entry = EntryPoint{};
}

// The new iterator stands before the first structure, so one advance reaches it, or gives null and
// equals end() when the table is empty.
SmbiosTable::iterator SmbiosTable::begin() {
    iterator it(this, -1);
    return ++it;
}
SmbiosTable::const_iterator SmbiosTable::begin() const {
    const_iterator it(this, -1);
    return ++it;
}
// Comparison looks at positions only, so this null position equals an exhausted iterator of
// whatever match type.
SmbiosTable::iterator SmbiosTable::end() { return iterator(); }
SmbiosTable::const_iterator SmbiosTable::end() const { return const_iterator(); }
SmbiosTable::iterator SmbiosTable::byType(int type) {
    iterator it(this, type);
    return ++it;
}
SmbiosTable::const_iterator SmbiosTable::byType(int type) const {
    const_iterator it(this, type);
    return ++it;
}

namespace {
const char kNoKeyedLookup[] =
    "This is an enhanced function call that is not available in the base Smbios library. You must be using an "
    "enhanced library such as Quenmark to use this API";
}

SmbiosTable::iterator SmbiosTable::byName(const std::string&) { throw NotImplementedImpl(kNoKeyedLookup); }
SmbiosTable::const_iterator SmbiosTable::byName(const std::string&) const {
    throw NotImplementedImpl(kNoKeyedLookup);
}

void SmbiosTable::setInitializing(bool value) { initializing = value; }

// The map holds owning raw pointers and would not free them itself. References obtained from
// iterators are invalid after this.
void SmbiosTable::clearItemCache() {
    for (auto& entryItem : itemCache)
        delete entryItem.second;
    itemCache.clear();
}

void SmbiosTable::reRead() {
    if (!initializing)
        clearItemCache();
    for (auto& strategy : strategies) {
        bool loaded = false;
        // The strategy's readTable allocates the new buffer while the old one still exists, so a
        // replaced copy has a different address.
        const uint8_t* before = tableCopy.get();
        try {
            loaded = strategy->loadTable(tableCopy, entry, strict);
        } catch (...) {
            loaded = false;
        }
        if (loaded) {
            // Cached items are keyed by addresses in the copy just replaced.
            if (tableCopy.get() != before)
                clearItemCache();
            return;
        }
    }
    // With the strategies gone, a later reRead has nothing to try and throws at once.
    strategies.clear();
    throw InternalErrorImpl("Could not instantiate SMBIOS table.");
}

uint16_t SmbiosTable::structureCount() const { return entry.structureCount; }
EntryPoint SmbiosTable::entryPoint() const { return entry; }

std::ostream& SmbiosTable::print(std::ostream& out) const {
    std::ios::fmtflags flags = out.flags();
    out << std::noshowbase << std::dec << "\n" << "SMBIOS table " << "\n";
    out << "\tversion    : " << static_cast<unsigned>(entry.majorVersion) << "."
        << static_cast<unsigned>(entry.minorVersion) << "\n";
    out << std::hex << std::nouppercase << std::noshowbase << "\taddress    : " << entry.tableAddress << "\n";
    out << std::dec << "\tlength     : " << entry.tableLength << "\n";
    out << "\tnum structs: " << entry.structureCount << "\n";
    out << "\n";
    out.flags(flags);
    // The count printed above does not limit this walk; the table length and the end structure do.
    // Each item visited is built and stays in the cache.
    for (const_iterator it = begin(); it != end(); ++it)
        out << *it << "\n";
    return out;
}

std::ostream& operator<<(std::ostream& out, const ISmbiosTable& table) { return table.print(out); }

void SmbiosTable::initializeWorkarounds() {
    // Emptied first, so that items built while the new workaround table is being created get no
    // fixes from the old one.
    workaroundTable.reset();
    workaroundTable.reset(SmbiosWorkaroundFactory::instance()->createWorkaroundTable(this));
    // Items cached so far lack the new fixes; dropping them makes the next access build them
    // again.
    clearItemCache();
    initializing = false;
}

void SmbiosTable::setStrictValidation(bool value) { strict = value; }
bool SmbiosTable::isStrictValidation() const { return strict; }

ISmbiosItem* SmbiosTable::cachedItem(const uint8_t* address) const {
    auto it = itemCache.find(address);
    // Null tells the caller to build the item, which is why a stored null is treated as an error.
    if (it == itemCache.end())
        return nullptr;
    if (it->second == nullptr)
        throw InternalErrorImpl("No null pointers should ever leak into the itemList");
    return it->second;
}

// An existing entry is kept and the new item is then not taken over, so callers look the address
// up first, as dereference does.
void SmbiosTable::cacheItem(const uint8_t* address, ISmbiosItem* item) { itemCache.emplace(address, item); }

ISmbiosItem* SmbiosTable::makeItem(const uint8_t* address) const {
    // The item may read the rest of the table copy and no further.
    const uint8_t* start = tableCopy.get();
    uint32_t available = 0;
    // With a table of 100 bytes, a structure at offset 60 may use 40. An address outside the copy
    // leaves 0, and the SmbiosItem constructor then throws.
    if (address != nullptr && start != nullptr && address >= start && address < start + entry.tableLength)
        available = static_cast<uint32_t>(start + entry.tableLength - address);
    std::unique_ptr<SmbiosItem> item(new SmbiosItem(address, available));
    if (!initializing)
        item->applyWorkarounds(workaroundTable.get());
    return item.release();
}

const uint8_t* SmbiosTable::nextStructure(const uint8_t* current) const {
    const uint8_t* start = tableCopy.get();
    const uint32_t length = entry.tableLength;
    // Too short for one header; it also keeps the subtractions from length below from wrapping.
    if (start == nullptr || length < 4)
        return nullptr;
    if (current == nullptr)
        return structureOrEnd(start);
    if (current[0] == kEndOfTable)
        return nullptr;
    // Starts at the string set, just past the formatted area. A structure at 0 with length 4 and
    // zeros at 4 and 5 puts the next one at 6.
    uint32_t q = static_cast<uint32_t>(current - start) + current[1];
    for (; q < length - 3; ++q) {
        if (start[q] == 0 && start[q + 1] == 0) {
            uint32_t next = q + 2;
            // The next header needs four bytes: in a 20-byte table one at 16 fits, while 17 ends
            // the walk.
            return next > length - 4 ? nullptr : structureOrEnd(start + next);
        }
    }
    return nullptr;
}

// --- factory ---------------------------------------------------------------

ISmbiosTable* SmbiosFactoryImpl::_tableInstance = nullptr;

SmbiosFactory* SmbiosFactory::instance() {
    return factory::TFactory<SmbiosFactory>::singleton<SmbiosFactoryImpl>();
}

SmbiosFactoryImpl::SmbiosFactoryImpl() {
    setParameter("strictValidation", 0u);
    setParameter("offset", 0u);
}

SmbiosFactoryImpl::~SmbiosFactoryImpl() {
    delete _tableInstance;
    // The pointer is static and outlives this factory, so it must not keep the deleted address.
    _tableInstance = nullptr;
}

ISmbiosTable* SmbiosFactoryImpl::sharedTable() {
    // Built on first use; if createTable throws, the pointer stays null and the next call tries
    // again.
    if (_tableInstance == nullptr)
        _tableInstance = createTable();
    return _tableInstance;
}

ISmbiosTable* SmbiosFactoryImpl::createTable() {
    bool strict = getParameterNum("strictValidation") != 0;
    int32_t mode = getMode();
    // Both accepted modes take the same path; others are refused before memory is read.
    if (mode != 0 && mode != 1)
        throw NotImplementedImpl("Unknown smbios factory mode requested");
    std::vector<std::unique_ptr<SmbiosStrategy>> strategies;
    strategies.emplace_back(new SmbiosMemoryStrategy(getParameterNum("offset")));
    std::unique_ptr<SmbiosTable> table(new SmbiosTable(std::move(strategies), strict));
    // Needs the loaded table, so it follows construction; if it throws, the smart pointer frees
    // the table.
    table->initializeWorkarounds();
    return table.release();
}

}  // namespace smbios
