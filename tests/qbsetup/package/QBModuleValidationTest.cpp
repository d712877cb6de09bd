// The validation module: entry binding by exact name, input checks, the
// cached result and clearResults.
#include "tests/qbsetup/package/PackageFixture.h"
#include "qbsetup/framework/QBException.h"
#include "qbsetup/package/QBExports.h"
#include "qbsetup/package/QBModuleValidation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using package_testing::narrow;

namespace {

// Opens the bound entries to the test.
class OpenModule : public QBModuleLibrary {
public:
    // Only the entry name varies between tests; the other three constructor arguments are fixed,
    // so a difference in what gets bound comes from the name alone.
    explicit OpenModule(const char* entry) : QBModuleLibrary(QBString("m"), QBString(entry), QBString("Any"), QBString(".")) {}
    // Hands back the stored result and ignores the flags, so a test can bind the real exports
    // without running them.
    QBXMLObject getResults(bool, bool, bool) override { return m_results; }
    // True when one of the three entry slots holds the given function, without telling which. The
    // null test in front of each comparison keeps an empty slot from matching a null argument.
    bool bound(void* entry) const
    {
        return (m_inventoryEntry && reinterpret_cast<void*>(m_inventoryEntry) == entry) ||
               (m_validateEntry && reinterpret_cast<void*>(m_validateEntry) == entry) ||
               (m_installEntry && reinterpret_cast<void*>(m_installEntry) == entry);
    }
    void* freeEntry() const { return reinterpret_cast<void*>(m_freeEntry); }
    // Includes the free slot, so a name that is not accepted must not leave a release function
    // behind either.
    bool nothingBound() const { return !m_inventoryEntry && !m_validateEntry && !m_installEntry && !m_freeEntry; }
};

class Modules : public package_testing::PackageTest {};

TEST_F(Modules, BindsTheBuiltInEntryOfTheExactName)
{
    // Pairs each entry with the release function that must be bound along with it, since the three
    // entries do not share one.
    struct Case {
        const char* entry;
        void* function;
        void* freeFunction;
    } const cases[] = {
        {"QBGetInventory", reinterpret_cast<void*>(QBGetInventory), reinterpret_cast<void*>(QBFreeInventoryXML)},
        {"QBValidate", reinterpret_cast<void*>(QBValidate), reinterpret_cast<void*>(QBFreeValidationXML)},
        {"QBInstall", reinterpret_cast<void*>(QBInstall), reinterpret_cast<void*>(QBFreeExecutionXML)},
    };
    for (const Case& c : cases) {
        OpenModule module(c.entry);
        // Construction alone binds nothing, so the checks below show the effect of bindEntries.
        EXPECT_TRUE(module.nothingBound());
        module.bindEntries();
        EXPECT_TRUE(module.bound(c.function)) << c.entry;
        EXPECT_EQ(module.freeEntry(), c.freeFunction) << c.entry;
    }
    // Near misses: other case, a trailing blank, no name, and an export that exists but only
    // releases results. Each leaves all four slots null, and bindEntries does not throw.
    for (const char* other : {"qbvalidate", "QBValidate ", "", "QBFreeValidationXML"}) {
        OpenModule module(other);
        module.bindEntries();
        EXPECT_TRUE(module.nothingBound()) << other;
    }
}

// Version 5 lies between the inventory versions 1 and 9 used below, so the two comparisons come
// out differently.
const wchar_t* const package = L"<SoftwareComponent vendorVersion=\"5\"><Device componentID=\"7\"/><ComponentType value=\"FRMW\"/>"
                               L"</SoftwareComponent>";

QBXMLObject text(const std::wstring& content)
{
    QBXMLObject object;
    object.setText(QBUString(content));
    return object;
}

// Device 7 and type FRMW repeat the values of the package text above; if they drift apart, the
// version comparison has nothing to compare.
QBXMLObject inventory(const wchar_t* version)
{
    return text(std::wstring(L"<KRXInventory><Device componentID=\"7\"><Application componentType=\"FRMW\" "
                             L"version=\"") +
                version + L"\"/></Device></KRXInventory>");
}

TEST_F(Modules, MissingInputsRaise6015And6016)
{
    QBModuleValidation module(QBString("validation"), QBString("."));
    // Both inputs are missing here, and the package is checked first, so the code is 6015 and not
    // 6016.
    try {
        module.getResults(false, false, false);
        FAIL() << "no exception";
    } catch (const QBException& error) {
        EXPECT_EQ(error.getCode(), 6015);
        // Only the first placeholder is filled; %2 and %3 stay in the text as they are.
        EXPECT_EQ(narrow(error.getMessage()), "[6015 QBModuleValidation::getResults()|%2|%3]");
    }
    module.setPackage(text(package));
    try {
        module.getResults(false, false, false);
        FAIL() << "no exception";
    } catch (const QBException& error) {
        EXPECT_EQ(error.getCode(), 6016);
    }
    // A cached result does not lift the check.
    module.setInventory(inventory(L"1"));
    // This call also fills the cache, which the next step needs in order to show that the inputs
    // are checked before a cached result is returned.
    EXPECT_FALSE(module.getResults(false, false, false).getText().empty());
    module.setPackage(QBXMLObject());
    EXPECT_THROW(module.getResults(false, false, false), QBException);
}

TEST_F(Modules, ValidatesOnceUntilClearResults)
{
    QBModuleValidation module(QBString("validation"), QBString("."));
    module.setPackage(text(package));
    module.setInventory(inventory(L"1"));
    // The tests compare differences from this count, so reads made earlier do not matter.
    const int readsBefore = kernel.reads;
    const QBUString first = module.getResults(false, false, false).getText();
    const int readsOfOneRun = kernel.reads - readsBefore;
    // Without this check the later comparisons would hold trivially for a validation that reads
    // nothing, as 0 equals 2 * 0.
    EXPECT_GT(readsOfOneRun, 0);
    // Inventory version 1 against package version 5 gives state 1.
    EXPECT_NE(first.str().find(L"<TargetCompareState>1</TargetCompareState>"), std::wstring::npos);

    // New inputs and flags change nothing while a result is cached.
    module.setInventory(inventory(L"9"));
    module.setStopAfterSystem(true);
    EXPECT_EQ(narrow(module.getResults(true, true, true).getText()), narrow(first));
    EXPECT_EQ(kernel.reads - readsBefore, readsOfOneRun);

    // Drops the result but keeps the inputs: the next run uses the inventory with version 9 set
    // above, and 9 against 5 gives state 3.
    module.clearResults();
    module.setStopAfterSystem(false);
    const QBUString second = module.getResults(false, false, false).getText();
    EXPECT_NE(second.str().find(L"<TargetCompareState>3</TargetCompareState>"), std::wstring::npos);
    EXPECT_EQ(kernel.reads - readsBefore, 2 * readsOfOneRun);

    // The second argument is the accept-no-device flag.
    module.clearResults();
    // The package supports device 7 and the inventory has only device 8, so no device matches;
    // with the flag set an install entry is still reported.
    module.setInventory(text(L"<KRXInventory><Device componentID=\"8\"/></KRXInventory>"));
    EXPECT_NE(module.getResults(false, true, false).getText().str().find(L"type=\"install\""), std::wstring::npos);
}

TEST_F(Modules, ValidationFailurePassesOut)
{
    QBModuleValidation module(QBString("validation"), QBString("."));
    module.setPackage(text(package));
    module.setInventory(inventory(L"1"));
    kernel.fails = true;
    EXPECT_THROW(module.getResults(false, false, false), QBException);
    kernel.fails = false;
    // The failed run left nothing cached and kept both inputs, so the same module succeeds without
    // clearResults.
    EXPECT_FALSE(module.getResults(false, false, false).getText().empty());
}

// Safe form: a framework exception thrown as a pointer leaves an entry call
// in the by-value form, and the pointer is freed (the sanitizer build checks
// that nothing leaks).
TEST(EntryCalls, PointerExceptionLeavesByValue)
{
    try {
        // The return type is spelled out because a body that only throws would be deduced as void.
        // The handler below cannot catch a pointer, so reaching it proves the conversion.
        callEntry([]() -> wchar_t* { throw new QBException(0, "Cannot get current OS version."); });
        FAIL() << "no exception";
    } catch (const QBException& error) {
        EXPECT_EQ(error.getCode(), 0);
        EXPECT_EQ(narrow(error.getMessage()), "Cannot get current OS version.");
    }
    EXPECT_THROW(callEntry([]() -> int { throw QBException(5, "by value"); }), QBException);
    EXPECT_EQ(callEntry([] { return 3; }), 3);
}

}  // namespace
