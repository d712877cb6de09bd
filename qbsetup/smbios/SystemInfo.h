// The flat system-information interface: plain values instead of objects and
// exceptions. Each value has a table of reader methods tried in order; no
// exception leaves a query, the text of the latest failure is kept in
// SysInfoException.
#pragma once

#include "qbsetup/smbios/Exception.h"

#include <cstdint>

typedef uint16_t (*IdByteFunction)();
typedef bool (*DetectionFunction)();
// Returns a new text owned by the caller (freeQueryString), or null.
typedef char* (*StringFunction)();

// Exported method tables, in the order the queries try them.
extern IdByteFunction VarnIdByteFunctions[4];
extern DetectionFunction VarnDetectionFunctions[3];
extern StringFunction VarnBiosVersionFunctions[2];
extern StringFunction VarnSystemNameFunctions[1];

// The last failure of the interface since program start.
extern smbios::Exception<smbios::IException> SysInfoException;

int querySystemId();
int isVendorSystem();
char* queryBiosVersion();
char* querySystemName();
char* queryVendorName();
const char* queryLibraryVersion();
const char* queryErrorString();
void freeQueryString(const char* text);

uint16_t readIdByteMemory();
uint16_t readIdByteOemStrings();
uint16_t readIdByteLegacy();
uint16_t readIdByteStructureD0();
bool detectVendorMemory();
bool detectVendorOemStrings();
bool detectVendorIdByte();
char* readBiosVersionMemory();
char* readBiosVersionSmbios();
char* readSystemName();

// The string field at `offset` of the first structure of `type` as a new
// text without trailing blanks; raises when there is no non-empty text.
char* readSmbiosString(uint8_t type, uint32_t offset);
// Clears trailing spaces in place; null and empty texts are left alone.
void stripTrailingBlanks(char* text);

// The vendor settings the detection methods compare with, byte for byte.
extern const char kVendorName[4];
extern const char kVendorSystemString[11];

// Runs one method under the interface's catching: a library exception's
// what() or "Unknown internal error occurred" becomes SysInfoException's
// message. Returns whether the method returned normally.
template <class Method>
bool runRecorded(Method&& method) {
    try {
        method();
        return true;
    } catch (const smbios::IException& e) {
        SysInfoException.setMessageString(e.what());
    } catch (...) {
        SysInfoException.setMessageString("Unknown internal error occurred");
    }
    return false;
}

// The query over a table of text methods: the first non-null text, trailing
// blanks removed.
template <size_t N>
char* queryFirstString(StringFunction (&methods)[N]) {
    char* result = nullptr;
    for (size_t i = 0; i < N && result == nullptr; ++i)
        runRecorded([&] { result = methods[i](); });
    stripTrailingBlanks(result);
    return result;
}
