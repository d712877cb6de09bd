/*
 * Checks how BIOS tokens are collected from SMBIOS structures of types 0xD4, 0xD5, 0xD6 and 0xDA,
 * and what stays behind when that fails. A test describes the structures in an image, opens a
 * PlatformScope on it and asks the token factory for the shared table, which is built on that
 * first request. Iterators then list or look up tokens, and the number of checksum observers shows
 * what the build registered with the shared CMOS access object.
 */
#include "qbsetup/smbios/CmosRWFactory.h"
#include "tests/qbsetup/smbios/support/PlatformScope.h"
#include "qbsetup/smbios/TokenTable.h"

#include <functional>
#include <memory>
#include <sstream>

#include "tests/qbsetup/smbios/support/WhatOf.h"

#include <gtest/gtest.h>

using namespace smbiostest;

namespace
{
    // Null leaves the SMBIOS table to the factory. The result belongs to the factory, and a new
    // PlatformScope leads to a new table, so the reference should not be kept from one scope to
    // the next.
    smbios::ITokenTable &sharedTokens()
    {
        return *smbios::TokenTableFactory::instance()->sharedTable(nullptr);
    }

    // An id of -1 matches every token. A token is written as its class and its id in hex, so id
    // 0x10 of a 0xD4 structure reads "TokenD4:10".
    std::vector<std::string> walk(smbios::ITokenTable &table, int id)
    {
        std::vector<std::string> seen;
        for (smbios::ITokenTable::iterator it = table[id]; it != table.end(); ++it)
        {
            std::ostringstream s;
            s << it->tokenClass() << ":" << std::hex << it->tokenId();
            seen.push_back(s.str());
        }
        return seen;
    }

    // The structures are out of type order on purpose, so that a table in image order would be
    // noticed. Id 0x0010 occurs in both the 0xDA and the first 0xD4 structure to give a lookup two
    // matches, and 0xD401 has no entries, so it adds an observer but no token.
    SmbiosImage everyKind()
    {
        PasswordFields d5;
        d5.id = 0x5C;
        PasswordFields d6;
        d6.id = 0x5D;
        d6.location = 0x50;
        d6.checksumAt = 0x58;
        d6.second = {0, 0x60, 0x6F, 0x70};
        SmbiosImage image;
        image.add(smiTokenStructure(0xDA00, 0xB2, 0x5A, {{0x0010, 0x0123, 1}, {0x0011, 0x0124, 2}}))
            .add(cmosTokenStructure(0xD400, 0x70, 0x71, 1, 0x10, 0x1F, 0x20,
                                    {{0x0010, 0x30, 0xFE, 0x01}, {0xC000, 0x31, 0x00, 10}}))
            .add(passwordStructure(0xD6, 0xD600, d6))
            .add(cmosTokenStructure(0xD401, 0x72, 0x73, 0, 0x00, 0x00, 0x00, {}))
            .add(passwordStructure(0xD5, 0xD500, d5))
            .add(endOfTable());
        return image;
    }
}

TEST(TokenTable, TokensComeInTypeOrderAndLookupsFindTheFirst)
{
    PlatformScope scope(everyKind());
    smbios::ITokenTable &table = sharedTokens();
    EXPECT_EQ((std::vector<std::string>{"TokenD4:10", "TokenD4:c000", "TokenD5:5c", "TokenD6:5d", "TokenDA:10",
                                        "TokenDA:11"}),
              walk(table, -1));
    EXPECT_EQ((std::vector<std::string>{"TokenD4:10", "TokenDA:10"}), walk(table, 0x10));
    // Cut to 16 bits, 0x10010 would become 0x0010 and match two tokens.
    EXPECT_TRUE(walk(table, 0x10010).empty()) << "an id outside 16 bits matches nothing";

    // The iterator keeps the id it was made with: one step goes from the 0xD4 token past three
    // others to the 0xDA token, and further steps stay at the end.
    smbios::ITokenTable::iterator it = table[0x10];
    EXPECT_EQ("TokenD4", it->tokenClass());
    smbios::ITokenTable::iterator before = it++;
    EXPECT_EQ("TokenD4", before->tokenClass());
    EXPECT_EQ("TokenDA", (*it).tokenClass());
    ++it;
    EXPECT_TRUE(it == table.end());
    ++it;
    EXPECT_TRUE(it == table.end());
    EXPECT_EQ("tried to dereference non-existent token", whatOf([&] { *it; }));
    EXPECT_THROW(*table[0x77], smbios::DerefNullPointer);
    EXPECT_TRUE(table[-1] == table.begin());

    // One observer per 0xD4 structure, then the passwords' own.
    const auto &observers = dynamic_cast<smbios::TokenTable &>(table).checksumObservers();
    EXPECT_EQ(2u + 1u + 2u, observers.size());

    std::ostringstream printed;
    printed << table;
    EXPECT_EQ("Token Table", printed.str());
    EXPECT_THROW(table.byName("x"), smbios::NotImplemented);

    const smbios::ITokenTable &constTable = table;
    // The step is applied to the iterator before the dereference, so this reads the second token,
    // 0xC000.
    EXPECT_EQ(0xC000, (*++constTable.begin()).tokenId());
}

TEST(TokenTable, EntryListsWithoutTheirEndStopAtTheStructure)
{
    struct Case
    {
        Structure structure;
        std::vector<std::string> tokens;
    };
    // A list ends at an entry with id 0xFFFF, or at the end of the structure when that entry is
    // left out by the final false. An end entry in first place hides the valid entry with id 2
    // behind it.
    const std::vector<Case> cases = {
        {cmosTokenStructure(0xD410, 0x70, 0x71, 1, 0, 0, 0, {{1, 0x30, 0, 1}, {2, 0x31, 0, 1}}, false),
         {"TokenD4:1", "TokenD4:2"}},
        {cmosTokenStructure(0xD411, 0x70, 0x71, 1, 0, 0, 0, {{0xFFFF, 0x30, 0, 1}, {2, 0x31, 0, 1}}), {}},
        {cmosTokenStructure(0xD412, 0x70, 0x71, 1, 0, 0, 0, {}, false), {}},
        {smiTokenStructure(0xDA10, 0xB2, 0x5A, {{7, 1, 1}, {8, 2, 2}}, false), {"TokenDA:7", "TokenDA:8"}},
        {smiTokenStructure(0xDA11, 0xB2, 0x5A, {{0xFFFF, 1, 1}, {8, 2, 2}}), {}},
        // A last entry that ends exactly at the end of the structure's bytes
        // (its value would be the two zero bytes after the formatted area)
        // is not one.
        {[] {
             // Adds id 9 and location 1, four of the six bytes of an entry.
             Structure s = smiTokenStructure(0xDA12, 0xB2, 0x5A, {{7, 1, 1}}, false);
             s.fields.insert(s.fields.end(), {9, 0, 1, 0});
             return s;
         }(),
         {"TokenDA:7"}},
    };
    for (const Case &c : cases)
    {
        SmbiosImage image;
        image.add(c.structure).add(endOfTable());
        // A scope for each case, so that its tokens come from its own image and not from the table
        // of the case before.
        PlatformScope scope(image);
        EXPECT_EQ(c.tokens, walk(sharedTokens(), -1)) << std::hex << c.structure.handle;
    }
}

TEST(TokenTable, AnEmptyTableHasNoTokens)
{
    SmbiosImage image;
    image.add(biosInformation("Tarnwick", "1.0")).add(endOfTable());
    PlatformScope scope(image);
    smbios::ITokenTable &table = sharedTokens();
    EXPECT_TRUE(table.begin() == table.end());
    EXPECT_EQ("tried to dereference non-existent token", whatOf([&] { *table.begin(); }));

    // Token structures behind a structure shorter than its header are not
    // part of the table.
    SmbiosImage broken;
    broken.add(biosInformation("Tarnwick", "1.0"))
        .addBytes({0x84, 0x02, 0x00, 0x00})
        .add(cmosTokenStructure(0xD400, 0x70, 0x71, 1, 0x10, 0x1F, 0x20, {{1, 0x10, 0, 1}}))
        .add(endOfTable());
    // Opens while the first scope is still alive, so the tokens are fetched again and the earlier
    // reference is not used any more.
    PlatformScope brokenScope(broken);
    EXPECT_TRUE(walk(sharedTokens(), -1).empty());
}

TEST(TokenTable, FactoryBuildsOnceAndRefusesOtherModes)
{
    PlatformScope scope(everyKind());
    smbios::TokenTableFactory *f = smbios::TokenTableFactory::instance();
    // The mode is looked at when a table is built. That is why 2 is refused here but does no harm
    // further down, where the shared table already exists.
    f->setMode(2);
    EXPECT_THROW(f->sharedTable(nullptr), smbios::InvalidTokenTableMode);
    EXPECT_EQ(nullptr, smbios::TokenTableFactoryImpl::_tablePtr);
    f->setMode(-1);
    EXPECT_THROW(delete f->createTable(smbios::SmbiosFactory::instance()->sharedTable()),
                 smbios::InvalidTokenTableMode);
    f->setMode(1);
    smbios::ITokenTable *shared = f->sharedTable(nullptr);
    smbios::SmbiosTable other;
    // Once the shared table exists, the SMBIOS table passed in makes no difference, not even one
    // that was never loaded.
    EXPECT_EQ(shared, f->sharedTable(&other));
    f->setMode(2);
    EXPECT_EQ(shared, f->sharedTable(nullptr));
    std::unique_ptr<smbios::ITokenTable> empty;
    f->setMode(0);
    // Mode 0 builds as well as mode 1. The caller owns this table, and it has no tokens because
    // its SMBIOS table holds no structures.
    empty.reset(f->createTable(&other));
    EXPECT_TRUE(empty->begin() == empty->end());
}

TEST(TokenTable, AFailedBuildLeavesNoObserverBehind)
{
    {
        PlatformScope scope(everyKind());
        // A CMOS mode that the factory refuses makes the build fail while it needs the CMOS access
        // object.
        cmos::CmosRWFactory::instance()->setMode(7);
        EXPECT_THROW(smbios::TokenTableFactory::instance()->sharedTable(nullptr), cmos::InvalidCmosRWMode);
        EXPECT_EQ(nullptr, smbios::TokenTableFactoryImpl::_tablePtr);
        cmos::CmosRWFactory::instance()->setMode(0);
        sharedTokens();
        // Five is the number a single successful build registers, so an observer left over from
        // the failed attempt would raise it.
        EXPECT_EQ(5u, dynamic_cast<cmos::Suppressable *>(cmos::CmosRWFactory::instance()->sharedCmosRW())
                          ->observerCount());
    }
    // A broken 0xDA structure at the end of the table fails the build after
    // the 0xD4 observer and token were made.
    SmbiosImage image;
    image.add(cmosTokenStructure(0xD400, 0x70, 0x71, 1, 0x10, 0x1F, 0x20, {{1, 0x10, 0, 1}}));
    Structure broken = smiTokenStructure(0xDA00, 0xB2, 0x5A, {{2, 1, 1}});
    // A string list without its end, in the last structure of the image, makes the item fail to
    // parse.
    broken.strings = {"unterminated"};
    broken.terminated = false;
    image.add(broken);
    PlatformScope scope(image);
    EXPECT_THROW(smbios::TokenTableFactory::instance()->sharedTable(nullptr), smbios::ParseException);
    EXPECT_EQ(nullptr, smbios::TokenTableFactoryImpl::_tablePtr);
    // The 0xD4 observer was already registered when the build failed, so zero means that it was
    // taken back.
    EXPECT_EQ(0u, dynamic_cast<cmos::Suppressable *>(cmos::CmosRWFactory::instance()->sharedCmosRW())
                      ->observerCount());
}
