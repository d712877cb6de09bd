/*
 * Declares the token table, its iterators and the factory that hands tables out. begin() and
 * operator[] give an iterator that has already moved to its first match, and each increment goes
 * on to the next token with the same id, or to the next token of all when the id is -1. The
 * iterators keep only a raw table pointer and an index, so the table must outlive them. Compare
 * with end() before dereferencing, because dereferencing at the end raises an exception.
 */
#ifndef QBSETUP_SMBIOS_TOKENTABLE_H
#define QBSETUP_SMBIOS_TOKENTABLE_H

#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "qbsetup/smbios/CmosTokens.h"
#include "qbsetup/smbios/Factory.h"
#include "qbsetup/smbios/SmbiosTable.h"
#include "qbsetup/smbios/Token.h"

namespace smbios
{
    class ITokenTable;
    class TokenTableIterator;
    class ConstTokenTableIterator;

    // Holds the search and the state for both iterator classes, which add only the typed
    // operators. It works through the abstract table pointer, but finds tokens only when the
    // object behind it is a TokenTable.
    class TokenTableIteratorBase
    {
    public:
        typedef std::forward_iterator_tag iterator_category;
        typedef IToken value_type;
        typedef int difference_type;
        typedef IToken *pointer;
        typedef IToken &reference;

        // Positioned before the first token, then advanced once: at the
        // first token of that id (-1: any), or at the end.
        TokenTableIteratorBase(const ITokenTable *table, int matchId);
        virtual ~TokenTableIteratorBase() {}

        // Every iterator that ran off the end of its table equals end().
        bool operator==(const TokenTableIteratorBase &other) const;
        bool operator!=(const TokenTableIteratorBase &other) const { return !(*this == other); }

    protected:
        IToken &dereference() const;
        void advance();
        void increment()
        {
            // An iterator at the end stays there, so incrementing it again is harmless and does
            // not restart the search.
            if (position >= 0)
                advance();
        }

        // The token id to stop at; -1 accepts every token.
        int matchId;
        const ITokenTable *table;
        // Index of the current token, -1 before the first and -2 at the end. Mutable because the
        // const dereference may turn an index past the last token into -2.
        mutable int position;
    };

    class TokenTableIterator : public TokenTableIteratorBase
    {
    public:
        using TokenTableIteratorBase::TokenTableIteratorBase;
        ~TokenTableIterator() override {}
        IToken &operator*() const { return dereference(); }
        IToken *operator->() const { return &dereference(); }
        TokenTableIterator &operator++()
        {
            increment();
            return *this;
        }
        TokenTableIterator operator++(int)
        {
            // The copy keeps the old position, so the caller can still dereference it after this
            // iterator has moved on.
            TokenTableIterator before(*this);
            increment();
            return before;
        }
    };

    class ConstTokenTableIterator : public TokenTableIteratorBase
    {
    public:
        // These hide the base typedefs, so generic code that asks for the reference type gets a
        // const token, as operator* returns.
        typedef const IToken *pointer;
        typedef const IToken &reference;
        using TokenTableIteratorBase::TokenTableIteratorBase;
        ~ConstTokenTableIterator() override {}
        const IToken &operator*() const { return dereference(); }
        const IToken *operator->() const { return &dereference(); }
        ConstTokenTableIterator &operator++()
        {
            increment();
            return *this;
        }
        ConstTokenTableIterator operator++(int)
        {
            ConstTokenTableIterator before(*this);
            increment();
            return before;
        }
    };

    class ITokenTable
    {
    public:
        typedef TokenTableIterator iterator;
        typedef ConstTokenTableIterator const_iterator;

        virtual ~ITokenTable() {}
        virtual iterator begin() = 0;
        virtual const_iterator begin() const = 0;
        virtual iterator end() = 0;
        virtual const_iterator end() const = 0;
        virtual iterator operator[](int id) = 0;
        virtual const_iterator operator[](int id) const = 0;
        virtual iterator byName(const std::string &name) = 0;
        virtual const_iterator byName(const std::string &name) const = 0;
        virtual std::ostream &print(std::ostream &out) const = 0;
    };

    std::ostream &operator<<(std::ostream &out, const ITokenTable &table);

    // Every token the SMBIOS table describes, in the order 0xD4 (structures
    // in table order, entries in entry order), 0xD5, 0xD6, 0xDA, with one
    // checksum observer per 0xD4 structure and those of the passwords.
    class TokenTable : public ITokenTable
    {
    public:
        explicit TokenTable(const ISmbiosTable &table);
        ~TokenTable() override;
        // The table deletes its tokens through raw pointers, so a copy would delete them a second
        // time. Tokens also hold on to the address of this object's observer list.
        TokenTable(const TokenTable &) = delete;
        TokenTable &operator=(const TokenTable &) = delete;

        iterator begin() override { return iterator(this, -1); }
        const_iterator begin() const override { return const_iterator(this, -1); }
        // A null table puts the iterator at -2 at once. One end value therefore serves every id
        // search, and begin() on an empty table equals it.
        iterator end() override { return iterator(nullptr, -1); }
        const_iterator end() const override { return const_iterator(nullptr, -1); }
        // An id may occur more than once: incrementing the result visits its further tokens in
        // table order. An unknown id gives an iterator equal to end().
        iterator operator[](int id) override { return iterator(this, id); }
        const_iterator operator[](int id) const override { return const_iterator(this, id); }
        iterator byName(const std::string &name) override;
        const_iterator byName(const std::string &name) const override;
        std::ostream &print(std::ostream &out) const override;

        int tokenCount() const { return static_cast<int>(tokens.size()); }
        // No range check: the index must be from 0 to tokenCount() - 1, which the iterators ensure
        // before they call.
        IToken &tokenAt(int index) const { return *tokens[static_cast<size_t>(index)]; }
        const ChecksumObservers &checksumObservers() const { return observers; }

    private:
        void build(const ISmbiosTable &table);
        void release();

        // Owned here and deleted in release(). The order is the order of iteration, so it also
        // decides which token an id search finds first.
        std::vector<IToken *> tokens;
        ChecksumObservers observers;
    };

    class TokenTableFactory : public virtual factory::IFactory
    {
    public:
        static TokenTableFactory *instance();
        // The shared table, owned by the factory; a null SMBIOS table means
        // the shared one.
        virtual ITokenTable *sharedTable(const ISmbiosTable *table = nullptr) = 0;
        // A new table owned by the caller.
        virtual ITokenTable *createTable(const ISmbiosTable *table) = 0;
    };

    class TokenTableFactoryImpl : public factory::TFactory<TokenTableFactory>
    {
    public:
        ~TokenTableFactoryImpl() override;
        ITokenTable *sharedTable(const ISmbiosTable *table = nullptr) override;
        ITokenTable *createTable(const ISmbiosTable *table) override;

        // Shared by all instances of the factory class, created on the first sharedTable call and
        // deleted by the destructor.
        static ITokenTable *_tablePtr;
    };
}

#endif
