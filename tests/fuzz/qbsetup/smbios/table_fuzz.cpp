// The entry-point search and table walk over an arbitrary BIOS area, through
// the library's own file-backed memory (or, built with MAPPED_WINDOWS, its
// mapped windows), and the system-information queries on top. Every
// failure must be one of the library's exceptions, the walk must end, and
// the queries never throw.
#include "tests/qbsetup/smbios/support/FactoryScope.h"
#include "tests/qbsetup/support/FakePlatform.h"
#include "tests/fuzz/qbsetup/smbios/FuzzArea.h"
#include "tests/fuzz/qbsetup/smbios/FuzzImage.h"
#include "qbsetup/smbios/SmbiosTable.h"
#include "qbsetup/smbios/SystemInfo.h"

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

namespace {

#ifdef MAPPED_WINDOWS
constexpr int32_t kMemoryMode = 0;
#else
constexpr int32_t kMemoryMode = 1;
#endif

void checkText(char* text) {
    if (text != nullptr) {
        size_t length = std::strlen(text);
        if (length == 0 || text[length - 1] == ' ')
            std::abort();   // empty or unstripped text handed out
    }
    freeQueryString(text);
}

void walk(smbios::ISmbiosTable& table) {
    const uint32_t length = table.entryPoint().tableLength;
    uint32_t visited = 0;
    for (auto it = table.begin(); it != table.end(); ++it) {
        // Every structure takes its header and the two zero bytes after
        // its strings at least.
        if (++visited > length / 6 + 1)
            std::abort();   // a walk that does not advance
        try {
            const smbios::ISmbiosItem& item = *it;
            if (item.size() > length || item.size() < 6 || item.formattedLength() < 4)
                std::abort();
            // Strings until the first that does not exist.
            for (unsigned n = 1; n < 256; ++n) {
                const char* s = item.stringByNumber(static_cast<uint8_t>(n));
                if (std::strlen(s) >= item.size())
                    std::abort();
            }
        } catch (const smbios::IException&) {
        }
    }
    std::ostringstream out;
    try {
        out << table;
    } catch (const smbios::IException&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static smbiosfuzz::FuzzImage image;
    // The memory factory instance() makes takes the recording fake, whose
    // memory device reads the image.
    qbtest::processFake();
    if (size > smbiosfuzz::kAreaSize)
        size = smbiosfuzz::kAreaSize;
    image.place(smbiosfuzz::kAreaStart, data, size);
    smbiostest::FactoryScope scope;
    smbiostest::useMemoryImage(image.path(), kMemoryMode, size > 0 ? data[0] & 1 : 0);
    try {
        smbios::ISmbiosTable* table = smbios::SmbiosFactory::instance()->sharedTable();
        walk(*table);
        // The cached second walk must see the same structures.
        walk(*table);
    } catch (const smbios::IException&) {
    }
    int first = querySystemId();
    if (querySystemId() != first)
        std::abort();
    (void)isVendorSystem();
    checkText(queryBiosVersion());
    checkText(querySystemName());
    checkText(queryVendorName());
    (void)queryErrorString();
    return 0;
}
