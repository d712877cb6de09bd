// The checksum pass that one token write sets off, over tables whose ranges
// never all come right (each covers its own checksum) and over a long chain
// that does settle: rounds, CMOS traffic and time. A benchmark run by hand,
// not a test.
#include "qbsetup/smbios/CmosRWFactory.h"
#include "tests/qbsetup/support/FakePlatform.h"
#include "tests/qbsetup/smbios/support/PlatformScope.h"
#include "qbsetup/smbios/TokenTable.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace smbiostest;

namespace {

// Tells how many rounds an announcement took: each round tells it once.
struct RoundCounter : observer::IObserver {
    void update(observer::IObservable*, void*) override { ++rounds; }
    unsigned rounds = 0;
};

// Four 0xD6 passwords of 4 bytes, each with a byte checksum inside its own
// range and a second range whose word checksum lies inside that range too:
// eight observers, none of which can ever be right.
SmbiosImage fourPasswords()
{
    SmbiosImage image;
    for (uint8_t i = 0; i < 4; ++i) {
        PasswordFields p;
        p.id = static_cast<uint16_t>(0x5C + i);
        p.length = 4;
        p.indexPort = 0x70;
        p.dataPort = 0x71;
        p.location = static_cast<uint8_t>(0x40 + 16 * i);
        p.checksumType = 1;
        p.checksumAt = static_cast<uint8_t>(p.location + 1);
        const uint8_t second = static_cast<uint8_t>(p.location + 4);
        p.second = {0, second, static_cast<uint8_t>(second + 7), static_cast<uint8_t>(second + 3)};
        image.add(passwordStructure(0xD6, static_cast<uint16_t>(0xD600 + i), p));
    }
    return image.add(endOfTable());
}

// 64 0xD4 structures, one byte-checksummed range each: range i covers
// `span` bytes from first + step * i, its checksum lies `checksumAfter`
// bytes into it, and range 0 holds a token of `tokenLength` bytes.
SmbiosImage sixtyFourRanges(uint8_t step, uint8_t span, uint8_t checksumAfter, uint8_t tokenLength, bool lastFirst)
{
    SmbiosImage image;
    for (int n = 0; n < 64; ++n) {
        const int i = lastFirst ? 63 - n : n;
        const uint8_t first = static_cast<uint8_t>(0x10 + step * i);
        std::vector<D4Entry> entries;
        if (i == 0)
            entries.push_back({0xC000, first, 0, tokenLength});
        image.add(cmosTokenStructure(static_cast<uint16_t>(0xD400 + i), 0x70, 0x71, 1, first,
                                     static_cast<uint8_t>(first + span - 1),
                                     static_cast<uint8_t>(first + checksumAfter), entries));
    }
    return image.add(endOfTable());
}

// Each range of 8 bytes holds its own checksum: none can ever be right.
SmbiosImage sixtyFourOwnChecksums() { return sixtyFourRanges(2, 8, 1, 4, false); }

// Each range of 3 bytes covers the checksum of the one before it, listed
// from the end of the chain: the pass settles after 64 rounds.
SmbiosImage sixtyFourChained() { return sixtyFourRanges(3, 3, 3, 2, true); }

void figures(const char* name, const SmbiosImage& image, int tokenId)
{
    double slowest = 0;
    unsigned rounds = 0, reads = 0, writes = 0;
    size_t observers = 0;
    bool settled = false;
    for (int run = 0; run < 5; ++run) {
        PlatformScope scope(image);
        scope.cmos.tracing = false;
        for (uint32_t o = 0; o < 256; ++o)
            scope.cmos.at(0x70, o) = static_cast<uint8_t>(o | 1);
        smbios::ITokenTable* table = smbios::TokenTableFactory::instance()->sharedTable(nullptr);
        observers = dynamic_cast<smbios::TokenTable&>(*table).checksumObservers().size();
        smbios::IToken& token = *(*table)[tokenId];
        RoundCounter counter;
        auto* accessor = dynamic_cast<observer::IObservable*>(cmos::CmosRWFactory::instance()->sharedCmosRW());
        accessor->attach(&counter);
        scope.cmos.dataReads = scope.cmos.dataWrites = 0;
        const uint8_t value[4] = {9, 8, 7, 6};
        const auto start = std::chrono::steady_clock::now();
        token.setString(value, 4);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        slowest = std::max(slowest, ms);
        rounds = counter.rounds;
        reads = scope.cmos.dataReads;
        writes = scope.cmos.dataWrites;
        accessor->detach(&counter);
        bool verify = false;
        try {
            accessor->notify(&verify);
            settled = true;
        } catch (const smbios::IException&) {
            settled = false;
        }
    }
    std::printf("%-34s %10zu %8u %12u %12u %12.3f %8s\n", name, observers, rounds, reads, writes, slowest,
                settled ? "yes" : "no");
}

}  // namespace

int main()
{
    // The recording fake is the process's platform: nothing reaches the machine.
    qbtest::processFake();
    std::printf("One token write and the checksum pass it sets off (slowest of 5 runs)\n");
    std::printf("(rounds as a further observer of the accessor counts them)\n");
    std::printf("%-34s %10s %8s %12s %12s %12s %8s\n", "table", "observers", "rounds", "byte reads", "byte writes",
                "write ms", "right");
    figures("four 0xD6 passwords, never right", fourPasswords(), 0x5C);
    figures("64 own checksums, never right", sixtyFourOwnChecksums(), 0xC000);
    figures("64 ranges in a chain, settles", sixtyFourChained(), 0xC000);
    return 0;
}
