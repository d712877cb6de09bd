#include "qbsetup/package/QBExports.h"

#include "qbsetup/framework/QBString.h"
#include "qbsetup/package/QBValidation.h"

#include <algorithm>
#include <malloc.h>
#include <string_view>

namespace {

const std::size_t placeholderLength = 128;

wchar_t* placeholder() { return new wchar_t[placeholderLength](); }

void release(void* text) { delete[] static_cast<wchar_t*>(text); }

QBUString textOf(const wchar_t* text) { return text == nullptr ? QBUString() : QBUString(text); }

std::wstring_view viewOf(const wchar_t* text) { return text == nullptr ? std::wstring_view() : std::wstring_view(text); }

}  // namespace

extern "C" {

wchar_t* QBValidate(const wchar_t* packageText, const wchar_t* inventoryText, bool stopAfterSystem,
                    bool stopAfterOS, bool acceptNoDevice)
{
    // The run reads the inventory where the caller holds it: a copy of
    // its own would be the largest thing the run keeps. The run and what
    // it read are gone before the document is copied out.
    const QBUString document =
        QBValidation::validate(textOf(packageText), viewOf(inventoryText), stopAfterSystem, stopAfterOS, acceptNoDevice);
    // The run's many small pieces are free now but their pages would stay
    // with the process while the document is held twice, here and then in
    // the caller's copy: they are handed back first.
    malloc_trim(0);
    wchar_t* copy = new wchar_t[document.length() + 1];
    std::copy(document.str().begin(), document.str().end(), copy);
    copy[document.length()] = L'\0';
    return copy;
}

void QBFreeValidationXML(void* text) { release(text); }

wchar_t* QBGetInventory(const char*) { return placeholder(); }

// The placeholders' texts are freed here too, so that a caller that follows
// the pairing rule does not leak them.
void QBFreeInventoryXML(void* text) { release(text); }

wchar_t* QBInstall(const wchar_t*, const wchar_t*, bool, bool, bool) { return placeholder(); }

void QBFreeExecutionXML(void* text) { release(text); }
}
