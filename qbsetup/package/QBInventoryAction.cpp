/*
 * Completes the inventory in inv.xml and prints it, leaving the file itself as it was. System,
 * OperatingSystem and a BIOS device are each appended under the root only when the loaded document
 * has none, so a complete inventory is printed as loaded.
 */
#include "qbsetup/package/QBActions.h"

#include "qbsetup/package/QBMarkup.h"
#include "qbsetup/package/QBOptions.h"
#include "qbsetup/framework/QBXMLData.h"
#include "qbsetup/framework/QBXMLObject.h"
#include "qbsetup/framework/QBXMLOSInfo.h"

#include <string>

namespace {

std::wstring escapeValue(const QBString& value)
{
    return escapeMarkup(QBUString(narrowToWide(value.c_str(), value.length()))).str();
}

bool hasBiosApplication(const QBXMLData& inventory)
{
    for (const QBXMLDevice& device : inventory.getDevices())
        for (const QBXMLApplication& application : device.getApplications())
            if (application.getComponentType().str() == L"BIOS")
                return true;
    return false;
}

int completeInventory()
{
    const QBUString root(L"KRXInventory");
    QBXMLObject loaded;
    loaded.load(QBString("inv.xml"));
    // Only the search for a BIOS application reads the unescaped form; the additions go into the
    // text as loaded, which keeps its own escaping in the output.
    const QBXMLData parsed(QBXMLObject::unescape(loaded.getText()));
    QBUString text = loaded.getText();
    if (loaded.getElements(QBUString(L"System")).empty()) {
        const std::wstring system = L"<System systemID=\"" + escapeValue(sSystemId) + L"\"/>";
        text = QBXMLObject::appendChild(text, root, QBUString(system));
    }
    if (loaded.getElements(QBUString(L"OperatingSystem")).empty()) {
        const QBXMLOSInfo running;
        text = QBXMLObject::appendChild(text, root, running.toXML());
    }
    // One application of type "BIOS", in exactly that spelling, on any device is enough to leave
    // the document without the added device.
    if (!hasBiosApplication(parsed)) {
        const std::wstring device =
            L"<Device componentID=\"159\" display=\"BIOS\" impactsTPMmeasurements=\"TRUE\"><Display>BIOS</Display>"
            L"<Application componentType=\"BIOS\" version=\"" +
            escapeValue(sBiosVersion) + L"\" display=\"BIOS\" /></Device>";
        text = QBXMLObject::appendChild(text, root, QBUString(device));
    }
    printLine(text);
    return 0;
}

}  // namespace

int updateInventory()
{
    return reportingFailures(completeInventory);
}
