// The entry-point search and table walk over an arbitrary BIOS area, through
// the library's own file-backed memory, and the system-information queries
// on top. Every failure must be one of the library's exceptions, the walk
// must end, and the queries never throw.
#include "FactoryScope.h"
#include "FuzzArea.h"
#include "SmbiosTable.h"
#include "SystemInfo.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

namespace {

std::string g_image;

void removeImage() { unlink(g_image.c_str()); }

const std::string& imagePath() {
    if (g_image.empty()) {
        char pattern[] = "/tmp/smbios-fuzz-XXXXXX";
        int fd = mkstemp(pattern);
        if (fd < 0)
            std::abort();
        close(fd);
        g_image = pattern;
        std::atexit(removeImage);
    }
    return g_image;
}

void writeImage(const uint8_t* data, size_t size) {
    int fd = open(imagePath().c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0 || ftruncate(fd, smbiostest::kImageSize) != 0)
        std::abort();
    if (size > 0 && pwrite(fd, data, size, smbiosfuzz::kAreaStart) != static_cast<ssize_t>(size))
        std::abort();
    close(fd);
}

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
        if (++visited > length / 2 + 1)
            std::abort();   // a walk that does not advance
        try {
            const smbios::ISmbiosItem& item = *it;
            if (item.size() > length || item.size() < 2)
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
    if (size > smbiosfuzz::kAreaSize)
        size = smbiosfuzz::kAreaSize;
    writeImage(data, size);
    smbiostest::FactoryScope scope;
    smbiostest::useMemoryImage(imagePath(), 1, size > 0 ? data[0] & 1 : 0);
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
