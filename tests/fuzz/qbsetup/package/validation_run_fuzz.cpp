// Whole validation runs over any package and inventory (the input split at
// its first zero byte): every outcome is one KRXValidation document, and a
// TargetCompareState, when written, is the root's last child.
#include "tests/fuzz/qbsetup/package/FuzzText.h"
#include "qbsetup/package/QBExports.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_package::fixKernel();
    const std::wstring input = fuzz_package::widen(data, size);
    const std::size_t cut = input.find(L'\0');
    const std::wstring package = input.substr(0, cut);
    const std::wstring inventory = cut == std::wstring::npos ? std::wstring() : input.substr(cut + 1);
    const bool flags[3] = {size > 0 && (data[0] & 1) != 0, size > 0 && (data[0] & 2) != 0, size > 0 && (data[0] & 4) != 0};
    wchar_t* document = QBValidate(package.c_str(), inventory.c_str(), flags[0], flags[1], flags[2]);
    const std::wstring result(document);
    QBFreeValidationXML(document);

    const std::wstring end = L"</KRXValidation>";
    if (result.compare(0, 14, L"<KRXValidation") != 0 || result.size() < end.size() ||
        result.compare(result.size() - end.size(), end.size(), end) != 0 ||
        result.find(end) != result.size() - end.size())
        std::abort();
    const std::size_t state = result.find(L"<TargetCompareState>");
    if (state != std::wstring::npos) {
        const std::size_t close = result.find(L"</TargetCompareState>", state);
        if (close == std::wstring::npos || close + 21 != result.size() - end.size() ||
            result.find(L"<TargetCompareState>", state + 1) != std::wstring::npos)
            std::abort();
    }
    return 0;
}
