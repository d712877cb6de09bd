// The exported functions, called as an outside caller would, and the
// program's dynamic symbol table.
#include "tests/qbsetup/package/DocumentText.h"
#include "tests/qbsetup/package/PackageFixture.h"
#include "qbsetup/framework/QBException.h"
#include "qbsetup/package/QBExports.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <elf.h>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using package_testing::narrow;

namespace {

class Exports : public package_testing::PackageTest {};

// A package of one device and an inventory that holds it.
const wchar_t* const kPackage = L"<SoftwareComponent vendorVersion=\"2\"><ComponentType value=\"FRMW\"/>"
                                L"<Device componentID=\"3\"/></SoftwareComponent>";
const wchar_t* const kInventory = L"<KRXInventory lang=\"en\"><System systemID=\"0235\"/><Device componentID=\"3\">"
                                  L"<Application componentType=\"FRMW\" version=\"1\"/></Device></KRXInventory>";

TEST_F(Exports, ValidateReturnsATerminatedCopyOfTheDocument)
{
    wchar_t* document = QBValidate(kPackage, kInventory, false, false, false);
    ASSERT_NE(document, nullptr);
    const std::wstring expected =
        L"<KRXValidation lang=\"en\" ><System systemID=\"0235\" ></System>" + std::wstring(package_testing::runningSystem()) +
        L"<Device componentID=\"3\" ><Application componentType=\"FRMW\"  version=\"1\" ><Package version=\"2\" >"
        L"</Package></Application>" +
        package_testing::validation(L"info", L"true", L"[6081 |2|1]") + L"</Device>" +
        package_testing::targetCompareState(1) + L"</KRXValidation>";
    EXPECT_EQ(narrow(QBUString(document)), narrow(QBUString(expected)));
    EXPECT_EQ(std::wcslen(document), expected.size());
    QBFreeValidationXML(document);

    // The stop flags are the third and fourth arguments.
    document = QBValidate(kPackage, kInventory, true, false, false);
    EXPECT_EQ(narrow(QBUString(document)), narrow(QBUString(L"<KRXValidation lang=\"en\" ><System systemID=\"0235\" >"
                                                            L"</System>" +
                                                            std::wstring(package_testing::runningSystem()) +
                                                            L"</KRXValidation>")));
    QBFreeValidationXML(document);
    document = QBValidate(kPackage, kInventory, false, true, false);
    EXPECT_EQ(std::wstring(document).find(L"Device"), std::wstring::npos);
    QBFreeValidationXML(document);
    QBFreeValidationXML(nullptr);
}

// Documents are handed out in the strings the runs wrote them into: each
// stays the caller's until freed or taken, whatever happens to another,
// and one taken over is the taker's alone, so that freeing its old pointer
// leaves it be (the sanitizer build reports a use after free or a double
// release otherwise). A text QBValidate did not return is copied.
TEST_F(Exports, HandedOutDocumentsLiveUntilFreedOrTaken)
{
    wchar_t* first = QBValidate(kPackage, kInventory, false, false, false);
    wchar_t* second = QBValidate(kPackage, kInventory, true, false, false);
    wchar_t* third = QBValidate(kPackage, kInventory, false, true, false);
    const std::wstring secondText(second);
    const std::wstring thirdText(third);
    EXPECT_NE(std::wstring(first), secondText);
    QBFreeValidationXML(first);
    EXPECT_EQ(std::wstring(third), thirdText);
    const QBUString taken = QBTakeValidationXML(second);
    EXPECT_EQ(taken.str(), secondText);
    QBFreeValidationXML(second);
    EXPECT_EQ(taken.str(), secondText);
    EXPECT_EQ(std::wstring(third), thirdText);
    QBFreeValidationXML(third);

    wchar_t own[] = L"<own/>";
    EXPECT_EQ(QBTakeValidationXML(own).str(), L"<own/>");
    EXPECT_EQ(std::wstring(own), L"<own/>");
    EXPECT_TRUE(QBTakeValidationXML(nullptr).empty());
}

// A null text is taken as the empty text instead of being read.
TEST_F(Exports, NullTextsValidateAsEmpty)
{
    wchar_t* document = QBValidate(nullptr, nullptr, false, false, true);
    EXPECT_EQ(narrow(QBUString(document)),
              narrow(QBUString(L"<KRXValidation>" + std::wstring(package_testing::runningSystem()) +
                               package_testing::validation(L"install", L"true", L"[6177 ||%3]") +
                               L"</KRXValidation>")));
    QBFreeValidationXML(document);
}

TEST_F(Exports, KernelFailureReachesTheCaller)
{
    kernel.fails = true;
    EXPECT_THROW(QBValidate(L"", L"", false, false, false), QBException);
}

// Mend: the placeholders' free functions free what the placeholders
// allocated (the sanitizer build reports a leak or a mismatched release).
TEST_F(Exports, PlaceholdersReturnEmptyTextsTheirFreeFunctionsRelease)
{
    for (const char* path : {".", "", "/nonexistent"}) {
        wchar_t* inventory = QBGetInventory(path);
        ASSERT_NE(inventory, nullptr);
        EXPECT_EQ(std::wcslen(inventory), 0u);
        inventory[127] = L'x';  // the whole 512 bytes belong to the caller
        QBFreeInventoryXML(inventory);
    }
    wchar_t* execution = QBInstall(L"<p/>", L"<v/>", true, true, true);
    ASSERT_NE(execution, nullptr);
    EXPECT_EQ(std::wcslen(execution), 0u);
    execution[127] = L'x';
    QBFreeExecutionXML(execution);
    QBFreeInventoryXML(nullptr);
    QBFreeExecutionXML(nullptr);
}

// The defined symbols of the program's dynamic symbol table, read from its
// ELF file: each name as the linker demangles it (a C name stays as it is),
// with whether every definition of that name is weak.
std::map<std::string, bool> exportedSymbols(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::map<std::string, bool> names;
    if (image.size() < sizeof(Elf32_Ehdr))
        return names;
    Elf32_Ehdr header;
    std::memcpy(&header, image.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS32)
        return names;
    auto section = [&](std::size_t index) {
        Elf32_Shdr entry;
        std::memcpy(&entry, image.data() + header.e_shoff + index * header.e_shentsize, sizeof entry);
        return entry;
    };
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        const Elf32_Shdr symbols = section(i);
        if (symbols.sh_type != SHT_DYNSYM)
            continue;
        const Elf32_Shdr strings = section(symbols.sh_link);
        for (std::size_t at = symbols.sh_offset; at + sizeof(Elf32_Sym) <= symbols.sh_offset + symbols.sh_size;
             at += sizeof(Elf32_Sym)) {
            Elf32_Sym symbol;
            std::memcpy(&symbol, image.data() + at, sizeof symbol);
            if (symbol.st_shndx == SHN_UNDEF || symbol.st_name == 0)
                continue;
            const char* mangled = image.data() + strings.sh_offset + symbol.st_name;
            int status = 0;
            std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                             std::free);
            const std::string name = status == 0 && demangled ? demangled.get() : mangled;
            // The destructor variants (complete, base, deleting) share one
            // demangled name.
            const bool weak = ELF32_ST_BIND(symbol.st_info) == STB_WEAK;
            auto entry = names.emplace(name, weak).first;
            entry->second = entry->second && weak;
        }
    }
    return names;
}

// The exception classes' symbols the program gives to modules that catch
// and destroy the library's exceptions, spelled out from the list of kinds.
std::set<std::string> exceptionSymbols()
{
    const std::string root = "smbios::Exception<smbios::IException>";
    std::set<std::string> names{"vtable for smbios::IException", root + "::~Exception()", "vtable for " + root,
                                "typeinfo for " + root};
#define SMBIOS_EXCEPTION_KIND(Space, Kind, Base)                                              \
    names.insert(#Space "::" #Kind "Impl::~" #Kind "Impl()");                                  \
    names.insert("vtable for " #Space "::" #Kind "Impl");                                     \
    names.insert("typeinfo for " #Space "::" #Kind "Impl");                                   \
    names.insert("vtable for smbios::Exception<" #Space "::" #Kind ">");
#include "qbsetup/smbios/ExceptionKinds.def"
#undef SMBIOS_EXCEPTION_KIND
    return names;
}

TEST(ProgramSymbols, OnlyTheExportedNamesAreExported)
{
    std::map<std::string, bool> symbols = exportedSymbols(QBSETUP_PROGRAM);
    // The C library's marker in every program, not one of qbsetup's own.
    symbols.erase("_IO_stdin_used");
    // The entry functions, the child runner's status and the SMBIOS
    // library's method tables and last-error object.
    std::set<std::string> expected{"QBValidate",     "QBFreeValidationXML", "QBGetInventory",
                                   "QBFreeInventoryXML", "QBInstall",     "QBFreeExecutionXML",
                                   "iStatus",        "VarnIdByteFunctions", "VarnDetectionFunctions",
                                   "VarnBiosVersionFunctions", "VarnSystemNameFunctions",
                                   "VarnGetServiceTagFunctions", "VarnSetServiceTagFunctions",
                                   "VarnAssetTagFunctions", "VarnSetAssetTagFunctions", "SysInfoException"};
    const std::set<std::string> classes = exceptionSymbols();
    EXPECT_EQ(classes.count("smbios::InternalErrorImpl::~InternalErrorImpl()"), 1u);
    expected.insert(classes.begin(), classes.end());
    std::set<std::string> names;
    for (const auto& symbol : symbols)
        names.insert(symbol.first);
    EXPECT_EQ(names, expected);
    // A module's own copy of a class's symbols may stand beside the
    // program's, so every one of them is weak.
    for (const std::string& name : classes) {
        auto symbol = symbols.find(name);
        if (symbol != symbols.end()) {
            EXPECT_TRUE(symbol->second) << name << " is not weak";
        }
    }
}

}  // namespace
