#include "sim/storelib/Journal.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sys/stat.h>

namespace sim {

// Line format (documented in sim/README.md):
//   lib=<file> cmd=<type>,<cmd> ctrl=0x<hex> dev=0x<hex> size=<n> b16=<n>
//   [cdb=<hex> hdr=<hex> out=<hex> scsi=<n>] [digest=<hex>] rc=0x<hex>
// and, when the library is unloaded: lib=<file> event=unload
namespace {

const char CALLS_ENV[] = "STORELIB_SIM_JOURNAL";
const char CALLS_FILE[] = "./storelib-sim.journal";

// The journal files this library has open, by environment variable. Opening
// and closing a file for every line cost more than the rest of a call.
class OpenJournals {
public:
    ~OpenJournals()
    {
        for (auto& entry : m_files)
            std::fclose(entry.second.file);
    }

    FILE* get(const char* env, const char* fallback)
    {
        const char* named = std::getenv(env);
        const std::string path = named && *named ? named : fallback;
        auto it = m_files.find(env);
        if (it != m_files.end() && (it->second.path != path || removed(it->second.file))) {
            std::fclose(it->second.file);
            m_files.erase(it);
            it = m_files.end();
        }
        if (it == m_files.end()) {
            // Close-on-exec: the programs a run starts inherit none of these.
            FILE* file = std::fopen(path.c_str(), "ae");
            if (!file)
                return nullptr;
            it = m_files.emplace(env, Open{path, file}).first;
        }
        return it->second.file;
    }

private:
    static bool removed(FILE* file)
    {
        struct stat st;
        return fstat(fileno(file), &st) != 0 || st.st_nlink == 0;
    }
    struct Open {
        std::string path;
        FILE* file;
    };
    std::map<std::string, Open> m_files;
};

// Defined before the unload note so that it is destroyed after it.
OpenJournals openJournals;

// Notes the library's unloading, so tests see the order of the closes.
struct UnloadNote {
    ~UnloadNote() { appendJournalLine(CALLS_ENV, CALLS_FILE, "event=unload"); }
} unloadNote;

}  // namespace

void appendJournalLine(const char* env, const char* fallback, const std::string& line)
{
    FILE* f = openJournals.get(env, fallback);
    if (!f)
        return;
    std::fputs("lib=", f);
    std::fputs(libraryName(), f);
    std::fputc(' ', f);
    std::fwrite(line.data(), 1, line.size(), f);
    std::fputc('\n', f);
    std::fflush(f);
}

void journal(const Call& call, uint32_t result)
{
    char head[128];
    std::snprintf(head, sizeof head, "cmd=%u,%u ctrl=0x%x dev=0x%x size=%u b16=%u", static_cast<unsigned>(call.cmdType),
                  static_cast<unsigned>(call.cmd), static_cast<unsigned>(call.ctrlId),
                  static_cast<unsigned>(call.deviceId), static_cast<unsigned>(call.dataSize),
                  static_cast<unsigned>(call.byte16));
    std::string line;
    line.reserve(sizeof head + call.cdbHex.size() + call.headerHex.size() + call.outHex.size() + call.digest.size() + 64);
    line += head;
    if (call.passThrough) {
        line += " cdb=";
        line += call.cdbHex.empty() ? "-" : call.cdbHex;
        line += " hdr=";
        line += call.headerHex.empty() ? "-" : call.headerHex;
        line += " out=";
        line += call.outHex.empty() ? "-" : call.outHex;
        line += " scsi=";
        line += std::to_string(call.scsiStatus);
    }
    if (!call.digest.empty()) {
        line += " digest=";
        line += call.digest;
    }
    char tail[24];
    std::snprintf(tail, sizeof tail, " rc=0x%x", static_cast<unsigned>(result));
    line += tail;
    appendJournalLine(CALLS_ENV, CALLS_FILE, line);
}

}  // namespace sim
