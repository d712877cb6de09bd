#include "qbsetup/package/QBExports.h"

#include "qbsetup/framework/QBString.h"
#include "qbsetup/package/QBValidation.h"

#include <algorithm>

namespace {

const std::size_t placeholderLength = 128;

wchar_t* placeholder() { return new wchar_t[placeholderLength](); }

void release(void* text) { delete[] static_cast<wchar_t*>(text); }

QBUString textOf(const wchar_t* text) { return text == nullptr ? QBUString() : QBUString(text); }

}  // namespace

extern "C" {

wchar_t* QBValidate(const wchar_t* packageText, const wchar_t* inventoryText, bool stopAfterSystem,
                    bool stopAfterOS, bool acceptNoDevice)
{
    QBUString document;
    {
        // The run and its texts are gone before the document is copied out.
        QBValidation run(textOf(packageText), textOf(inventoryText), acceptNoDevice);
        run.setStopAfterSystem(stopAfterSystem);
        run.setStopAfterOS(stopAfterOS);
        document = run.validate();
    }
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
