#include "qbsetup/package/QBExports.h"

#include "qbsetup/framework/QBMemory.h"
#include "qbsetup/framework/QBString.h"
#include "qbsetup/package/QBValidation.h"

#include <algorithm>
#include <memory>
#include <mutex>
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
// a while be held twice. Callers may run validations side by side, as
// they could while every document was a copy of its own.
class HandedOut {
public:
    wchar_t* handOut(std::unique_ptr<std::wstring> document)
    {
        wchar_t* text = document->data();
        const std::lock_guard<std::mutex> hold(m_lock);
        m_documents.push_back(std::move(document));
        return text;
    }

    // Null when the text is none of them.
    std::unique_ptr<std::wstring> take(const void* text)
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        const auto found = std::find_if(m_documents.begin(), m_documents.end(),
                                        [text](const std::unique_ptr<std::wstring>& d) { return d->data() == text; });
        if (found == m_documents.end())
            return nullptr;
        std::unique_ptr<std::wstring> document = std::move(*found);
        m_documents.erase(found);
        return document;
    }

private:
    std::mutex m_lock;
    std::vector<std::unique_ptr<std::wstring>> m_documents;
};

HandedOut& handedOut()
{
    static HandedOut documents;
    return documents;
}

}  // namespace

QBUString QBTakeValidationXML(wchar_t* text)
{
    std::unique_ptr<std::wstring> document = handedOut().take(text);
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
    return handedOut().handOut(std::make_unique<std::wstring>(std::move(document.text())));
}

void QBFreeValidationXML(void* text) { handedOut().take(text); }

wchar_t* QBGetInventory(const char*) { return placeholder(); }

// The placeholders' texts are freed here too, so that a caller that follows
// the pairing rule does not leak them.
void QBFreeInventoryXML(void* text) { release(text); }

wchar_t* QBInstall(const wchar_t*, const wchar_t*, bool, bool, bool) { return placeholder(); }

void QBFreeExecutionXML(void* text) { release(text); }
}
