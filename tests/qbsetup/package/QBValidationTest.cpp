// Whole validation runs: a package and an inventory in, the KRXValidation
// document out, compared byte for byte.
#include "tests/qbsetup/package/DocumentText.h"
#include "tests/qbsetup/package/PackageFixture.h"
#include "qbsetup/framework/QBException.h"
#include "qbsetup/package/QBFinding.h"
#include "qbsetup/package/QBPackageText.h"
#include "qbsetup/package/QBQualifyPackage.h"
#include "qbsetup/package/QBSpecificValidation.h"
#include "qbsetup/package/QBValidation.h"

#include "qbsetup/framework/QBXMLObject.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <unistd.h>

using namespace package_testing;

namespace {

const std::wstring os = runningSystem();

// A package of component type FRMW, version 2.0, named "Orbel FW", with one
// device (PCI 1A2B:0079, component id 7) whose subcomponent "boot" comes in
// 3.5, one brand with two models and one operating system.
std::wstring package(const std::wstring& device = L"", const std::wstring& systems = L"",
                     const std::wstring& operatingSystems = L"")
{
    // An empty argument selects the default part, not an empty one, so a test that wants no usable
    // device must pass something like a bare Device element. The defaults fit adapter, inventoryOS
    // and system 1F3.
    return L"<SoftwareComponent vendorVersion=\"2.0\"><Name><Display lang=\"en\">Orbel FW</Display></Name>"
           L"<ComponentType value=\"FRMW\"/><SupportedDevices>" +
           (device.empty() ? std::wstring(L"<Device componentID=\"7\"><Display>Orbel Adapter</Display>"
                                          L"<PCIInfo vendorID=\"1A2B\" deviceID=\"0079\"/>"
                                          L"<SubComponent subComponentID=\"boot\" version=\"3.5\"/></Device>")
                           : device) +
           L"</SupportedDevices><SupportedSystems>" +
           (systems.empty() ? std::wstring(L"<Brand><Display>Orbel</Display>"
                                           L"<Model systemID=\"01F3\"><Display>M1</Display></Model>"
                                           L"<Model systemID=\"1F5\"><Display>M2</Display></Model></Brand>")
                            : systems) +
           L"</SupportedSystems><SupportedOperatingSystems>" +
           (operatingSystems.empty()
                ? std::wstring(L"<OperatingSystem osVendor=\"Velta\" osArch=\"x86\" majorVersion=\"2.6\" "
                               L"minorVersion=\"18\"/>")
                : operatingSystems) +
           L"</SupportedOperatingSystems></SoftwareComponent>";
}

const std::wstring inventoryOS =
    L"<OperatingSystem osVendor=\"Velta\" osArch=\"x86\" majorVersion=\"2.6\" minorVersion=\"18\"/>";

std::wstring inventory(const std::wstring& devices, const std::wstring& system = L"systemID=\"1F3\" systemModel=\"X1\"",
                       const std::wstring& lang = L"en", const std::wstring& operatingSystem = inventoryOS)
{
    // The System element is written even when its attributes are empty, so a row for an inventory
    // without a system has to spell out its own text.
    return L"<KRXInventory lang=\"" + lang + L"\"><System " + system + L"/>" + operatingSystem + devices +
           L"</KRXInventory>";
}

// Fits the default package by component id. Its FRMW version 1.0 is older than the package's 2.0,
// so a full run ends with state 1. The empty subComponentID is dropped when the device is written
// back.
const std::wstring adapter =
    L"<Device componentID=\"7\" vendorID=\"1A2B\" deviceID=\"0079\" subVendorID=\"1A2B\" subDeviceID=\"1F10\" "
    L"display=\"Adapter\"><Application componentType=\"FRMW\" subComponentID=\"\" version=\"1.0\" "
    L"display=\"Main FW\"/></Device>";

// How the adapter is written back: the device number is read where
// "device" first stands, inside deviceID.
std::wstring writtenAdapter(const std::wstring& children)
{
    // The attributes stand in the order in which the document writes them, not in the order of
    // adapter: subDeviceID comes before subVendorID here. The comparison is byte for byte, so the
    // order must be kept.
    return element(L"Device",
                   attr(L"componentID", L"7") + attr(L"vendorID", L"1A2B") + attr(L"deviceID", L"0079") +
                       attr(L"subDeviceID", L"1F10") + attr(L"subVendorID", L"1A2B") + attr(L"device", L"0079") +
                       attr(L"display", L"Adapter"),
                   children);
}

std::wstring application(const std::wstring& type, const std::wstring& version, const std::wstring& display,
                         const std::wstring& packageVersion, const std::wstring& subComponent = L"")
{
    // An empty subComponent or packageVersion leaves out the attribute or the Package child. The
    // display attribute is written in any case, so rows whose application has no display call
    // element directly.
    return element(L"Application",
                   attr(L"componentType", type) + (subComponent.empty() ? L"" : attr(L"subComponentID", subComponent)) +
                       attr(L"version", version) + attr(L"display", display),
                   packageVersion.empty() ? L"" : element(L"Package", attr(L"version", packageVersion), L""));
}

std::wstring document(const std::wstring& content, const std::wstring& lang = L"en")
{
    return element(L"KRXValidation", attr(L"lang", lang), content);
}

// System ids are written with four hexadecimal digits whatever their form in the inventory: 1F3
// and 1f3 both come out as 01F3.
const std::wstring system1F3 = element(L"System", attr(L"systemID", L"01F3"), L"");

struct RunCase {
    const char* name;
    std::wstring package;
    std::wstring inventory;
    bool stopAfterSystem;
    // Ends the run after the operating system stage, before devices are looked at. A failure of
    // that stage is still reported: inventory 2.4 against package 2.6 gives 6002 with this flag
    // set.
    bool stopAfterOS;
    // Turns the case of no matching device from failure 6003 into install 6177, which names the
    // package and its version. It does not help when a device matches but holds no application of
    // the package's type; that stays 6003.
    bool acceptNoDevice;
    std::wstring expected;
};

class ValidationRun : public PackageTestWithParam<RunCase> {};

TEST_P(ValidationRun, WritesTheDocument)
{
    const RunCase& run = GetParam();
    QBValidation validation{QBUString(run.package), QBUString(run.inventory), run.acceptNoDevice};
    validation.setStopAfterSystem(run.stopAfterSystem);
    validation.setStopAfterOS(run.stopAfterOS);
    EXPECT_EQ(narrow(validation.validate()), narrow(QBUString(run.expected)));
}

// Neither default model, 01F3 or 1F5, has this id, so the run ends at the first stage and the
// expected documents carry no operating system.
const std::wstring unsupportedSystem = L"systemID=\"1F4\" systemModel=\"X1\"";
const std::wstring system1F4 = element(L"System", attr(L"systemID", L"01F4"), L"");

// The rows follow the stages: system, operating system, devices, checks. In 6129 the models of a
// brand are joined by commas and the brands by semicolons; a brand without a name or without a
// named model is left out. In the last row boot is compared with its SubComponent version 3.5 and
// not with the package's 2.0, so the state is 2. Its validations stand in the order of the checks:
// system dependency, device dependencies, versions. The BIOS is found on the unmatched device 99,
// since system dependencies look at the whole inventory.
const RunCase runs[] = {
    {"SystemUnsupportedListsTheModels", package(), inventory(adapter, unsupportedSystem), false, false, false,
     document(system1F4 + qualificationFailure(L"[6129 X1|Orbel M1, M2|%3]"))},
    {"SystemUnsupportedWithoutModelName", package(), inventory(adapter, L"systemID=\"1F4\""), false, false, false,
     document(system1F4 + qualificationFailure(L"[6001 %1|%2|%3]"))},
    {"SystemUnsupportedWithoutSupportedSystems",
     L"<SoftwareComponent><Model systemID=\"1F3\"><Display>M1</Display></Model></SoftwareComponent>",
     inventory(adapter, unsupportedSystem), false, false, false,
     document(system1F4 + qualificationFailure(L"[6128 X1|%2|%3]"))},
    {"BrandsWithoutUsableModelsAreLeftOut",
     package(L"", L"<Brand><Display>Empty</Display><Model systemID=\"1\"><Display></Display></Model>"
                  L"<Model systemID=\"2\"></Model></Brand>"
                  L"<Brand><Model systemID=\"3\"><Display>Nameless</Display></Model></Brand>"
                  L"<Brand><Display><![CDATA[ Orbel Plus ]]></Display><Model systemID=\"4\"><Display>M3</Display>"
                  L"</Model><Model systemID=\"5\"><Display>M4</Display></Model></Brand>"
                  L"<Brand><Display>Kestel</Display><Model systemID=\"6\"><Display>K1</Display></Model></Brand>"),
     inventory(adapter, unsupportedSystem), false, false, false,
     document(system1F4 + qualificationFailure(L"[6129 X1|Orbel Plus M3, M4; Kestel K1|%3]"))},
    {"StopAfterSystem", package(), inventory(adapter), true, true, false, document(system1F3 + os)},
    {"OperatingSystemUnsupportedEvenWithStopAfterOS", package(),
     inventory(adapter, L"systemID=\"1F3\"", L"en",
               L"<OperatingSystem osVendor=\"Velta\" osArch=\"x86\" majorVersion=\"2.4\" minorVersion=\"18\"/>"),
     false, true, false, document(system1F3 + os + qualificationFailure(L"[6002 %1|%2|%3]"))},
    {"StopAfterOS", package(), inventory(adapter), false, true, false, document(system1F3 + os)},
    {"NoMatchingDevice", package(), inventory(L"<Device vendorID=\"1A2B\" deviceID=\"0080\"/>"), false, false, false,
     document(system1F3 + os + qualificationFailure(L"[6003 %1|%2|%3]"))},
    {"NoMatchingDeviceAccepted", package(), inventory(L"<Device vendorID=\"1A2B\" deviceID=\"0080\"/>"), false, false,
     true, document(system1F3 + os + validation(L"install", L"true", L"[6177 Orbel FW|2.0|%3]"))},
    {"MatchedDevicesWithoutTheComponentType", package(),
     inventory(L"<Device componentID=\"7\"><Application componentType=\"DRVR\" version=\"1\"/></Device>"), false,
     false, true, document(system1F3 + os + qualificationFailure(L"[6003 %1|%2|%3]"))},
    {"FullRun", package(), inventory(adapter), false, false, false,
     document(system1F3 + os +
              writtenAdapter(application(L"FRMW", L"1.0", L"Main FW", L"2.0") +
                             validation(L"info", L"true", L"[6081 Main FW|2.0|1.0]")) +
              targetCompareState(1))},
    {"InventoryWithoutSystemOrOperatingSystem", package(L"<Device componentID=\"7\"/>", L"", L"<OperatingSystem/>"),
     L"<KRXInventory lang=\"en\">" + adapter + L"</KRXInventory>", false, false, false,
     document(os +
              writtenAdapter(application(L"FRMW", L"1.0", L"Main FW", L"2.0") +
                             validation(L"info", L"true", L"[6081 Main FW|2.0|1.0]")) +
              targetCompareState(1))},
    // The run's own messages stay English; the checks speak the
    // inventory's language.
    {"InventoryLanguage", package(),
     inventory(L"<Device componentID=\"7\"><Application componentType=\"FRMW\" version=\"2.0\"/></Device>",
               L"systemID=\"1f3\"", L"de"),
     false, false, false,
     document(system1F3 + os +
              element(L"Device", attr(L"componentID", L"7"),
                      element(L"Application", attr(L"componentType", L"FRMW") + attr(L"version", L"2.0"),
                              element(L"Package", attr(L"version", L"2.0"), L"")) +
                          validation(L"soft", L"false", L"[de:6007 |2.0|2.0]")) +
              targetCompareState(2), L"de")},
    {"SubComponentVersionsAndDependencies",
     package(L"<Device componentID=\"7\"><Display>Orbel Adapter</Display>"
             L"<SubComponent subComponentID=\"boot\" version=\"3.5\"/>"
             L"<Dependency componentType=\"DRVR\" version=\"4.0\"><Display>driver</Display></Dependency>"
             L"<Dependency componentType=\"TOOL\" version=\"1\"><Display>tool</Display></Dependency></Device>",
             L"<Brand><Display>Orbel</Display><Model systemID=\"1F3\"><Display>M1</Display>"
             L"<Dependency componentType=\"BIOS\" version=\"A10\"><Display>BIOS</Display></Dependency></Model>"
             L"</Brand>"),
     inventory(L"<Device componentID=\"7\" display=\"A\"><Application componentType=\"FRMW\" subComponentID=\"boot\" "
               L"version=\"3.5\" display=\"Boot\"/><Application componentType=\"DRVR\" version=\"3.9\"/></Device>"
               L"<Device componentID=\"99\"><Application componentType=\"BIOS\" version=\"B09\"/></Device>"),
     false, false, false,
     document(system1F3 + os +
              element(L"Device", attr(L"componentID", L"7") + attr(L"display", L"A"),
                      application(L"FRMW", L"3.5", L"Boot", L"3.5", L"boot") +
                          element(L"Application", attr(L"componentType", L"DRVR") + attr(L"version", L"3.9"), L"") +
                          validation(L"hard", L"false", L"[6004   BIOS|B09|A10]") +
                          validation(L"hard", L"false", L"[6004 Orbel Adapter driver|3.9|4.0]") +
                          validation(L"hard", L"false", L"[6005 Orbel Adapter tool|1|%3]") +
                          validation(L"soft", L"false", L"[6007 Boot|3.5|3.5]")) +
              targetCompareState(2))},
};

INSTANTIATE_TEST_SUITE_P(Documents, ValidationRun, ::testing::ValuesIn(runs),
                         [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

class ValidationFailure : public PackageTest {};

TEST_F(ValidationFailure, KernelFailurePassesOut)
{
    // Has to be set before validate runs. The exception must reach the caller and not become a
    // validation in the document. The constructor stands outside EXPECT_THROW, so a throw from
    // there would fail the test.
    kernel.fails = true;
    const QBValidation validation{QBUString(package()), QBUString(inventory(adapter)), false};
    EXPECT_THROW(validation.validate(), QBException);
}

TEST_F(ValidationFailure, OneObjectRunsAgainWithNewTexts)
{
    QBValidation validation{QBUString(package()), QBUString(inventory(adapter, unsupportedSystem)), false};
    // The second run must equal the first, so validate may not pile up findings in the object.
    // Once the new inventory is set, the earlier 6129 must be gone as well.
    const QBUString first = validation.validate();
    EXPECT_EQ(narrow(validation.validate()), narrow(first));
    validation.setInventoryXml(QBUString(inventory(adapter)));
    validation.setStopAfterSystem(true);
    EXPECT_EQ(narrow(validation.validate()), narrow(QBUString(document(system1F3 + os))));
}

TEST_F(ValidationFailure, EmptyTextsQualifyNothing)
{
    const QBValidation validation{QBUString(), QBUString(), false};
    // Without texts the system and operating system stages still pass, and the run fails at the
    // devices with 6003. The root has no lang here, and document writes that attribute in any
    // case, so the expected text is spelled out.
    EXPECT_EQ(narrow(validation.validate()),
              narrow(QBUString(L"<KRXValidation>" + os + qualificationFailure(L"[6003 %1|%2|%3]") + L"</KRXValidation>")));
}

// package.xml and inv.xml as UTF-16LE files (with their byte-order mark)
// validate as their narrow forms do.
TEST_F(ValidationFailure, Utf16FilesValidateAsNarrowOnes)
{
    // mkdtemp replaces the X characters in place, so this must be a writable array; afterwards it
    // holds the real path.
    char directory[] = "/tmp/qbpackage.XXXXXX";
    ASSERT_NE(::mkdtemp(directory), nullptr);
    // Writes one byte per character, or two with the low byte first for UTF-16LE: the letter A
    // becomes 41, or 41 00. The narrow form drops the high byte, which loses nothing because these
    // texts are ASCII. The stream closes when the lambda returns, so the file is complete before
    // load opens it, and the second round overwrites the files of the first.
    auto write = [&](const char* name, const std::wstring& text, bool utf16) {
        const std::string path = std::string(directory) + "/" + name;
        std::ofstream out(path, std::ios::binary);
        if (utf16)
            out << "\xFF\xFE";
        for (wchar_t c : text) {
            out.put(static_cast<char>(c & 0xFF));
            if (utf16)
                out.put(static_cast<char>((c >> 8) & 0xFF));
        }
        return path;
    };
    const std::wstring packageText = package();
    const std::wstring inventoryText = inventory(adapter);
    QBUString documents[2];
    for (int utf16 = 0; utf16 < 2; ++utf16) {
        QBXMLObject packageFile;
        packageFile.load(QBString(write("package.xml", packageText, utf16 == 1)));
        QBXMLObject inventoryFile;
        inventoryFile.load(QBString(write("inv.xml", inventoryText, utf16 == 1)));
        documents[utf16] = QBValidation(packageFile.getText(), inventoryFile.getText(), false).validate();
    }
    // The files go first because rmdir removes just an empty directory.
    std::remove((std::string(directory) + "/package.xml").c_str());
    std::remove((std::string(directory) + "/inv.xml").c_str());
    ::rmdir(directory);
    // Two runs that failed in the same way would also give equal documents. This makes sure the
    // UTF-16 run got to the end: adapter 1.0 against package 2.0 gives state 1.
    EXPECT_NE(documents[1].str().find(L"<TargetCompareState>1</TargetCompareState>"), std::wstring::npos);
    EXPECT_EQ(narrow(documents[1]), narrow(documents[0]));
}

// The device stages as their steps read, for inventories whose system and
// operating system qualify: the qualifier's copies, the list of paired
// package devices with its repeats, each matched device checked on its own
// copy and then added, the TargetCompareState appended to the written text.
QBUString stageByStageRun(const std::wstring& packageText, const std::wstring& inventoryText)
{
    const QBXMLData inventory{QBUString(inventoryText)};
    const QBPackageXML package{QBUString(packageText)};
    int systemID = 0;
    // A system id that cannot be read counts as 0, whatever the failed call left in the variable.
    if (!qbpackage::readHex(inventory.getSystemID(), std::numeric_limits<std::size_t>::max(), systemID))
        systemID = 0;
    QBXMLData result(QBString("KRXValidation"), QBString::fromWide(inventory.getLang().c_str()), systemID);
    QBQualifyPackage qualifier(package, inventory);
    const QBMessageFile messages(QBString(qbpackage::catalogueFile), QBString("en"));
    const std::vector<QBPackageSystem> systems = qualifier.getMatchingSystems();
    const std::vector<QBPackageOS> operatingSystems = qualifier.getMatchingOperatingSystems();
    // This text is no KRXValidation document, so an inventory that fails these two stages shows up
    // as a difference. Callers must pass one that qualifies.
    if (systems.empty() || operatingSystems.empty())
        return QBUString(L"not qualified");
    const std::vector<QBPackageDevice> packageDevices = qualifier.getMatchingDevices();
    // Matches a run with acceptNoDevice false; with true the run would write an install here.
    if (packageDevices.empty()) {
        result.addValidation(qbpackage::finding("qualification", "false", messages, 6003));
        return result.toXML();
    }
    const std::vector<QBXMLDevice> devices = qualifier.getMatchedInventoryDevices();
    QBSpecificValidation checks;
    // The state covers the matched devices together, so it is computed once, before the loop
    // checks them one by one.
    const int state = checks.computeTargetCompareState(inventory, package, devices);
    if (state == QBSpecificValidation::NoApplication) {
        result.addValidation(qbpackage::finding("qualification", "false", messages, 6003));
        return result.toXML();
    }
    for (QBXMLDevice device : devices) {
        // The order of these four calls is the order of the validations in the document, so it has
        // to be the same as in the run.
        checks.checkSystemDependencies(inventory, systems, device);
        checks.checkOSDependencies(inventory, operatingSystems, device);
        checks.checkDeviceDependencies(inventory, packageDevices, device);
        checks.checkVersions(inventory, package, device);
        for (QBXMLApplication& application : device.getApplications()) {
            // Applications of another type, such as DRVR, get no Package element. The target
            // version depends on the application: boot gets its SubComponent's 3.5, and one
            // without a subcomponent gets the package's 2.0.
            if (application.getComponentType() == package.getComponentType())
                application.setPackageVersion(package.getTargetVersion(application));
        }
        result.addDevice(device);
    }
    const QBUString child(L"<TargetCompareState>" + std::to_wstring(state) + L"</TargetCompareState>");
    return QBXMLObject::appendChild(result.toXML(), QBUString(L"KRXValidation"), child);
}

// Package devices that match overlapping inventory devices, in any order,
// so that a device's first match in the list of pairs is not always its
// own first match in the package.
class ValidationSteps : public PackageTest {};

TEST_F(ValidationSteps, DeviceStagesAsTheirStepsOnRandomPackages)
{
    // The first and last device share component id 7 but ask for drivers 4.0 and 3.0. In a package
    // of just these two, an inventory device 7 with driver 3.9 gets a 6004 if the 4.0 entry stands
    // first and none if the 3.0 entry does, so picking the wrong match changes the document.
    const std::vector<std::wstring> packageDevices = {
        L"<Device componentID=\"7\"><Display>A</Display><PCIInfo vendorID=\"1A2B\" deviceID=\"0079\"/>"
        L"<SubComponent subComponentID=\"boot\" version=\"3.5\"/>"
        L"<Dependency componentType=\"DRVR\" version=\"4.0\"><Display>driver</Display></Dependency></Device>",
        L"<Device componentID=\"8\"><Display>B</Display>"
        L"<PCIInfo vendorID=\"1A2B\" deviceID=\"0079\" subVendorID=\"1A2B\"/>"
        L"<Dependency componentType=\"TOOL\" version=\"1\"><Display>tool</Display></Dependency></Device>",
        L"<Device componentID=\"9\"><Display>C</Display><PCIInfo vendorID=\"1A2C\" deviceID=\"0080\"/>"
        L"<SubComponent subComponentID=\"s\" version=\"2.0\"/></Device>",
        L"<Device componentID=\"7\"><Display>D</Display>"
        L"<Dependency componentType=\"DRVR\" version=\"3.0\"><Display>old driver</Display></Dependency></Device>"};
    // The last device has an id that no package device carries, yet its BIOS A09 is a candidate
    // for the system dependency on A10 in the odd rounds. Without their first letters 09 is below
    // 10, which gives a 6004.
    const std::vector<std::wstring> inventoryDevices = {
        L"<Device componentID=\"7\" vendorID=\"1A2B\" deviceID=\"0079\" subVendorID=\"1A2B\" "
        L"subDeviceID=\"1F10\"><Application componentType=\"FRMW\" subComponentID=\"boot\" version=\"1.0\"/>"
        L"<Application componentType=\"DRVR\" version=\"3.9\"/></Device>",
        L"<Device componentID=\"8\" vendorID=\"1A2B\" deviceID=\"0079\" subVendorID=\"1234\" "
        L"subDeviceID=\"1F10\"><Application componentType=\"FRMW\" version=\"2.0\"/></Device>",
        L"<Device componentID=\"9\" vendorID=\"1A2C\" deviceID=\"0080\"><Application componentType=\"FRMW\" "
        L"subComponentID=\"s\" version=\"2.0\"/></Device>",
        L"<Device componentID=\"0\"><Application componentType=\"FRMW\" version=\"9.0\"/></Device>",
        L"<Device componentID=\"7\"><Application componentType=\"DRVR\" version=\"4.1\"/>"
        L"<Application componentType=\"FRMW\" version=\"0\"/></Device>",
        L"<Device componentID=\"99\"><Application componentType=\"BIOS\" version=\"A09\"/></Device>"};
    // The fixed seed keeps a failing round repeatable. The C++ standard fixes the output of
    // mt19937 but not that of the distributions, so taking remainders gives the same draws with
    // each library.
    std::mt19937 random(2718u);
    for (int round = 0; round < 300; ++round) {
        std::wstring devices;
        // Draws 0 to 4 devices, and the same one may come twice. The count is taken once, when the
        // loop starts.
        for (std::size_t i = random() % 5; i > 0; --i)
            devices += packageDevices[random() % packageDevices.size()];
        // Empty selects the default brand of package, which has no dependencies; odd rounds add
        // the one on BIOS A10. Both contain model 1F3, so the system stage passes either way.
        const std::wstring systems =
            round % 2 == 0 ? L""
                           : L"<Brand><Display>Orbel</Display><Model systemID=\"1F3\"><Display>M1</Display>"
                             L"<Dependency componentType=\"BIOS\" version=\"A10\"><Display>BIOS</Display>"
                             L"</Dependency></Model></Brand>";
        // package would take an empty string for its default device, so an empty draw is passed as
        // a bare Device element.
        const std::wstring packageText = package(devices.empty() ? L"<Device/>" : devices, systems);
        std::wstring matched;
        for (std::size_t i = random() % 7; i > 0; --i)
            matched += inventoryDevices[random() % inventoryDevices.size()];
        const std::wstring inventoryText = inventory(matched);
        const QBValidation validation{QBUString(packageText), QBUString(inventoryText), false};
        // Stops at the first difference and prints both texts, which is enough to repeat that
        // round by itself.
        ASSERT_EQ(narrow(stageByStageRun(packageText, inventoryText)), narrow(validation.validate()))
            << narrow(QBUString(packageText)) << "\n" << narrow(QBUString(inventoryText));
    }
}

}  // namespace
