// The TargetCompareState, the version verdicts and the dependency checks on
// one matched device.
#include "tests/qbsetup/package/DocumentText.h"
#include "tests/qbsetup/package/PackageFixture.h"
#include "qbsetup/package/QBSpecificValidation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace package_testing;

namespace {

QBPackageXML packageOf(const std::wstring& version, const std::wstring& devices = L"")
{
    return QBPackageXML(QBUString(L"<SoftwareComponent vendorVersion=\"" + version +
                                  L"\"><ComponentType value=\"FRMW\"/>" + devices + L"</SoftwareComponent>"));
}

// Each version becomes a FRMW application named fw0, fw1 and so on, followed by a DRVR application
// with version 0. The DRVR entries are decoys: packageOf makes a FRMW package, so they must add no
// verdict and leave the state alone, although version 0 on a FRMW entry counts as an install.
QBXMLDevice deviceWith(const std::vector<std::wstring>& versions)
{
    std::wstring text = L"<Device componentID=\"7\">";
    int n = 0;
    for (const std::wstring& version : versions)
        text += L"<Application componentType=\"FRMW\" version=\"" + version + L"\" display=\"fw" +
                std::to_wstring(n++) + L"\"/><Application componentType=\"DRVR\" version=\"0\"/>";
    return QBXMLDevice(QBUString(text + L"</Device>"));
}

// Joins the validations in the order the device holds them, so comparing the text also checks
// their number and order.
std::wstring validationsOf(const QBXMLDevice& device)
{
    std::wstring text;
    for (const QBXMLValidation& validation : device.getValidations())
        text += validation.toXML().str();
    return text;
}

struct VersionCase {
    const char* name;
    std::wstring package;
    std::vector<std::wstring> installed;
    // Goes to the QBSpecificValidation constructor. While nothing installed is older, true gives
    // verdicts of type soft, and false gives type qualification with the strict texts added.
    bool soft;
    // Expected TargetCompareState: 1 when an installed version is older or has another prefix
    // letter, 2 when they all equal the package, 3 when all are newer, 4 for a mix of equal and
    // newer, and -1 without an application of the package's type. Installed 2.0 and 3.0 against
    // 2.0 give 4; adding 1.0 gives 1.
    int state;
    std::wstring verdicts;
};

class VersionVerdicts : public PackageTestWithParam<VersionCase> {};

TEST_P(VersionVerdicts, StateAndVerdicts)
{
    const VersionCase& c = GetParam();
    const QBXMLData inventory(QBUString(L"<KRXInventory lang=\"en\"/>"));
    const QBPackageXML package = packageOf(c.package);
    QBXMLDevice device = deviceWith(c.installed);
    QBSpecificValidation checks(c.soft);
    EXPECT_EQ(checks.getTargetCompareState(), -1);
    // The state comes from a copy of the device. checkVersions then writes its verdicts into the
    // device itself, which is why that is not const.
    EXPECT_EQ(checks.computeTargetCompareState(inventory, package, std::vector<QBXMLDevice>(1, device)), c.state);
    checks.checkVersions(inventory, package, device);
    EXPECT_EQ(narrow(QBUString(validationsOf(device))), narrow(QBUString(c.verdicts)));
}

const VersionCase versionCases[] = {
    {"PrefixLetterDiffers", L"A05", {L"X03", L"1.0"}, true, 1, validation(L"soft", L"false", L"[6008 X03|A05|%3]")},
    {"OneOlderMakesEveryVerdictInfo", L"2.0", {L"1.0", L"2.0", L"3.0"}, true, 1,
     validation(L"info", L"true", L"[6081 fw0|2.0|1.0]") + validation(L"info", L"true", L"[6007 fw1|2.0|2.0]") +
         validation(L"info", L"true", L"[6006 fw2|2.0|3.0]")},
    {"AllEqual", L"2.0", {L"2.0", L" 2.0.0 "}, true, 2,
     validation(L"soft", L"false", L"[6007 fw0|2.0|2.0]") + validation(L"soft", L"false", L"[6007 fw1|2.0|2.0.0]")},
    {"AllNewer", L"2.0", {L"3.0"}, true, 3, validation(L"soft", L"false", L"[6006 fw0|2.0|3.0]")},
    {"EqualAndNewer", L"2.0", {L"2.0", L"3.0"}, true, 4,
     validation(L"soft", L"false", L"[6007 fw0|2.0|2.0]") + validation(L"soft", L"false", L"[6006 fw1|2.0|3.0]")},
    {"StrictEqualAndOlder", L"2.0", {L"2.0", L"3.0"}, false, 4,
     validation(L"qualification", L"false", L"[6007 fw0|2.0|2.0]&lt;strict equal&gt;") +
         validation(L"qualification", L"false", L"[6006 fw1|2.0|3.0]&lt;strict older&gt;")},
    {"InstalledZeroIsAnInstall", L"2.0", {L"0", L"0.0"}, true, 1,
     validation(L"install", L"true", L"[6177 fw0|2.0|%3]") + validation(L"info", L"true", L"[6081 fw1|2.0|0.0]")},
    {"LettersCompareWithoutCase", L"2.0a", {L"2.0A"}, true, 2, validation(L"soft", L"false", L"[6007 fw0|2.0a|2.0A]")},
    {"EmptyInstalledVersion", L"1", {L""}, true, 1, validation(L"info", L"true", L"[6081 fw0|1|]")},
    {"NoApplicationOfTheType", L"1", {}, true, -1, L""},
};

// GoogleTest needs these names to be unique and made of ASCII letters, digits or underscores, so
// the name field of a new row must keep to that.
INSTANTIATE_TEST_SUITE_P(Table, VersionVerdicts, ::testing::ValuesIn(versionCases),
                         [](const ::testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.name); });

class Dependencies : public PackageTest {};

QBXMLDevice applications(const std::wstring& componentID, const std::wstring& applications)
{
    return QBXMLDevice(QBUString(L"<Device componentID=\"" + componentID + L"\">" + applications + L"</Device>"));
}

TEST_F(Dependencies, CheckAgainstCandidates)
{
    const QBMessageFile messages(QBString("mc.txt"), QBString("en"));
    struct Case {
        const wchar_t* dependency;
        const wchar_t* applications;
        // Empty where the dependency is met. 6004 reports an application that is too old, 6005
        // that no application matches. In the second row neither one matches: the first has a
        // subComponentID the dependency lacks, and the second differs in the case of its type.
        std::wstring findings;
    } const cases[] = {
        // One older, one not: one 6004 and no 6005.
        {L"<Dependency componentType=\"DRVR\" subComponentID=\"k\" version=\"4.0\"/>",
         L"<Application componentType=\"DRVR\" subComponentID=\"k\" version=\" 3.1 \"/>"
         L"<Application componentType=\"DRVR\" subComponentID=\"k\" version=\"4.2\"/>",
         validation(L"hard", L"false", L"[6004 Pk| 3.1 |4.0]")},
        {L"<Dependency componentType=\"DRVR\" version=\"4.0\"/>",
         L"<Application componentType=\"DRVR\" subComponentID=\"k\" version=\"1\"/>"
         L"<Application componentType=\"drvr\" version=\"1\"/>",
         validation(L"hard", L"false", L"[6005 P |4.0|%3]")},
        // BIOS versions lose their first character before they are compared.
        {L"<Dependency componentType=\"BIOS\" version=\"A10\"/>", L"<Application componentType=\"BIOS\" version=\"X11\"/>",
         L""},
        {L"<Dependency componentType=\"BIOS\" version=\"A10\"/>", L"<Application componentType=\"BIOS\" version=\"B09\"/>",
         validation(L"hard", L"false", L"[6004 P |B09|A10]")},
        // Safe form: an empty BIOS version stays empty.
        {L"<Dependency componentType=\"BIOS\" version=\"A10\"/>", L"<Application componentType=\"BIOS\"/>",
         validation(L"hard", L"false", L"[6004 P ||A10]")},
        {L"<Dependency componentType=\"BIOS\"/>", L"<Application componentType=\"BIOS\" version=\"A01\"/>", L""},
        // Only "BIOS" itself is trimmed: "Bios" versions compare in full.
        {L"<Dependency componentType=\"Bios\" version=\"A10\"/>", L"<Application componentType=\"Bios\" version=\"B09\"/>",
         L""},
        {L"<Dependency componentType=\"Bios\" version=\"A10\"/>", L"<Application componentType=\"Bios\" version=\"X09\"/>",
         validation(L"hard", L"false", L"[6004 P |X09|A10]")},
    };
    for (const Case& c : cases) {
        // The target has no applications and is not among the candidates. Applications are looked
        // up in the first argument of checkDependency, while findings are added to the target.
        QBXMLDevice target = applications(L"1", L"");
        const QBSpecificValidation checks;
        checks.checkDependency(std::vector<QBXMLDevice>{applications(L"1", c.applications)},
                               QBDependency(QBUString(c.dependency), QBUString(L"P")), target, messages);
        EXPECT_EQ(narrow(QBUString(validationsOf(target))), narrow(QBUString(c.findings)))
            << narrow(QBUString(c.dependency)) << " / " << narrow(QBUString(c.applications));
    }
}

TEST_F(Dependencies, SystemDependenciesSeeEveryDeviceDeviceDependenciesOnlyTheirOwn)
{
    // The driver sits on the second device while the checks run for the first. The system's demand
    // for DRVR 4 is met by that version 5. The same demand from the package device looks at the
    // first device alone, finds no driver and gives 6005, in the inventory's language de.
    const QBXMLData inventory(QBUString(
        L"<KRXInventory lang=\"de\"><Device componentID=\"1\"><Application componentType=\"FRMW\" version=\"1\"/>"
        L"</Device><Device componentID=\"2\"><Application componentType=\"DRVR\" version=\"5\"/></Device>"
        L"</KRXInventory>"));
    const std::vector<QBPackageSystem> systems{
        QBPackageSystem(QBUString(L"<Model><Dependency componentType=\"DRVR\" version=\"4\"/></Model>"))};
    // Both entries have component id 1 and the first one is used. The NONE dependency of the
    // second must not show up as another 6005.
    const std::vector<QBPackageDevice> packageDevices{
        QBPackageDevice(QBUString(L"<Device componentID=\"1\"><Display>first</Display>"
                                  L"<Dependency componentType=\"DRVR\" version=\"4\"/></Device>")),
        QBPackageDevice(QBUString(L"<Device componentID=\"1\"><Dependency componentType=\"NONE\"/></Device>"))};
    const QBSpecificValidation checks;

    QBXMLDevice device = inventory.getDevices()[0];
    checks.checkSystemDependencies(inventory, systems, device);
    EXPECT_TRUE(device.getValidations().empty());
    checks.checkOSDependencies(inventory, std::vector<QBPackageOS>(), device);
    checks.checkDeviceDependencies(inventory, packageDevices, device);
    EXPECT_EQ(narrow(QBUString(validationsOf(device))),
              narrow(QBUString(validation(L"hard", L"false", L"[de:6005 first |4|%3]"))));

    // The run's form: the same findings from the index.
    QBXMLDevice indexed = inventory.getDevices()[0];
    checks.checkDeviceDependencies(inventory, packageDevices, QBDeviceIndex(packageDevices), indexed);
    EXPECT_EQ(validationsOf(indexed), validationsOf(device));

    // Id 3 belongs to no package device, so there is no dependency to check and the missing driver
    // is not reported.
    QBXMLDevice unmatched = applications(L"3", L"");
    checks.checkDeviceDependencies(inventory, packageDevices, unmatched);
    EXPECT_TRUE(unmatched.getValidations().empty());
}

TEST_F(Dependencies, CandidateScopes)
{
    const QBXMLData inventory(QBUString(L"<KRXInventory><Device componentID=\"1\"/><Device componentID=\"2\"/></KRXInventory>"));
    const QBXMLDevice device = applications(L"9", L"");
    // Scope 0 gives the devices of the inventory, scope 1 the passed device itself, even though id
    // 9 is not in the inventory, and scope 2 gives none.
    const QBSpecificValidation checks;
    EXPECT_EQ(checks.getCandidateDevices(inventory, device, 0).size(), 2u);
    ASSERT_EQ(checks.getCandidateDevices(inventory, device, 1).size(), 1u);
    EXPECT_EQ(narrow(checks.getCandidateDevices(inventory, device, 1)[0].getComponentID()), "9");
    EXPECT_TRUE(checks.getCandidateDevices(inventory, device, 2).empty());
}

}  // namespace
