#include "qbsetup/package/QBExports.h"

#include "qbsetup/framework/QBMemory.h"
#include "qbsetup/framework/QBString.h"
#include "qbsetup/package/QBValidation.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

const std::size_t placeholderLength = 128;

wchar_t* placeholder() { return new wchar_t[placeholderLength](); }

void release(void* text) { delete[] static_cast<wchar_t*>(text); }

QBUString textOf(const wchar_t* text) { return text == nullptr ? QBUString() : QBUString(text); }

std::wstring_view viewOf(const wchar_t* text) { return text == nullptr ? std::wstring_view() : std::wstring_view(text); }

// The validation documents handed out and not yet freed or taken, each in
// the string the run wrote it into: a large document copied out would for
// a while be held twice.
std::vector<std::unique_ptr<std::wstring>>& handedOut()
{
    static std::vector<std::unique_ptr<std::wstring>> documents;
    return documents;
}

std::unique_ptr<std::wstring> takeHandedOut(const void* text)
{
    std::vector<std::unique_ptr<std::wstring>>& documents = handedOut();
    const auto found = std::find_if(documents.begin(), documents.end(),
                                    [text](const std::unique_ptr<std::wstring>& d) { return d->data() == text; });
    if (found == documents.end())
        return nullptr;
    std::unique_ptr<std::wstring> document = std::move(*found);
    documents.erase(found);
    return document;
}

}  // namespace

QBUString QBTakeValidationXML(wchar_t* text)
{
    std::unique_ptr<std::wstring> document = takeHandedOut(text);
    if (document == nullptr)
        return textOf(text);
    return QBUString(std::move(*document));
}

extern "C" {

wchar_t* QBValidate(const wchar_t* packageText, const wchar_t* inventoryText, bool stopAfterSystem,
                    bool stopAfterOS, bool acceptNoDevice)
{
    // The run reads the inventory where the caller holds it: a copy of
    // its own would be the largest thing the run keeps.
    QBUString document =
        QBValidation::validate(textOf(packageText), viewOf(inventoryText), stopAfterSystem, stopAfterOS, acceptNoDevice);
    // The run's many small pieces are free now but their pages would stay
    // with the process beside the document: they are handed back first.
    returnFreePages();
    auto held = std::make_unique<std::wstring>(std::move(document.text()));
    wchar_t* text = held->data();
    handedOut().push_back(std::move(held));
    return text;
}

void QBFreeValidationXML(void* text) { takeHandedOut(text); }

wchar_t* QBGetInventory(const char*) { return placeholder(); }

// The placeholders' texts are freed here too, so that a caller that follows
// the pairing rule does not leak them.
void QBFreeInventoryXML(void* text) { release(text); }

wchar_t* QBInstall(const wchar_t*, const wchar_t*, bool, bool, bool) { return placeholder(); }

void QBFreeExecutionXML(void* text) { release(text); }
}
