// An SMBIOS structure table of arbitrary bytes behind a valid entry point,
// read into the token table with CMOS behind the simulated ports and SMI
// through the mock file. Beside "no crash and no hang": the tokens come in
// the order 0xD4, 0xD5, 0xD6, 0xDA, a lookup by id finds the first token of
// that id, and every token operation ends in a token, a value or one of the
// library's exceptions.
#include "qbsetup/smbios/CmosRWFactory.h"
#include "tests/fuzz/qbsetup/smbios/FuzzImage.h"
#include "tests/qbsetup/smbios/support/PlatformScope.h"
#include "tests/qbsetup/smbios/support/ScratchDir.h"
#include "qbsetup/smbios/Smi.h"
#include "tests/qbsetup/smbios/support/SmbiosImage.h"
#include "tests/qbsetup/support/FakePlatform.h"
#include "qbsetup/smbios/TokenTable.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

struct Files {
    ScratchDir scratch;
    std::string mock = scratch.file("smi.mock");
    smbiosfuzz::FuzzImage image;
};

int rank(const std::string& tokenClass)
{
    static const std::map<std::string, int> ranks = {{"TokenD4", 0}, {"TokenD5", 1}, {"TokenD6", 2}, {"TokenDA", 3}};
    auto it = ranks.find(tokenClass);
    check(it != ranks.end());
    return it->second;
}

template <class Action>
void guarded(Action action)
{
    try {
        action();
    } catch (const smbios::IException&) {
    }
}

void exercise(smbios::IToken& t)
{
    std::ostringstream out;
    guarded([&] { t.print(out); });
    if (t.isString()) {
        uint8_t buffer[300];
        guarded([&] {
            const std::string value = t.getString(buffer, sizeof buffer);
            check(value.size() <= t.getStringLength());
        });
        const uint8_t bytes[3] = {0x41, 0x42, 0x43};
        guarded([&] { t.setString(bytes, sizeof bytes); });
    }
    if (t.isBool()) {
        guarded([&] { t.isActive(); });
        guarded([&] { t.activate(); });
    }
    if (auto* c = dynamic_cast<smbios::ICmosToken*>(&t)) {
        uint16_t index, data;
        uint8_t location;
        guarded([&] { c->cmosLocation(index, data, location); });
    }
    if (auto* s = dynamic_cast<smbios::ISmiToken*>(&t))
        s->smiLocation(nullptr, nullptr, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Files files;
    // Token structures are at most 255 bytes; a few dozen of them show
    // every walk while each input stays quick.
    if (size > 0x2000)
        return 0;
    files.image.placeTable(data, static_cast<uint16_t>(size), 1);

    SimCmos cmos;
    cmos.tracing = false;
    qbtest::FakePlatform platform(cmos, qbtest::processFake().absentDriver());
    smbiostest::resetPlatformFactories();
    smbiostest::resetSmbiosFactories();
    smbiostest::makeFactory<cmos::CmosRWFactory, cmos::CmosRWFactoryImpl>(platform);
    smbiostest::useMemoryImage(files.image.path(), 1, 0, smbiosfuzz::FuzzImage::kEntryAt);
    smi::SmiFactory::instance()->setMode(1);
    smi::SmiFactory::instance()->setParameter("smiFile", files.mock);

    try {
        smbios::ITokenTable& table = *smbios::TokenTableFactory::instance()->sharedTable(nullptr);
        int last = 0;
        std::map<int, smbios::IToken*> firstById;
        for (smbios::ITokenTable::iterator it = table.begin(); it != table.end(); ++it) {
            const int r = rank(it->tokenClass());
            check(r >= last);
            last = r;
            check(it->tokenId() >= 0 && it->tokenId() <= 0xFFFF);
            firstById.emplace(it->tokenId(), &*it);
        }
        size_t exercised = 0;
        for (const auto& entry : firstById) {
            check(&*table[entry.first] == entry.second);
            if (exercised++ < 32)
                exercise(*entry.second);
        }
    } catch (const smbios::IException&) {
    }
    smbiostest::resetPlatformFactories();
    smbiostest::resetSmbiosFactories();
    return 0;
}
