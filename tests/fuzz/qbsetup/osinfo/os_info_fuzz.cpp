// Arbitrary bytes as the three pieces of operating-system information, cut
// at the first two zero bytes: the kernel release, an OperatingSystem
// element and qbconfig.xml (a first byte 0xFF makes the kernel refuse to
// answer instead). Whatever they hold:
// - the release gives its numbers without failing, the version texts are
//   built from them, and a system equals its copy;
// - the element reads without failing, has an architecture, and writes
//   either nothing (cleared numbers only) or the running system's element;
// - the supported-OS check gives one answer in all its forms, accepts every
//   prefix of the release in any letter case, and accepts nothing from an
//   empty list;
// - a kernel that cannot be asked fails every reader with the framework
//   exception, never a crash.
#include "tests/fuzz/qbsetup/program/FuzzPackageDir.h"
#include "qbsetup/framework/QBConfigReader.h"
#include "qbsetup/package/QBEnvironment.h"
#include "qbsetup/framework/QBException.h"
#include "tests/qbsetup/support/FakePlatform.h"
#include "qbsetup/framework/QBOSInfo.h"
#include "qbsetup/framework/QBXMLOSInfo.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void writeConfig(const std::string& bytes)
{
    std::FILE* file = std::fopen("qbconfig.xml", "wb");
    if (file == nullptr || (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()))
        std::abort();
    std::fclose(file);
}

std::vector<std::string> pieces(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> out;
    std::size_t start = 0;
    for (int i = 0; i < 2; ++i) {
        const std::size_t zero = input.find('\0', start);
        if (zero == std::string::npos)
            break;
        out.push_back(input.substr(start, zero - start));
        start = zero + 1;
    }
    out.push_back(input.substr(start));
    out.resize(3);
    return out;
}

std::wstring widen(const std::string& bytes)
{
    std::wstring text;
    for (unsigned char c : bytes)
        text += static_cast<wchar_t>(c);
    return text;
}

void checkRelease(const std::string& release)
{
    const QBOSInfo os;
    if (os.getKernelRelease().str() != QBVersionString(release.c_str()).str())
        std::abort();
    const std::string version = os.getVersion().str();
    if (version != QBOSInfo::majorText(os.getVersionRecord().majorVersion) + "." +
                       std::to_string(os.getVersionRecord().minorVersion))
        std::abort();
    if (os.getServicePackVersion().str() != "0.0" || os.getFullVersion().str() != version + ".0.0")
        std::abort();
    const QBOSInfo copy(os);
    if (!(copy == os))
        std::abort();
}

void checkElement(const std::string& element)
{
    const QBXMLOSInfo running;
    QBXMLOSInfo read;
    read.fromXML(QBUString(widen(element)));
    if (read.getArchitecture().empty())
        std::abort();
    const QBOSVersion& numbers = read.getVersionRecord();
    const bool cleared = numbers.majorVersion < 0.0 && numbers.minorVersion == -1 && numbers.servicePackMajor == -1 &&
                         numbers.servicePackMinor == -1;
    if (read.toXML().str() != (cleared ? std::wstring() : running.toXML().str()))
        std::abort();
    const QBXMLOSInfo copy(read);
    if (copy.getVendor().str() != read.getVendor().str() || copy.getDisplay().str() != read.getDisplay().str() ||
        copy.getArchitecture().str() != read.getArchitecture().str() ||
        copy.getVersion().str() != read.getVersion().str())
        std::abort();
}

void checkSupported(const std::string& configuration, std::size_t cut)
{
    writeConfig(configuration);
    const QBOSInfo os;
    const std::vector<QBString> versions = QBConfigReader(QBString("qbconfig.xml")).getSupportedOSVersions();
    const bool supported = isSupportedOS();
    if (supported != isSupportedOS(versions) || supported != isSupportedOS(os, versions))
        std::abort();
    if (isSupportedOS(os, std::vector<QBString>()))
        std::abort();
    std::string prefix = os.getKernelRelease().str();
    prefix.resize(cut % (prefix.size() + 1));
    for (char& c : prefix)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::vector<QBString> withPrefix = versions;
    withPrefix.push_back(QBString(prefix.c_str()));
    if (!isSupportedOS(os, withPrefix))
        std::abort();
}

// Every reader of a kernel that cannot be asked ends in the framework
// exception.
template <typename Read>
void expectFailure(Read read)
{
    try {
        read();
    } catch (const QBException&) {
        return;
    } catch (QBException* failure) {
        delete failure;
        return;
    }
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qbtest::processFake();
    // Only the program targets' directory handling: this target prints
    // nothing and needs no package.
    char pattern[] = "/tmp/qbosinfo-fuzz.XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        std::abort();
    fuzz_program::directory() = pattern;
    std::atexit(fuzz_program::removeDirectory);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fuzz_program::InPackageDir inside;
    const std::vector<std::string> parts = pieces(data, size);
    qbtest::FixedKernel& kernel = qbtest::processFake().kernel();
    kernel.fails = !parts[0].empty() && static_cast<unsigned char>(parts[0][0]) == 0xFF;
    kernel.text = parts[0];
    if (kernel.fails) {
        writeConfig(parts[2]);
        expectFailure([] { QBOSInfo os; });
        expectFailure([] { QBXMLOSInfo element; });
        expectFailure([] { isSupportedOS(std::vector<QBString>{QBString("2.6")}); });
        return 0;
    }
    checkRelease(parts[0]);
    checkElement(parts[1]);
    checkSupported(parts[2], size);
    return 0;
}
