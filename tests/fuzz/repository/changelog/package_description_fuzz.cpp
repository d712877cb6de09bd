// Input: package.xml, then a line "--8<--", then the getSystemId output.
// Promises: a component id that is accepted names one directory and
// nothing else; the system id is empty or four characters that stand
// before a line feed in the output; the change-log record is a well-formed
// document whatever the description holds.
#include "kestrun/Platform/RealPlatform.h"
#include "repository/CopyQueue.h"
#include "repository/secureTelmo.h"

#include <libxml/parser.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

class ScriptedRunner : public platform::Processes {
public:
    std::string output;
    int run(const std::vector<std::string>&, const platform::ProcessOptions&) override { return -1; }
    int runCapture(const std::vector<std::string>&, std::string& out, bool) override
    {
        out = output;
        return 0;
    }
};

class NoSleep : public platform::Clock {
public:
    void sleepSeconds(unsigned) override {}
    long processorTicks() override { return m_ticks += 10; }
    long ticksPerSecond() override { return 100; }

private:
    long m_ticks = 0;
};

class Nobody : public platform::Privileges {
public:
    int setUserId(uid_t) override { return 0; }
    uid_t mountOwner() const override { return 0; }
};

class NoLibraries : public platform::Libraries {
public:
    void* open(const std::string&) override { return nullptr; }
    void* symbol(void*, const char*) override { return nullptr; }
    int close(void*) override { return 0; }
};

// The client's host: the scripted getSystemId, no waits, an empty system
// and no library.
class FuzzHost : public platform::Platform {
public:
    ScriptedRunner runner;
    platform::Processes& processes() override { return runner; }
    platform::Clock& clock() override { return m_sleeper; }
    platform::Privileges& privileges() override { return m_nobody; }
    platform::Files& files() override { return m_root; }
    platform::Libraries& libraries() override { return m_libraries; }
    platform::MptControl& mptControl() override { return m_mpt; }

private:
    NoSleep m_sleeper;
    Nobody m_nobody;
    platform::RootedFiles m_root{"/nonexistent-fuzz-root"};
    NoLibraries m_libraries;
    platform::RealMptControl m_mpt{m_root};
};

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
    static FuzzHost host;
    ScriptedRunner& runner = host.runner;
    InPackageDir inPackage;

    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t cut = input.find("\n--8<--\n");
    const std::string package = input.substr(0, cut);
    runner.output = cut == std::string::npos ? std::string() : input.substr(cut + 8);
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
        const std::string& out = runner.output;
        if (systemId.size() != 4 || out.find(systemId + "\n") == std::string::npos)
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
