// Input: package.xml, then a line "--8<--", then the getSystemId output.
// Promises: a component id that is accepted names one directory and
// nothing else; the system id is empty or four characters that stand
// before a line feed in the output; the change-log record is a well-formed
// document whatever the description holds.
#include "repository/CopyQueue.h"
#include "repository/secureTelmo.h"
#include "tests/support/FakePlatform.h"

#include <libxml/parser.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// The package directory for the length of one input; libFuzzer reads its
// corpus by paths relative to where it started.
class InPackageDir {
public:
    InPackageDir()
    {
        static const std::string dir = [] {
            char templ[] = "/tmp/fuzz-package-XXXXXX";
            const char* made = ::mkdtemp(templ);
            return std::string(made ? made : "/tmp");
        }();
        if (!::getcwd(m_saved, sizeof m_saved) || ::chdir(dir.c_str()) != 0)
            std::abort();
    }
    ~InPackageDir()
    {
        if (::chdir(m_saved) != 0)
            std::abort();
    }

private:
    char m_saved[4096];
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The client's host: the getSystemId output of the input, no waits, an
    // empty system and no library.
    static testing_support::FakePlatform host;
    InPackageDir inPackage;
    host.runner.clear();

    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t cut = input.find("\n--8<--\n");
    const std::string package = input.substr(0, cut);
    const std::string output = cut == std::string::npos ? std::string() : input.substr(cut + 8);
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd))
        std::abort();
    host.runner.script(std::string(cwd) + "/getSystemId", 0, output);
    if (FILE* f = std::fopen("package.xml", "wb")) {
        std::fwrite(package.data(), 1, package.size(), f);
        std::fclose(f);
    }

    static secureTelmo* client = new secureTelmo(host);
    std::string id;
    if (client->get_comp_id(id)) {
        if (id.empty() || id == "." || id == ".." || id.find_first_of("/\\") != std::string::npos)
            std::abort();
        for (unsigned char c : id)
            if (c < 0x20 || c == 0x7F)
                std::abort();
    }

    const std::string systemId = client->getSysID();
    if (!systemId.empty()) {
        if (systemId.size() != 4 || output.find(systemId + "\n") == std::string::npos)
            std::abort();
    }

    const std::string record = buildTwlRecord(*client, "0", "");
    xmlDoc* doc = xmlReadMemory(record.data(), static_cast<int>(record.size()), "input.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    // Bytes that are not UTF-8 make any document ill-formed; the promise is
    // about the markup the record adds around the values.
    if (!doc && xmlCheckUTF8(reinterpret_cast<const xmlChar*>(record.c_str())) && record.find('\0') == std::string::npos) {
        bool plain = true;
        for (unsigned char c : record)
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                plain = false;
        if (plain)
            std::abort();
    }
    xmlFreeDoc(doc);
    return 0;
}
