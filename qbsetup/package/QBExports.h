// The functions qbsetup exports by name: an entry function and a free
// function for each module role. Texts cross as terminated wide-character
// arrays (the inventory entry's package path as narrow text); a returned
// text belongs to the caller until it is handed to the free function of
// the same pair.
#ifndef QBSETUP_PACKAGE_QBEXPORTS_H
#define QBSETUP_PACKAGE_QBEXPORTS_H

#include "qbsetup/framework/QBString.h"

#include <cwchar>

extern "C" {

// One validation run; the KRXValidation document. Failures of the run pass
// out as exceptions; the result is never null. A null text counts as empty.
wchar_t* QBValidate(const wchar_t* packageText, const wchar_t* inventoryText, bool stopAfterSystem,
                    bool stopAfterOS, bool acceptNoDevice);
void QBFreeValidationXML(void* text);

// Placeholders: an empty text of 128 characters' room.
wchar_t* QBGetInventory(const char* packagePath);
void QBFreeInventoryXML(void* text);
wchar_t* QBInstall(const wchar_t* packageText, const wchar_t* validationText, bool, bool, bool);
void QBFreeExecutionXML(void* text);
}

// For callers inside the program: a text QBValidate returned, taken over
// without a copy and gone as if freed. Any other text is copied and left
// alone; null is the empty text.
QBUString QBTakeValidationXML(wchar_t* text);

#endif
