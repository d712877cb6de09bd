// PCI id texts of any spelling: the input is a table of lines, each
// "vendor,device,subVendor,subDevice,componentID"; the first half of the
// lines are package devices, the rest inventory devices. The pairing index
// must answer as the walk over QBPackageDevice::matches, and an entry
// written with an inventory device's own id texts must match it.
#include "tests/fuzz/qbsetup/package/FuzzText.h"
#include "qbsetup/package/QBDeviceIndex.h"
#include "qbsetup/package/QBPackageDevice.h"
#include "qbsetup/framework/QBXMLObject.h"

#include <cstdlib>
#include <vector>

namespace {

std::vector<std::wstring> split(const std::wstring& text, wchar_t separator)
{
    std::vector<std::wstring> pieces(1);
    for (wchar_t c : text) {
        if (c == separator)
            pieces.emplace_back();
        else
            pieces.back() += c;
    }
    return pieces;
}

// Quotes and markup would change the element itself, not the id.
std::wstring value(const std::vector<std::wstring>& fields, std::size_t index)
{
    std::wstring text = index < fields.size() ? fields[index] : std::wstring();
    for (wchar_t& c : text) {
        if (c == L'"' || c == L'<' || c == L'>' || c == L'&' || c == L'/')
            c = L'_';
    }
    return text;
}

std::wstring ids(const std::vector<std::wstring>& fields)
{
    return L" vendorID=\"" + value(fields, 0) + L"\" deviceID=\"" + value(fields, 1) + L"\" subVendorID=\"" +
           value(fields, 2) + L"\" subDeviceID=\"" + value(fields, 3) + L"\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_package::fixKernel();
    const std::vector<std::wstring> lines = split(fuzz_package::widen(data, size), L'\n');
    if (lines.size() > 64)
        return 0;
    const std::size_t half = (lines.size() + 1) / 2;
    std::vector<QBPackageDevice> packageDevices;
    for (std::size_t i = 0; i < half; ++i) {
        const std::vector<std::wstring> fields = split(lines[i], L',');
        packageDevices.push_back(QBPackageDevice(QBUString(L"<Device componentID=\"" + value(fields, 4) +
                                                           L"\"><PCIInfo" + ids(fields) + L"/></Device>")));
    }
    const QBDeviceIndex index(packageDevices);
    for (std::size_t i = half; i < lines.size(); ++i) {
        const std::vector<std::wstring> fields = split(lines[i], L',');
        const QBXMLDevice device(QBUString(L"<Device componentID=\"" + value(fields, 4) + L"\"" + ids(fields) + L"/>"));
        std::vector<int> walked;
        for (std::size_t p = 0; p < packageDevices.size(); ++p) {
            if (packageDevices[p].matches(device))
                walked.push_back(static_cast<int>(p));
        }
        if (index.allMatches(device) != walked || index.firstMatch(device) != (walked.empty() ? -1 : walked[0]))
            std::abort();
        const QBPCIInfo own(QBUString(L"<PCIInfo" + ids(fields) + L"/>"));
        if (!own.matches(device))
            std::abort();
    }
    return 0;
}
