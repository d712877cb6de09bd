// Arbitrary bytes as a message catalogue file, read the way the catalogue
// reads it (byte pairs) and looked up for every id it yields. Beside "no
// crash": a finished message holds no carriage return, no "%n" is left when
// no argument brings one, and the first placeholder of each argument is
// taken.
#include "qbsetup/framework/QBMessageFile.h"
#include "qbsetup/framework/QBModuleFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

std::string scratchPath()
{
    char pattern[] = "/tmp/qb-catalogue-fuzz.XXXXXX";
    int fd = ::mkstemp(pattern);
    if (fd < 0)
        std::abort();
    ::close(fd);
    return pattern;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = scratchPath();
    if (size > 16384)
        return 0;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    const QBUString text = QBModuleFile::readUnicodeText(QBString(path));
    const std::vector<QBUString> blocks = QBMessageFile::splitMessageBlocks(text);
    const QBString language(size > 0 && (data[0] & 1) ? "fr" : "en");
    QBMessageFile::Catalogue catalogue = QBMessageFile::parseCatalogue(blocks, language);

    // The cache entry stands in for the file just parsed.
    const QBString fileName("fuzz-catalogue");
    QBMessageFile::m_mapMsgFile[QBString(fileName.str() + "_" + language.str())] = catalogue;
    QBMessageFile messages(fileName, language);
    for (const auto& entry : catalogue) {
        const QBUString plain = messages.getMessage(entry.first, 0);
        check(plain.str().find(L'\r') == std::wstring::npos);
        check(plain.str().find(L"%n") == std::wstring::npos);
        const QBUString filled = messages.getMessage(entry.first, 2, L"<one>", L"<two>");
        check(filled.str().find(L'\r') == std::wstring::npos);
        if (plain.str().find(L"%1") != std::wstring::npos)
            check(filled.str().find(L"<one>") != std::wstring::npos);
    }
    QBMessageFile::m_mapMsgFile.clear();
    return 0;
}
