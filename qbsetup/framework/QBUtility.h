// Free functions shared by the framework and the package front end: file
// tests, the reader of the package's UTF-16 text files, splitting texts into
// lists, number conversions, and a thin port layer over the dynamic loader
// and directory search. The machine's part (root and terminal tests, the
// restart, the loader, directory listings) is the process's platform's.
#ifndef QBSETUP_FRAMEWORK_QBUTILITY_H
#define QBSETUP_FRAMEWORK_QBUTILITY_H

#include "qbsetup/framework/QBString.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qbplatform {
class DirectoryListing;
}

// Files and system.
bool isUnicodeFile(const QBString& path);
QBUString readUnicodeFile(const QBString& path);
bool isRootUser();
int rebootSystem();
int getTerminalWidth();
QBString getDefaultLanguage();

// Lists.
void splitText(const QBString& text, const QBString& separators, std::vector<QBString>& pieces);
void splitText(const QBUString& text, const QBUString& separators, std::vector<QBUString>& pieces);
void splitNulList(const QBString& text, std::vector<QBString>& items);
void splitNulList(const QBUString& text, std::vector<QBUString>& items);
void splitCommandLine(const QBString& text, std::vector<QBString>& words);

// Numbers. The text forms write into a buffer of the given capacity,
// cut short (and terminated) when the value's text does not fit; the radix
// is not read.
void intToText(int value, char* buffer, std::size_t capacity, int radix);
void floatToText(float value, char* buffer, std::size_t capacity, int radix);
template <std::size_t N>
void intToText(int value, char (&buffer)[N], int radix) { intToText(value, buffer, N, radix); }
template <std::size_t N>
void floatToText(float value, char (&buffer)[N], int radix) { floatToText(value, buffer, N, radix); }
// -1 for the empty text and for a text that does not begin with a
// hexadecimal number.
int hexToInt(const QBUString& text);
int wideToInt(const wchar_t* text);

// Port layer.
void* openLibrary(const QBString& path);
int closeLibrary(void* library);
void* findSymbol(void* library, const char* name);

struct FindData {
    std::int32_t accessTime;
    std::int32_t modifyTime;
    std::int32_t changeTime;
    std::int32_t size;
    char name[1024];
    char pattern[1024];
};
static_assert(sizeof(FindData) == 16 + 2048, "FindData layout");

// The open directory of a search; 0 for none. findClose closes it.
typedef qbplatform::DirectoryListing* FindHandle;

FindHandle findFirst(const char* pathPattern, FindData* data);
int findNext(FindHandle handle, FindData* data);
int findClose(FindHandle handle);

#endif
