/*
 * Checks the observer that keeps a checksum in CMOS right for a range of bytes. Constructing it
 * attaches it to an accessor, so a write through that accessor makes it recompute the range and
 * store the result if it differs. Announced with a pointer to false it only verifies, and throws
 * on a mismatch. Storing a checksum is itself a write that may upset another range, so the later
 * tests check that chains of ranges settle and that ranges which can never be right still come to
 * an end. The tests prepare and inspect bytes in SimCmos directly, which announces nothing and
 * leaves its access counters alone.
 */
#include "qbsetup/smbios/CmosChecksumObserver.h"
#include "qbsetup/smbios/Exception.h"
#include "tests/qbsetup/smbios/support/SimParts.h"

#include <vector>

#include <gtest/gtest.h>

namespace
{
    const uint32_t I = 0x70, D = 0x71;

    // Bypasses the accessor, so that no observer reacts while the range is being set up.
    void put(SimCmos &sim, uint32_t at, const std::vector<uint8_t> &bytes)
    {
        for (size_t i = 0; i < bytes.size(); ++i)
            sim.at(I, at + static_cast<uint32_t>(i)) = bytes[i];
    }

    std::vector<uint8_t> get(SimCmos &sim, uint32_t at, size_t n)
    {
        std::vector<uint8_t> out;
        for (size_t i = 0; i < n; ++i)
            out.push_back(sim.at(I, at + static_cast<uint32_t>(i)));
        return out;
    }
}

TEST(CmosChecksum, EachAlgorithmStoresItsChecksumOnAWrite)
{
    // The three letters sum to 97 + 98 + 99 = 294 = 0x0126. Type 1 keeps the low byte 0x26, type 0
    // stores the whole word, and type 3 stores it negated: 0x10000 - 0x0126 = 0xFEDA. Type 2 is a
    // CRC, here 0x0A21. Words are stored high byte first.
    struct Case
    {
        int type;
        std::vector<uint8_t> stored; // at 0x20, 0x21
    };
    // "abc" over 0x10..0x12; the byte after a one-byte checksum stays 0xEE.
    const Case cases[] = {{1, {0x26, 0xEE}}, {0, {0x01, 0x26}}, {2, {0x0A, 0x21}}, {3, {0xFE, 0xDA}}};
    for (const Case &c : cases)
    {
        SimCmos sim;
        cmos::CmosRWIo io(sim);
        put(sim, 0x10, {'a', 'b', 'c'});
        put(sim, 0x20, {0xEE, 0xEE});
        smbios::CmosRWChecksumObserver o("range", &io, c.type, I, D, 0x10, 0x12, 0x20);
        // Writes the value already there: the sum stays that of "abc", and the write serves to
        // trigger the observer.
        io.writeByte(I, D, 0x11, 'b');
        EXPECT_EQ(c.stored, get(sim, 0x20, 2)) << "type " << c.type;
    }
    SimCmos sim;
    cmos::CmosRWIo io(sim);
    put(sim, 0x10, {'a', 'b', 'c'});
    // The same calculations without an observer: they return the value and store nothing. The last
    // argument of wordChecksum selects the negated sum.
    EXPECT_EQ(0x26, smbios::byteChecksum(&io, 0x10, 0x12, I, D));
    EXPECT_EQ(0x0126, smbios::wordChecksum(&io, 0x10, 0x12, I, D, false));
    EXPECT_EQ(0xFEDA, smbios::wordChecksum(&io, 0x10, 0x12, I, D, true));
    EXPECT_EQ(0x0A21, smbios::wordCrc(&io, 0x10, 0x12, I, D));
    // A range of zeros gives zero for the CRC as well, and the negated sum of zero is zero again,
    // not 0x10000.
    EXPECT_EQ(0, smbios::wordCrc(&io, 0x30, 0x3F, I, D));
    EXPECT_EQ(0, smbios::wordChecksum(&io, 0x30, 0x3F, I, D, true));
    EXPECT_EQ(0, smbios::byteChecksum(&io, 0x12, 0x10, I, D)) << "first above last reads nothing";
}

TEST(CmosChecksum, WordChecksumGoesHighByteFirstAndACorrectOneIsNotRewritten)
{
    SimCmos sim;
    cmos::CmosRWIo io(sim);
    for (uint32_t o = 0x10; o <= 0x2D; ++o)
        sim.at(I, o) = 0xF0;
    smbios::CmosRWChecksumObserver o("range", &io, 0, I, D, 0x10, 0x2D, 0x2E);
    io.writeByte(I, D, 0x10, 0xF1);
    // The range has 30 bytes, 29 of 0xF0 and one of 0xF1, so the sum is 7201 = 0x1C21. That needs
    // both bytes: 0x1C goes to 0x2E and 0x21 to 0x2F.
    const uint32_t sum = 0xF0 * 30 + 1;
    EXPECT_EQ((std::vector<uint8_t>{static_cast<uint8_t>(sum >> 8), static_cast<uint8_t>(sum)}), get(sim, 0x2E, 2));

    const unsigned writes = sim.dataWrites;
    io.writeByte(I, D, 0x10, 0xF1);
    EXPECT_EQ(writes + 1, sim.dataWrites) << "only the value itself is written";
}

TEST(CmosChecksum, AnObserverWithoutRangeNeverTouchesCmos)
{
    SimCmos sim;
    cmos::CmosRWIo io(sim);
    // Type 9 is no known algorithm, yet nothing is thrown: a range and checksum location of all
    // zeros makes the observer return before it looks at the type.
    smbios::CmosRWChecksumObserver o("none", &io, 9, I, D, 0, 0, 0);
    io.writeByte(I, D, 0x50, 1);
    EXPECT_EQ(1u, sim.dataWrites);
    EXPECT_EQ(0u, sim.dataReads);
}

TEST(CmosChecksum, ARangePastItsBankIsRefusedBeforeItsChecksumIsWritten)
{
    struct Case
    {
        const char *name;
        int type;
        uint32_t first, last, checksum;
        const char *text;
    };
    const Case cases[] = {
        // A password of length 0 at location 0 describes the range 0 .. 2^32 - 1.
        {"wrapped", 1, 0x00, 0xFFFFFFFF, 0x7F,
         "Internal error: CMOS bytes 0 to 4294967295 run past the end of their bank."},
        // A password of length 8 at 0xFC: its checksum would sum 0xFC .. 0x103.
        {"eight at 0xFC", 1, 0xFC, 0x103, 0x7F, "Internal error: CMOS bytes 252 to 259 run past the end of their bank."},
        // A word checksum whose low byte would lie in the next bank.
        {"word at 0xFF", 0, 0x10, 0x12, 0xFF, "Internal error: CMOS bytes 255 to 256 run past the end of their bank."},
    };
    for (const Case &c : cases)
    {
        SimCmos sim;
        cmos::CmosRWIo io(sim);
        smbios::CmosRWChecksumObserver o(c.name, &io, c.type, I, D, c.first, c.last, c.checksum);
        // A marker at the checksum location of the first two cases, which would be lost if a
        // checksum were stored.
        sim.at(I, 0x7F) = 0x33;
        bool verify = false;
        try
        {
            io.notify(&verify);
            ADD_FAILURE() << c.name << ": verified";
        }
        catch (const smbios::InternalError &e)
        {
            EXPECT_EQ(c.text, std::string(e.what())) << c.name;
        }
        EXPECT_EQ(0u, sim.dataReads) << c.name << ": refused before reading";
        // The accessor writes the byte first and tells its observers afterwards, so the caller
        // gets an exception although the byte has been changed.
        EXPECT_THROW(io.writeByte(I, D, 0x11, 0x01), smbios::InternalError) << c.name;
        EXPECT_EQ(1u, sim.dataWrites) << c.name << ": only the byte itself is written";
        EXPECT_EQ(0x01, sim.at(I, 0x11)) << c.name;
        EXPECT_EQ(0x33, sim.at(I, 0x7F)) << c.name;
    }
}

TEST(CmosChecksum, VerifyModeReportsEveryAlgorithm)
{
    SimCmos sim;
    cmos::CmosRWIo io(sim);
    put(sim, 0x10, {'a', 'b', 'c'});
    put(sim, 0x20, {0x12, 0x34});
    // The stored word 0x1234 = 4660 is not the CRC 0x0A21 = 2593. The report gives the results of
    // all four algorithms, so that a wrongly declared type can be recognised by the one that
    // matches.
    smbios::CmosRWChecksumObserver o("DMI type 0xd4 area", &io, 2, I, D, 0x10, 0x12, 0x20);
    // The argument of notify points to a bool: false means check and throw, true means repair. An
    // ordinary write passes a null pointer and repairs too.
    bool verify = false;
    try
    {
        io.notify(&verify);
        FAIL() << "no mismatch reported";
    }
    catch (const smbios::InvalidChecksum &e)
    {
        EXPECT_EQ("DMI type 0xd4 area\n"
                  "Checksum check for CMOS value does not match.\n"
                  "SMBIOS-specified checksum type is Word CRC. Type 2\n"
                  "Checking alternate checksum algorithm results.\n"
                  "Calculated (Type 0) word checksum is: 294\n"
                  "Calculated (Type 1) byte checksum is: 38\n"
                  "Calculated (Type 2) word crc is: 2593\n"
                  "Calculated (Type 3) 1's complement word checksum is: 65242\n"
                  "Actual data value is: 4660\n"
                  "Calculated data value is: 2593\n"
                  "Start: 16\n"
                  "End: 18\n"
                  "Checksum Loc: 32\n"
                  "Index Port: 112\n"
                  "Data Port: 113\n",
                  std::string(e.what()));
    }
    EXPECT_EQ((std::vector<uint8_t>{0x12, 0x34}), get(sim, 0x20, 2)) << "verify mode writes nothing";
    bool fix = true;
    io.notify(&fix);
    EXPECT_EQ((std::vector<uint8_t>{0x0A, 0x21}), get(sim, 0x20, 2));
}

TEST(CmosChecksum, UnknownTypeFailsAfterTheWrite)
{
    struct Case
    {
        int type;
        const char *text;
    };
    // The type is printed in hexadecimal without a prefix, and a negative one as its unsigned
    // 32-bit value.
    const Case cases[] = {{4, "Unknown checksum type encountered: 4"},
                          {0x1F, "Unknown checksum type encountered: 1f"},
                          {-1, "Unknown checksum type encountered: ffffffff"}};
    for (const Case &c : cases)
    {
        SimCmos sim;
        cmos::CmosRWIo io(sim);
        smbios::CmosRWChecksumObserver o("x", &io, c.type, I, D, 0x10, 0x12, 0x20);
        try
        {
            io.writeByte(I, D, 0x11, 0x77);
            ADD_FAILURE() << "type " << c.type << " accepted";
        }
        catch (const smbios::IException &e)
        {
            EXPECT_EQ(c.text, std::string(e.what()));
            // Callers that catch InvalidChecksum to handle a mismatch must not catch this error
            // along with it.
            EXPECT_EQ(nullptr, dynamic_cast<const smbios::InvalidChecksum *>(&e));
        }
        EXPECT_EQ(0x77, sim.at(I, 0x11));
        // The type is rejected before the range is read, but the caller's own byte is already in
        // place.
        EXPECT_EQ(0u, sim.dataReads);
    }
}

TEST(CmosChecksum, CopiesStayAttachedOnceEach)
{
    SimCmos sim;
    cmos::CmosRWIo io(sim);
    std::vector<smbios::CmosRWChecksumObserver> kept;
    {
        smbios::CmosRWChecksumObserver local("r", &io, 1, I, D, 0x10, 0x12, 0x20);
        kept.reserve(4);
        // The copy attaches itself to the accessor as a separate observer, and the destructor of
        // local removes only its own attachment. The copy alone must still keep the checksum
        // right.
        kept.push_back(local);
        EXPECT_EQ(2u, io.observerCount());
    }
    EXPECT_EQ(1u, io.observerCount());
    io.writeByte(I, D, 0x10, 5);
    EXPECT_EQ(5, sim.at(I, 0x20));

    // Made without an accessor, so it is attached nowhere, and taking over the values of kept[0]
    // does not attach it either.
    smbios::CmosRWChecksumObserver other("o", nullptr, 1, I, D, 0x10, 0x12, 0x21);
    other = kept[0];
    EXPECT_EQ(1u, io.observerCount()) << "assignment changes no attachment";
    kept.clear();
    EXPECT_EQ(0u, io.observerCount());
}

namespace
{
    struct Range
    {
        int type;
        uint32_t first, last, checksum;
        uint32_t dataPort = D;
    };

    // Counts the rounds of an announcement: every round tells it once.
    struct RoundCounter : observer::IObserver
    {
        void update(observer::IObservable *, void *) override { ++rounds; }
        unsigned rounds = 0;
    };
}

// A checksum inside its own range may have no right value. In the first case the other bytes are
// 0x10, 0x42, 0x13 and 0x14, which sum to 0x79, so storing the sum always changes it by 0x79
// again. The test therefore limits the work done instead of expecting particular bytes.
TEST(CmosChecksum, RangesCoveringTheirOwnOrEachOthersChecksumsEnd)
{
    // Pairs of ranges as four 0xD6 passwords make them, each password range
    // covering its own checksum.
    std::vector<Range> passwords;
    for (uint32_t i = 0; i < 4; ++i)
    {
        // The first password gets a byte checksum at 0x41 inside 0x40..0x43 and a word checksum at
        // 0x45 inside 0x44..0x47; the next one starts 8 bytes higher.
        passwords.push_back({1, 0x40 + 8 * i, 0x43 + 8 * i, 0x41 + 8 * i});
        passwords.push_back({0, 0x44 + 8 * i, 0x47 + 8 * i, 0x45 + 8 * i});
    }
    std::vector<Range> six(passwords.begin(), passwords.begin() + 6);
    const std::vector<std::vector<Range>> cases = {
        {{1, 0x10, 0x14, 0x12}},                         // covers its own checksum
        {{0, 0x10, 0x20, 0x15}},                         // a word checksum inside its range
        {{1, 0x10, 0x14, 0x30}, {1, 0x30, 0x34, 0x12}},  // each covers the other's
        {{2, 0x10, 0x14, 0x30}, {3, 0x2F, 0x34, 0x13}, {1, 0x00, 0x40, 0x41}},
        // Behind a data port that is no CMOS port every byte reads 0xFF and
        // no checksum keeps what is written.
        {{1, 0x10, 0x14, 0x20, D + 4}, {0, 0x10, 0x14, 0x22, D + 4}},
        six,
        passwords,
    };
    for (const auto &ranges : cases)
    {
        SimCmos sim;
        sim.tracing = false;
        cmos::CmosRWIo io(sim);
        for (uint32_t o = 0x10; o < 0x80; ++o)
            sim.at(I, o) = static_cast<uint8_t>(o);
        RoundCounter counter;
        io.attach(&counter);
        std::vector<smbios::CmosRWChecksumObserver> observers;
        // Without the reserve a growing vector would copy the observers, and copies attach
        // themselves anew, which could change the order in which the accessor tells them.
        observers.reserve(ranges.size());
        for (const Range &r : ranges)
            observers.emplace_back("loop", &io, r.type, I, r.dataPort, r.first, r.last, r.checksum);
        io.writeByte(I, D, 0x11, 0x42);
        // Includes the counter. With all eight password ranges this is 9, so at most 10 rounds are
        // allowed.
        const unsigned announced = static_cast<unsigned>(io.observerCount());
        EXPECT_LE(counter.rounds, announced + 1) << ranges.size() << " ranges";
        // One write for the byte itself, then at most two bytes per range in each round. For a
        // single range that is 1 + 2 * 1 * 3 = 7.
        EXPECT_LE(sim.dataWrites, 1 + 2 * ranges.size() * (announced + 1)) << ranges.size() << " ranges";
        // The checksum observers detach themselves when destroyed; this plain one has to be taken
        // off by hand.
        io.detach(&counter);
    }
}

TEST(CmosChecksum, AChainOfRangesSettles)
{
    // The second range covers the first one's checksum, the third the
    // second's: one write must leave all three right, whichever of them the
    // accessor tells first. Listed from the last of the chain, every range
    // is right only once the ranges listed after it have been fixed, so the
    // fix of each must be announced again.
    const Range chain[] = {{1, 0x40, 0x44, 0x50}, {1, 0x50, 0x54, 0x60}, {1, 0x60, 0x64, 0x70}};
    for (bool lastFirst : {false, true})
    {
        SimCmos sim;
        cmos::CmosRWIo io(sim);
        std::vector<smbios::CmosRWChecksumObserver> observers;
        observers.reserve(3);
        for (int i = 0; i < 3; ++i)
        {
            const Range &r = chain[lastFirst ? 2 - i : i];
            observers.emplace_back("chain", &io, r.type, I, D, r.first, r.last, r.checksum);
        }
        // The other bytes are zero, so 9 must travel through 0x50 and 0x60 to 0x70. If the last
        // range is told first, it still sums to 0 in the first round and becomes right only after
        // the two before it have been stored and announced.
        io.writeByte(I, D, 0x42, 0x09);
        EXPECT_EQ(0x09, sim.at(I, 0x50)) << lastFirst;
        EXPECT_EQ(0x09, sim.at(I, 0x60)) << lastFirst;
        EXPECT_EQ(0x09, sim.at(I, 0x70)) << lastFirst;
    }
}
