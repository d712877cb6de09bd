// The documents the package benchmarks run on: a package description of
// 500 devices (about 150 KB), a package of one subcomponent (about 100
// bytes), inventories of any size and -m result documents. Narrow texts,
// as the program reads them from its files.
#ifndef QBSETUP_TESTS_PACKAGE_BENCH_BENCHDOCUMENTS_H
#define QBSETUP_TESTS_PACKAGE_BENCH_BENCHDOCUMENTS_H

#include <cstdio>
#include <string>

namespace bench_documents {

const int packageDevices = 500;

inline std::string hex(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

inline std::string largePackage()
{
    std::string text = "<SoftwareComponent vendorVersion=\"2.0\"><Name><Display>Bench FW</Display></Name>"
                       "<ComponentType value=\"FRMW\"/><SupportedDevices>";
    for (int i = 0; i < packageDevices; ++i) {
        text += "<Device componentID=\"" + std::to_string(1000 + i) + "\"><Display>Adapter " + std::to_string(i) +
                "</Display><PCIInfo vendorID=\"1A2B\" deviceID=\"" + hex(i) + "\" subVendorID=\"1A2B\"/>"
                "<PCIInfo vendorID=\"1A2C\" deviceID=\"" + hex(i) + "\"/>"
                "<SubComponent subComponentID=\"boot" + std::to_string(i) + "\" version=\"3." +
                std::to_string(i % 10) + "\"/>"
                "<Dependency componentType=\"DRVR\" version=\"4.0\"><Display>driver</Display></Dependency></Device>";
    }
    text += "</SupportedDevices><SupportedSystems><Brand><Display>Bench</Display>"
            "<Model systemID=\"01F3\"><Display>B1</Display>"
            "<Dependency componentType=\"BIOS\" version=\"A02\"><Display>BIOS</Display></Dependency></Model>"
            "</Brand></SupportedSystems><SupportedOperatingSystems>"
            "<OperatingSystem osVendor=\"Velta\" osArch=\"x86\"/></SupportedOperatingSystems></SoftwareComponent>";
    return text;
}

inline std::string smallPackage()
{
    return "<SoftwareComponent vendorVersion=\"2.0\"><SubComponent subComponentID=\"s1\" version=\"3.0\"/>"
           "</SoftwareComponent>";
}

// Every "every"-th device is a device of the large package; the others are
// unknown to it. The last device carries the BIOS.
inline std::string inventory(int devices, int every)
{
    std::string text = "<KRXInventory lang=\"en\"><System systemID=\"1F3\" systemModel=\"B1\"/>"
                       "<OperatingSystem osVendor=\"Velta\" osArch=\"x86\" majorVersion=\"2.6\" minorVersion=\"18\"/>";
    for (int i = 0; i < devices; ++i) {
        const bool known = i % every == 0;
        const int id = known ? (i / every) % packageDevices : 0x8000 + i % 0x4000;
        text += "<Device componentID=\"" + std::to_string(known ? 0 : 50000 + i) + "\" vendorID=\"1A2B\" deviceID=\"" +
                hex(id) + "\" subVendorID=\"1A2B\" subDeviceID=\"" + hex(i % 256) + "\" display=\"Device " +
                std::to_string(i) + "\"><Application componentType=\"FRMW\" subComponentID=\"boot" +
                std::to_string(id) + "\" version=\"3." + std::to_string(i % 7) + "\" display=\"Boot\"/>"
                "<Application componentType=\"DRVR\" version=\"4." + std::to_string(i % 3) + "\"/></Device>";
    }
    text += "<Device componentID=\"9\"><Application componentType=\"BIOS\" version=\"A03\"/></Device></KRXInventory>";
    return text;
}

// A validation document of the kind -m reads, one application and one
// validation per device; only the first subcomponent id ("s1") is one the
// small package lists, none is one of the large package.
inline std::string resultDocument(int devices)
{
    std::string text = "<KRXValidation lang=\"en\"><QBStatus result=\"true\"><Message>done</Message></QBStatus>";
    for (int i = 0; i < devices; ++i) {
        const std::string n = std::to_string(i);
        text += "<Device componentID=\"" + n + "\" display=\"Disk " + n +
                "\"><Application componentType=\"FRMW\" version=\"1.0\" display=\"Disk " + n +
                " firmware\" subComponentID=\"s" + n +
                "\"/><Validation type=\"info\" result=\"true\"><Message>Disk " + n +
                " will be updated%nsoon</Message></Validation></Device>";
    }
    return text + "<TargetCompareState>1</TargetCompareState></KRXValidation>";
}

}  // namespace bench_documents

#endif
