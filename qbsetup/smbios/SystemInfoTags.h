#ifndef QBSETUP_SMBIOS_SYSTEMINFOTAGS_H
#define QBSETUP_SMBIOS_SYSTEMINFOTAGS_H

// Service tag, asset tag, the state value and the boot flag of the flat
// system-information interface, on its conventions: method tables tried in
// order, failures kept in SysInfoException, texts released with
// freeQueryString.

#include <cstdint>
#include <string>

#include "qbsetup/smbios/SystemInfo.h"

typedef void (*SetTagFunction)(const char *newTag, uint32_t length);

struct SetAssetTagMethod
{
    SetTagFunction function;
    const char *name;
};

extern StringFunction VarnGetServiceTagFunctions[4];
extern SetTagFunction VarnSetServiceTagFunctions[2];
extern StringFunction VarnAssetTagFunctions[3];
extern SetAssetTagMethod VarnSetAssetTagFunctions[2];

// The password last handed to a setter query; the SMI writers turn it into
// the key the BIOS wants.
extern std::string biosPassword;

char *queryServiceTag();
char *queryAssetTag();
int setServiceTag(const char *password, const char *newTag, uint32_t length);
int setAssetTag(const char *password, const char *newTag, uint32_t length);
int hasStateBytes();
int queryStateBytes(int owner);
void setStateBytes(int value, int owner);
int queryUpBootFlagRaw();
int queryUpBootFlag();
int setUpBootFlag(int on);
int queryPasswordFormat();

char *readServiceTagSmi();
char *readServiceTagCmos();
char *readServiceTagSystem();
char *readServiceTagChassis();
void writeServiceTagSmi(const char *newTag, uint32_t length);
void writeServiceTagCmos(const char *newTag, uint32_t length);
char *readAssetTagSmi();
char *readAssetTagCmos();
char *readAssetTagChassis();
void writeAssetTagSmi(const char *newTag, uint32_t length);
void writeAssetTagCmos(const char *newTag, uint32_t length);

char *readTagSmi(uint16_t select);
void writeTagSmi(const char *newTag, uint16_t select);
// The packed 5-byte CMOS form of a 7-character service tag.
void packServiceTag(char *buffer, uint32_t length);
void unpackServiceTag(char *buffer);
bool findUpStructure(uint8_t *structure);
int accessUpBootFlag(bool set, bool on);

#endif
