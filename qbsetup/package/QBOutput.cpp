#include "qbsetup/package/QBOutput.h"

#include <cstdio>

void printLine(const QBUString& text)
{
    const std::string narrow = wideToNarrow(text.c_str(), text.length());
    std::fwrite(narrow.data(), 1, narrow.size(), stdout);
    std::fputc('\n', stdout);
}
