/*
 * Turns the vendor structures of an SMBIOS table into a flat list of tokens and walks that list by
 * index. The TokenTable constructor runs build, which creates the checksum observers from the 0xD4
 * structures first, because the 0xD5 and 0xD6 tokens are handed the address of that observer list.
 * Iterators hold a table pointer and a position, and ask the table for its count and tokens at
 * each step. The factory keeps one shared table in a static pointer and also makes separate tables
 * for callers.
 */
#include "qbsetup/smbios/TokenTable.h"

#include <memory>
#include <sstream>

#include "qbsetup/smbios/CmosRWFactory.h"
#include "qbsetup/smbios/Raise.h"
#include "qbsetup/smbios/SmiTokenDA.h"

namespace smbios
{
    namespace
    {
        const TokenTable *concrete(const ITokenTable *table)
        {
            return dynamic_cast<const TokenTable *>(table);
        }

        int tokenCountOf(const ITokenTable *table)
        {
            // A null table and a table of another class both count as 0 tokens, so iterators over
            // them are at the end from the start.
            const TokenTable *t = table ? concrete(table) : nullptr;
            return t ? t->tokenCount() : 0;
        }

        uint16_t le16(const uint8_t *p)
        {
            // Low byte first: the bytes 34 12 give 0x1234. The caller must have checked that two
            // bytes are there.
            return static_cast<uint16_t>(p[0] | p[1] << 8);
        }

        const unsigned d4EntriesAt = 12, d4EntrySize = 5;
        const unsigned daEntriesAt = 11, daEntrySize = 6;
        const uint16_t endOfEntries = 0xFFFF;

        unsigned countOfType(const ISmbiosTable &table, int type)
        {
            unsigned n = 0;
            for (ISmbiosTable::const_iterator it = table.byType(type); it != table.end(); ++it)
                ++n;
            return n;
        }
    }

    TokenTableIteratorBase::TokenTableIteratorBase(const ITokenTable *table, int matchId)
        : matchId(matchId), table(table), position(table ? -1 : -2)
    {
        advance();
    }

    void TokenTableIteratorBase::advance()
    {
        if (position == -2)
            return;
        const int count = tokenCountOf(table);
        const TokenTable *t = concrete(table);
        // Stops at the next match or at the count. With ids 5, 9, 5 and matchId 5, the constructor
        // stops at 0, the next call skips 1 and stops at 2, and the one after reaches 3 and
        // becomes -2. The range test comes before tokenAt in the condition, which also keeps a
        // null t from being used.
        for (;;)
        {
            ++position;
            if (matchId == -1 || position < 0 || position >= count || t->tokenAt(position).tokenId() == matchId)
                break;
        }
        if (position >= count)
            position = -2;
    }

    IToken &TokenTableIteratorBase::dereference() const
    {
        // An index past the last token is turned into the end mark here, so that it raises like an
        // ordinary end iterator instead of reaching tokenAt.
        if (position >= tokenCountOf(table))
            position = -2;
        if (position < 0)
            raise<DerefNullPointerImpl>("tried to dereference non-existent token");
        return concrete(table)->tokenAt(position);
    }

    bool TokenTableIteratorBase::operator==(const TokenTableIteratorBase &other) const
    {
        // The end is tested before the tables are compared, because end() carries a null table.
        // Two live iterators are equal on table and position alone; the ids they search for play
        // no part.
        const bool atEnd = position == -2 || position >= tokenCountOf(table);
        const bool otherAtEnd = other.position == -2 || other.position >= tokenCountOf(other.table);
        if (atEnd || otherAtEnd)
            return atEnd == otherAtEnd;
        return table == other.table && position == other.position;
    }

    std::ostream &operator<<(std::ostream &out, const ITokenTable &table)
    {
        return table.print(out);
    }

    TokenTable::TokenTable(const ISmbiosTable &table)
    {
        try
        {
            build(table);
        }
        catch (...)
        {
            // The destructor does not run for an object whose constructor throws, so the tokens
            // made so far are deleted here before the exception goes on.
            release();
            throw;
        }
    }

    TokenTable::~TokenTable()
    {
        release();
    }

    void TokenTable::release()
    {
        // An entry may be null when building stopped halfway; delete ignores it. Tokens go before
        // the observers, since some were constructed with a pointer to that list.
        for (IToken *t : tokens)
            delete t;
        tokens.clear();
        observers.clear();
    }

    void TokenTable::build(const ISmbiosTable &table)
    {
        // Observers are kept by value and every move re-attaches them, so
        // room for all of them is made up front: one per 0xD4 structure, one
        // per 0xD5 and two per 0xD6 password at most.
        const size_t wanted = countOfType(table, 0xD4) + countOfType(table, 0xD5) + 2 * countOfType(table, 0xD6);
        observers.reserve(wanted < 4 ? 4 : wanted);
        cmos::ICmosRW *accessor = nullptr;

        for (ISmbiosTable::const_iterator it = table.byType(0xD4); it != table.end(); ++it)
        {
            const ISmbiosItem &structure = *it;
            uint32_t size = 0;
            std::unique_ptr<uint8_t[]> bytes(structure.copyData(size));
            std::ostringstream description;
            structure.print(description);
            // Fetched at the first 0xD4 structure and reused for the rest, so a table without one
            // does not ask for CMOS access here.
            if (!accessor)
                accessor = cmos::CmosRWFactory::instance()->sharedCmosRW();
            // A structure too short for its header fields reads them as 0.
            auto byteAt = [&](unsigned at) -> uint32_t { return at < size ? bytes[at] : 0; };
            CmosRWChecksumObserver observer(description.str(), accessor, static_cast<int>(byteAt(8)),
                                            byteAt(4) | byteAt(5) << 8, byteAt(6) | byteAt(7) << 8, byteAt(9),
                                            byteAt(10), byteAt(11));
            observers.push_back(observer);

            // Only whole entries are read: with size 24 they start at 12 and 17, and 22 is refused
            // because 22 + 5 exceeds 24. An id of 0xFFFF ends the list earlier.
            for (uint32_t at = d4EntriesAt; at + d4EntrySize <= size; at += d4EntrySize)
            {
                if (le16(&bytes[at]) == endOfEntries)
                    break;
                // The slot is made before the token: if push_back throws, no token exists yet, and
                // if the constructor throws, the slot stays null. Either way nothing leaks.
                tokens.push_back(nullptr);
                tokens.back() = new CmosTokenD4(structure, &bytes[at]);
            }
        }

        for (ISmbiosTable::const_iterator it = table.byType(0xD5); it != table.end(); ++it)
        {
            tokens.push_back(nullptr);
            tokens.back() = new CmosTokenD5(*it, &observers);
        }
        for (ISmbiosTable::const_iterator it = table.byType(0xD6); it != table.end(); ++it)
        {
            tokens.push_back(nullptr);
            tokens.back() = new CmosTokenD6(*it, &observers);
        }

        for (ISmbiosTable::const_iterator it = table.byType(0xDA); it != table.end(); ++it)
        {
            const ISmbiosItem &structure = *it;
            uint32_t size = 0;
            std::unique_ptr<uint8_t[]> bytes(structure.copyData(size));
            for (uint32_t at = daEntriesAt; at + daEntrySize < size; at += daEntrySize)
            {
                if (le16(&bytes[at]) == endOfEntries)
                    break;
                tokens.push_back(nullptr);
                tokens.back() = new SmiTokenDA(structure, &bytes[at]);
            }
        }
    }

    TokenTable::iterator TokenTable::byName(const std::string &)
    {
        raise<NotImplementedImpl>("");
    }

    TokenTable::const_iterator TokenTable::byName(const std::string &) const
    {
        raise<NotImplementedImpl>("");
    }

    std::ostream &TokenTable::print(std::ostream &out) const
    {
        return out << "Token Table";
    }

    ITokenTable *TokenTableFactoryImpl::_tablePtr = nullptr;

    TokenTableFactory *TokenTableFactory::instance()
    {
        return factory::TFactory<TokenTableFactory>::singleton<TokenTableFactoryImpl>();
    }

    TokenTableFactoryImpl::~TokenTableFactoryImpl()
    {
        // The pointer is static and outlives this object, so it is cleared after the delete; a
        // later sharedTable call then builds a new table instead of returning a dead one.
        delete _tablePtr;
        _tablePtr = nullptr;
    }

    ITokenTable *TokenTableFactoryImpl::sharedTable(const ISmbiosTable *table)
    {
        if (!table)
            table = SmbiosFactory::instance()->sharedTable();
        // The argument matters only while no shared table exists; later calls return the one
        // already built.
        if (!_tablePtr)
            _tablePtr = createTable(table);
        return _tablePtr;
    }

    ITokenTable *TokenTableFactoryImpl::createTable(const ISmbiosTable *table)
    {
        // The cast makes negative modes large, so one comparison leaves just 0 and 1: a mode of -1
        // becomes 4294967295 and raises.
        if (static_cast<uint32_t>(getMode()) > 1)
            raise<InvalidTokenTableModeImpl>("");
        if (!table)
            raise<InternalErrorImpl>("");
        return new TokenTable(*table);
    }
}
