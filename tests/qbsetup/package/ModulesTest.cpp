// The inventory and execution modules: completing the entry's document with
// the firmware's identity (read from SMBIOS test images in the physical
// memory of a simulated server), the TPM flag, the kept first result, and
// the execution module's inputs and calls.
#include "tests/qbsetup/package/PackageFixture.h"
#include "tests/qbsetup/package/SimulatedServer.h"
#include "qbsetup/package/QBExports.h"
#include "qbsetup/package/QBModuleExecution.h"
#include "qbsetup/package/QBModuleInventory.h"
#include "tests/qbsetup/smbios/support/SmbiosImage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace package_testing;

// What the test entries hand out and get back.
struct EntryLog {
    // Text handed out by both entries; the install entry adds the call number to it.
    std::wstring document;
    int calls = 0;
    // Addresses of released texts, kept for counting only. The memory is gone by then and must not
    // be read through them.
    std::vector<wchar_t*> freed;
    // One triple per install call, in call order.
    std::vector<std::vector<bool>> flags;
};
// Global because the entries are free functions whose parameters offer no place for test state.
// The fixtures reset it before each test.
EntryLog entryLog;

// The caller owns the array, which must be released with delete[] as testFree does. The extra
// element holds the terminator.
wchar_t* copyOut(const std::wstring& text)
{
    wchar_t* out = new wchar_t[text.size() + 1];
    std::wcscpy(out, text.c_str());
    return out;
}

wchar_t* testInventoryEntry(const char*)
{
    ++entryLog.calls;
    return copyOut(entryLog.document);
}

// Appending the call number makes each result distinct, so a test can tell a fresh run from a kept
// result.
wchar_t* testInstallEntry(const wchar_t*, const wchar_t*, bool a, bool b, bool c)
{
    ++entryLog.calls;
    entryLog.flags.push_back({a, b, c});
    return copyOut(entryLog.document + std::to_wstring(entryLog.calls));
}

// Overwrites the text before releasing it, so that a module still reading
// it afterwards sees rubbish.
void testFree(void* text)
{
    wchar_t* wide = static_cast<wchar_t*>(text);
    entryLog.freed.push_back(wide);
    // Stops at the terminator, which stays in place, so a late reader sees marks of the same
    // length instead of running past the end.
    for (wchar_t* at = wide; *at != L'\0'; ++at)
        *at = L'#';
    delete[] wide;
}

// A module whose entries are the test's: the entry name matches no
// built-in one, so binding leaves them in place.
template <typename Module>
class WithTestEntries : public Module {
public:
    WithTestEntries() : Module(QBString("test"), QBString("/pkg"))
    {
        // The base class depends on the template parameter, so its members are found only through
        // this->. They are set after the base constructor has run and replace whatever it stored.
        this->m_entryName = QBString("testEntry");
        this->m_inventoryEntry = testInventoryEntry;
        this->m_installEntry = testInstallEntry;
        this->m_freeEntry = testFree;
    }
};

// Only the BIOS version varies between images. The system id 0x42 is what the expected documents
// show as "0042".
smbiostest::SmbiosImage firmware(const std::string& bios)
{
    smbiostest::SmbiosImage image;
    image.add(smbiostest::biosInformation("Tarnwick Firmware", bios))
        .add(smbiostest::systemInformation("Tarnwick Works", "Ostrel 4400"))
        .add(smbiostest::systemId(0x42))
        .add(smbiostest::endOfTable());
    return image;
}

// The version is inserted as given, so callers must pass it already escaped, as the case with
// markup in the firmware's version does.
std::wstring biosDevice(const std::wstring& version)
{
    return L"<Device componentID=\"159\" display=\"BIOS\" impactsTPMmeasurements=\"TRUE\"><Display>BIOS</Display>"
           L"<Application componentType=\"BIOS\" version=\"" +
           version + L"\" display=\"BIOS\" /></Device>";
}

class InventoryModule : public PackageTest {
protected:
    InventoryModule() { entryLog = EntryLog(); }
};

TEST_F(InventoryModule, CompletesTheEntryDocument)
{
    const std::wstring tpmDevice =
        L"<Device impactsTPMmeasurements=\"true\"><Application componentType=\"FRMW\" version=\"1\"/></Device>";
    const std::wstring biosApplication = L"<Device><Application componentType=\"BIOS\" version=\"B1\"/></Device>";
    const std::wstring lowerCaseBios = L"<Device><Application componentType=\"bios\" version=\"B1\"/></Device>";
    // Where the entry names no operating system, this text is expected after any added System
    // element and before the BIOS device.
    const std::wstring os = runningSystem();
    struct {
        const char* name;
        std::wstring entry;
        std::string firmwareBios;  // empty: no SMBIOS table at all
        std::wstring result;
        // Follows the devices the entry supplied, not the BIOS device the module adds: the empty
        // root gains a device marked "TRUE" and still expects false.
        bool tpm;
    } cases[] = {
        {"everything added", L"<KRXInventory>" + tpmDevice + L"</KRXInventory>", "2.1.7",
         L"<KRXInventory>" + tpmDevice + L"<System systemID=\"0042\"></System>" + os + biosDevice(L"2.1.7") +
             L"</KRXInventory>",
         true},
        {"empty root, markup in the firmware's version", L"<KRXInventory/>", "A<1>&",
         L"<KRXInventory><System systemID=\"0042\"></System>" + os + biosDevice(L"A&lt;1&gt;&amp;") +
             L"</KRXInventory>",
         false},
        {"nothing missing", L"<KRXInventory><System systemID=\"7\"/><OperatingSystem/>" + biosApplication + L"</KRXInventory>",
         "2.1.7", L"<KRXInventory><System systemID=\"7\"/><OperatingSystem/>" + biosApplication + L"</KRXInventory>",
         false},
        // Only the exact component type counts as the firmware's own.
        {"a bios application in lower case", L"<KRXInventory><System systemID=\"7\"/><OperatingSystem/>" + lowerCaseBios +
             L"</KRXInventory>",
         "2.1.7",
         L"<KRXInventory><System systemID=\"7\"/><OperatingSystem/>" + lowerCaseBios + biosDevice(L"2.1.7") +
             L"</KRXInventory>",
         false},
        {"no firmware answers", L"<KRXInventory><OperatingSystem/></KRXInventory>", "",
         L"<KRXInventory><OperatingSystem/><System systemID=\"0000\"></System>" + biosDevice(L"unknown") +
             L"</KRXInventory>",
         false},
        {"another root", L"<Inventory/>", "2.1.7", L"", false},
    };
    for (const auto& c : cases) {
        // Reset for each case, so that the counts below are those of a single module.
        entryLog = EntryLog();
        entryLog.document = c.entry;
        // Without an entry point the firmware cannot be found, and the module is expected to fall
        // back to the id "0000" and the version "unknown". The server is declared before the
        // module so that it outlives it.
        SimulatedServer server(c.firmwareBios.empty() ? firmware("x").noEntryPoint() : firmware(c.firmwareBios));
        WithTestEntries<QBModuleInventory> module;
        const QBXMLObject result = module.getResults(true, true, true);
        EXPECT_EQ(c.result, result.getText().str()) << c.name;
        EXPECT_EQ(c.tpm, module.m_bImpactsTPM) << c.name;
        EXPECT_EQ(1, entryLog.calls) << c.name;
        // The entry's text is released exactly once in every case, also when its root is refused
        // and the result is empty.
        EXPECT_EQ(1u, entryLog.freed.size()) << c.name;
    }
}

TEST_F(InventoryModule, KeepsTheFirstResult)
{
    SimulatedServer server(firmware("2.1.7"));
    entryLog.document = L"<KRXInventory/>";
    WithTestEntries<QBModuleInventory> module;
    const std::wstring first = module.getResults(false, false, false).getText().str();
    // The entry would now report a device that impacts the TPM. The unchanged text, the single
    // call and the false flag together show that it is not asked again.
    entryLog.document = L"<KRXInventory><Device impactsTPMmeasurements=\"TRUE\"/></KRXInventory>";
    EXPECT_EQ(first, module.getResults(false, false, false).getText().str());
    EXPECT_EQ(1, entryLog.calls);
    EXPECT_FALSE(module.m_bImpactsTPM);
    // The firmware was read from the server's memory device, opened once.
    EXPECT_EQ("{\"memory\":\"/dev/mem\"}\n", server.journal());
}

TEST_F(InventoryModule, BuiltInEntryGivesAnEmptyInventory)
{
    SimulatedServer server(firmware("2.1.7"));
    QBModuleInventory module(QBString("any"), QBString("/pkg"));
    // Firmware is available here, yet the result stays empty: an empty entry document is not
    // completed with system or BIOS data.
    EXPECT_TRUE(module.getResults(false, false, false).getText().empty());
    EXPECT_FALSE(module.m_bImpactsTPM);
}

class ExecutionModule : public PackageTest {
protected:
    ExecutionModule()
    {
        entryLog = EntryLog();
        // Short templates replace the real message texts, so the whole message can be compared.
        // With %1 filled in, 6017 reads "[6017 QBModuleExecution::getResults()]".
        QBMessageFile::m_mapMsgFile[QBString("mc.txt_en")][6017] = QBUString(L"[6017 %1]");
        QBMessageFile::m_mapMsgFile[QBString("mc.txt_en")][6018] = QBUString(L"[6018 %1]");
    }
    static QBXMLObject text(const wchar_t* value)
    {
        QBXMLObject object;
        object.setText(QBUString(value));
        return object;
    }
};

TEST_F(ExecutionModule, RefusesMissingInputs)
{
    struct {
        const wchar_t* package;
        const wchar_t* validation;
        int code;
    } cases[] = {{L"", L"<v/>", 6017}, {L"<p/>", L"", 6018}, {L"", L"", 6017}};
    // The last case lacks both inputs and expects 6017, which fixes the order: the package is
    // checked before the validation.
    for (const auto& c : cases) {
        WithTestEntries<QBModuleExecution> module;
        module.setPackage(text(c.package));
        module.setValidation(text(c.validation));
        try {
            module.getResults(false, false, false);
            // Records a failure without throwing, so the handler below does not swallow it.
            ADD_FAILURE() << "no exception for " << c.code;
        } catch (const QBException& failure) {
            EXPECT_EQ(c.code, failure.getCode());
            EXPECT_EQ(L"[" + std::to_wstring(c.code) + L" QBModuleExecution::getResults()]", failure.getMessage().str());
        }
    }
    // The log is not reset inside the loop, so zero covers all the cases: inputs are refused
    // before the entry is called.
    EXPECT_EQ(0, entryLog.calls);
}

TEST_F(ExecutionModule, RunsTheEntryOnEveryCall)
{
    entryLog.document = L"<KRXExecution/>";
    WithTestEntries<QBModuleExecution> module;
    module.setPackage(text(L"<p/>"));
    module.setValidation(text(L"<v/>"));
    // The suffixes 1 and 2 show that each call runs the entry again, unlike the inventory module,
    // which keeps its first result.
    EXPECT_EQ(L"<KRXExecution/>1", module.getResults(true, false, true).getText().str());
    EXPECT_EQ(L"<KRXExecution/>2", module.getResults(false, true, false).getText().str());
    // The second call inverts each flag of the first, so a flag stuck at one value would show up.
    EXPECT_EQ((std::vector<std::vector<bool>>{{true, false, true}, {false, true, false}}), entryLog.flags);
    EXPECT_EQ(2u, entryLog.freed.size());

    // With both inputs set, the built-in entry returns an empty text and raises no exception.
    QBModuleExecution builtIn(QBString("any"), QBString("/pkg"));
    builtIn.setPackage(text(L"<p/>"));
    builtIn.setValidation(text(L"<v/>"));
    EXPECT_TRUE(builtIn.getResults(false, false, false).getText().empty());
}

}  // namespace
