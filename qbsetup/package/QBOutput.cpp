#include "qbsetup/package/QBOutput.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Narrowed and written a piece at a time: a narrow copy of a whole large
// document would be one more large buffer, touched once and thrown away.
const std::size_t kPieceLength = 16384;

}  // namespace

void printLine(const QBUString& text)
{
    const std::wstring& wide = text.str();
    const std::size_t end = std::min(wide.find(L'\0'), wide.length());
    std::string narrow;
    narrow.reserve(kPieceLength);
    for (std::size_t at = 0; at < end; at += kPieceLength) {
        narrow.clear();
        appendNarrow(narrow, wide.data() + at, std::min(kPieceLength, end - at));
        std::fwrite(narrow.data(), 1, narrow.size(), stdout);
    }
    std::fputc('\n', stdout);
}
