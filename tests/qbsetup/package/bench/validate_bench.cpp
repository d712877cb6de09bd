// QBValidate on a package of 500 devices against inventories of 1,000,
// 4,000 and 16,000 devices (one in four of them a package device and the
// others unknown to the package, then every one a package device): time
// per size, the growth from each size to the next (linear is about 4), and
// every document checked for the devices it must hold.
#include "qbsetup/package/QBExports.h"
#include "tests/qbsetup/support/FakePlatform.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

const int packageDevices = 500;

std::wstring hex(int value)
{
    wchar_t text[16];
    std::swprintf(text, 16, L"%04X", value);
    return text;
}

std::wstring package()
{
    std::wstring text = L"<SoftwareComponent vendorVersion=\"2.0\"><Name><Display>Bench FW</Display></Name>"
                        L"<ComponentType value=\"FRMW\"/><SupportedDevices>";
    for (int i = 0; i < packageDevices; ++i) {
        text += L"<Device componentID=\"" + std::to_wstring(1000 + i) + L"\"><Display>Adapter " + std::to_wstring(i) +
                L"</Display><PCIInfo vendorID=\"1A2B\" deviceID=\"" + hex(i) + L"\" subVendorID=\"1A2B\"/>"
                L"<PCIInfo vendorID=\"1A2C\" deviceID=\"" + hex(i) + L"\"/>"
                L"<SubComponent subComponentID=\"boot" + std::to_wstring(i) + L"\" version=\"3." +
                std::to_wstring(i % 10) + L"\"/>"
                L"<Dependency componentType=\"DRVR\" version=\"4.0\"><Display>driver</Display></Dependency></Device>";
    }
    text += L"</SupportedDevices><SupportedSystems><Brand><Display>Bench</Display>"
            L"<Model systemID=\"01F3\"><Display>B1</Display>"
            L"<Dependency componentType=\"BIOS\" version=\"A02\"><Display>BIOS</Display></Dependency></Model>"
            L"</Brand></SupportedSystems><SupportedOperatingSystems>"
            L"<OperatingSystem osVendor=\"Velta\" osArch=\"x86\"/></SupportedOperatingSystems></SoftwareComponent>";
    return text;
}

std::wstring inventory(int devices, int every)
{
    std::wstring text = L"<KRXInventory lang=\"en\"><System systemID=\"1F3\" systemModel=\"B1\"/>"
                        L"<OperatingSystem osVendor=\"Velta\" osArch=\"x86\" majorVersion=\"2.6\" minorVersion=\"18\"/>";
    for (int i = 0; i < devices; ++i) {
        const bool known = i % every == 0;
        const int id = known ? (i / every) % packageDevices : 0x8000 + i % 0x4000;
        text += L"<Device componentID=\"" + std::to_wstring(known ? 0 : 50000 + i) + L"\" vendorID=\"1A2B\" deviceID=\"" +
                hex(id) + L"\" subVendorID=\"1A2B\" subDeviceID=\"" + hex(i % 256) + L"\" display=\"Device " +
                std::to_wstring(i) + L"\"><Application componentType=\"FRMW\" subComponentID=\"boot" +
                std::to_wstring(id) + L"\" version=\"3." + std::to_wstring(i % 7) + L"\" display=\"Boot\"/>"
                L"<Application componentType=\"DRVR\" version=\"4." + std::to_wstring(i % 3) + L"\"/></Device>";
    }
    text += L"<Device componentID=\"9\"><Application componentType=\"BIOS\" version=\"A03\"/></Device></KRXInventory>";
    return text;
}

std::size_t count(const std::wstring& text, const std::wstring& needle)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::wstring::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

}  // namespace

int main()
{
    qbtest::FixedKernel& kernel = qbtest::processFake().kernel();
    kernel.text = "2.6.18-8.el5";
    const std::wstring description = package();
    const int sizes[] = {1000, 4000, 16000};
    std::printf("%10s %10s %12s %12s %10s\n", "devices", "matched", "seconds", "output chars", "growth");
    bool ok = true;
    for (int every : {4, 1}) {
        double previous = 0;
        for (int size : sizes) {
            const std::wstring text = inventory(size, every);
            const auto start = std::chrono::steady_clock::now();
            wchar_t* document = QBValidate(description.c_str(), text.c_str(), false, false, false);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const std::wstring result(document);
            QBFreeValidationXML(document);
            const std::size_t matched = count(result, L"<Device ");
            const std::size_t expected = static_cast<std::size_t>((size + every - 1) / every);
            ok = ok && matched == expected && count(result, L"<TargetCompareState>1</TargetCompareState>") == 1;
            std::printf("%10d %10zu %12.3f %12zu %10s\n", size, matched, seconds, result.size(),
                        previous > 0 ? std::to_string(seconds / previous).c_str() : "-");
            previous = seconds;
        }
    }
    std::printf("%s\n", ok ? "documents checked" : "DOCUMENT MISMATCH");
    return ok ? 0 : 1;
}
