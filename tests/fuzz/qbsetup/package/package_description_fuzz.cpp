// package.xml of any shape into the description model: one entry per
// element of each name, lists in document order, and the target version
// look-up giving what a walk over every device's subcomponents gives.
#include "tests/fuzz/qbsetup/package/FuzzText.h"
#include "qbsetup/package/QBPackageXML.h"
#include "qbsetup/framework/QBXMLObject.h"

#include <cstdlib>

// Reads the same text twice, once through QBPackageXML and once through direct
// QBXMLObject::getElements calls, and aborts where the two disagree. The device counts are
// compared first, which lets the loop after them index both lists with one counter. The version
// look-up is then replayed by hand for each id collected from the parsed devices.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_package::fixKernel();
    const QBUString text(fuzz_package::widen(data, size));
    const QBPackageXML package(text);

    const QBUStringList devices = QBXMLObject::getElements(text, QBUString(L"Device"));
    if (package.getDevices().size() != devices.size() ||
        package.getSystems().size() != QBXMLObject::getElements(text, QBUString(L"Model")).size() ||
        package.getOperatingSystems().size() != QBXMLObject::getElements(text, QBUString(L"OperatingSystem")).size())
        std::abort();
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const QBPackageDevice& device = package.devices()[i];
        if (device.getText().str() != devices[i].str() ||
            device.pciInfos().size() != QBXMLObject::getElements(devices[i], QBUString(L"PCIInfo")).size() ||
            device.dependencies().size() != QBXMLObject::getElements(devices[i], QBUString(L"Dependency")).size())
            std::abort();
    }

    // Every subcomponent id of the description, and one no subcomponent has.
    std::vector<QBUString> ids(1, QBUString(L"\x1\x2"));
    for (const QBPackageDevice& device : package.devices()) {
        for (const QBSubComponent& subComponent : device.subComponents())
            ids.push_back(subComponent.getSubComponentID());
    }
    for (const QBUString& id : ids) {
        QBUString walked = package.getVendorVersion();
        // An empty id counts as found from the start, so no subcomponent can replace the package's
        // vendor version as the expected answer. An id that nothing carries ends with the same
        // value.
        bool found = id.empty();
        for (const QBPackageDevice& device : package.devices()) {
            for (const QBSubComponent& subComponent : device.subComponents()) {
                // The first match in document order wins: if one id appears with versions 1 and
                // then 2, walked stays 1.
                if (!found && subComponent.getSubComponentID().str() == id.str()) {
                    walked = subComponent.getVersion();
                    found = true;
                }
            }
        }
        const QBXMLApplication application(QBUString(L"a"), "T", QBString::fromWide(id.c_str()).c_str(), "1");
        // The id went through narrow text to build the application, so the versions are compared
        // only if it came back unchanged.
        if (application.getSubComponentID().str() == id.str() &&
            package.getTargetVersion(application).str() != walked.str())
            std::abort();
    }
    return 0;
}
