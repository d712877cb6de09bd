/*
 * Produces the inventory document by taking the entry's text and appending what it lacks: the
 * System element, the running operating system and a BIOS device. The presence checks read the
 * entry's own document, while the additions collect in a second text that becomes the result. The
 * search for a device that impacts TPM measurements comes before the BIOS device is appended,
 * because that device carries the attribute itself and would set the flag every time.
 */
#include "qbsetup/package/QBModuleInventory.h"

#include "qbsetup/package/QBMarkup.h"
#include "qbsetup/framework/QBXMLDevice.h"
#include "qbsetup/framework/QBXMLOSInfo.h"
#include "qbsetup/smbios/SystemInfo.h"

#include <memory>

namespace {

const wchar_t* const inventoryRoot = L"KRXInventory";

QBUString attribute(const wchar_t* name, const QBUString& value)
{
    return QBUString(L" ") + QBUString(name) + QBUString(L"=\"") + value + QBUString(L"\"");
}

QBUString systemElement()
{
    return QBUString(L"<System") + attribute(L"systemID", QBUString(querySystemId())) + QBUString(L"></System>");
}

// The firmware's BIOS version as an attribute value, "unknown" when it
// reports none.
QBUString biosVersion()
{
    // The deleter returns the text to the library that supplied it, and is not called when the
    // query gave null.
    std::unique_ptr<char, void (*)(char*)> text(queryBiosVersion(), [](char* t) { freeQueryString(t); });
    return text ? escapeMarkup(QBUString(text.get())) : QBUString(L"unknown");
}

QBUString biosDevice()
{
    return QBUString(L"<Device") + attribute(L"componentID", QBUString(L"159")) +
           attribute(L"display", QBUString(L"BIOS")) + attribute(L"impactsTPMmeasurements", QBUString(L"TRUE")) +
           QBUString(L"><Display>BIOS</Display><Application") + attribute(L"componentType", QBUString(L"BIOS")) +
           attribute(L"version", biosVersion()) + attribute(L"display", QBUString(L"BIOS")) +
           QBUString(L" /></Device>");
}

bool hasBiosApplication(const QBUString& document)
{
    // Each Device element is parsed on its own, and the search stops at the first application of
    // type "BIOS".
    for (const QBUString& element : QBXMLObject::getElements(document, QBUString(L"Device"))) {
        const QBXMLDevice device(element);
        for (const QBXMLApplication& application : device.getApplications())
            if (application.getComponentType().str() == L"BIOS")
                return true;
    }
    return false;
}

bool impactsTPM(const QBUString& document)
{
    for (const QBUString& element : QBXMLObject::getElements(document, QBUString(L"Device"))) {
        QBXMLObject device;
        device.setText(element);
        QBUString value = device.getAttribute(QBUString(L"Device"), QBUString(L"impactsTPMmeasurements"));
        // The mode is set on the value read from the document, so "true" and "True" count as well;
        // a missing or empty attribute does not.
        value.setCompareMode(QBString::CaseInsensitive);
        if (!value.empty() && value == QBUString(L"TRUE"))
            return true;
    }
    return false;
}

}  // namespace

QBModuleInventory::QBModuleInventory(const QBString& moduleName, const QBString& packagePath)
    : QBModuleLibrary(moduleName, QBString("QBGetInventory"), QBString("QBFreeInventoryXML"), packagePath),
      m_bImpactsTPM(false)
{
}

QBModuleInventory::~QBModuleInventory() {}

QBXMLObject QBModuleInventory::getResults(bool, bool, bool)
{
    bindEntries();
    // An empty result text stands for "not run yet", so later calls return here and neither run
    // the entry nor touch m_bImpactsTPM again.
    if (!m_results.getText().empty() || m_inventoryEntry == nullptr)
        return m_results;
    wchar_t* returned = callEntry([&] { return m_inventoryEntry(m_packagePath.c_str()); });
    // Our own copy: the entry's text may be gone once it is handed back.
    const QBUString entryDocument(returned != nullptr ? returned : L"");
    QBUString completed = entryDocument;
    const QBXMLObject entry = [&] {
        QBXMLObject object;
        object.setText(entryDocument);
        return object;
    }();
    if (entry.getElements(QBUString(L"System")).empty())
        completed = QBXMLObject::appendChild(entryDocument, QBUString(inventoryRoot), systemElement());
    // Starts from completed rather than entryDocument, otherwise a System element added just
    // before would be lost.
    if (entry.getElements(QBUString(L"OperatingSystem")).empty()) {
        const QBXMLOSInfo running;
        completed = QBXMLObject::appendChild(completed, QBUString(inventoryRoot), running.toXML());
    }
    // From here on only entryDocument and completed are used, never the returned pointer.
    if (m_freeEntry != nullptr)
        m_freeEntry(returned);
    const bool withBios = hasBiosApplication(entryDocument);
    if (!m_bImpactsTPM && impactsTPM(completed))
        m_bImpactsTPM = true;
    if (!withBios)
        completed = QBXMLObject::appendChild(completed, QBUString(inventoryRoot), biosDevice());
    m_results.setText(completed);
    return m_results;
}
