/*
 * Keeps the revisions of flashed drives in a JSON file, so that they outlast the process that
 * recorded them. recordDriveRevision reads the file, changes one entry and writes it all back;
 * applyDriveRevisions lays the entries over a library's description. Both find an entry by library
 * name, then "drives", then driveKey.
 */
#include "sim/storelib/FlashState.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace sim {
namespace {

const char DRIVES[] = "drives";

std::string statePath()
{
    // The state file sits beside the description: /a/b.json gives /a/storelib-sim-flashed.json,
    // and a bare file name gives the working directory.
    const char* env = std::getenv("STORELIB_SIM_DESCRIPTION");
    std::string description = env && *env ? env : "./storelib-sim.json";
    const std::string::size_type slash = description.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : description.substr(0, slash);
    return dir + "/storelib-sim-flashed.json";
}

std::string driveKey(uint32_t ctrlId, uint32_t deviceId)
{
    return flashStateKey(ctrlId) + "/" + flashStateKey(deviceId);
}

}  // namespace

json readFlashState()
{
    std::ifstream in(statePath());
    if (!in)
        return json::object();
    // Parsing without exceptions yields a non-object for damaged text, so that reads as empty
    // state, like an absent file.
    json state = json::parse(in, nullptr, false);
    return state.is_object() ? state : json::object();
}

// Replaces the whole file, so the state passed in must include the other libraries' entries.
void writeFlashState(const json& state) { std::ofstream(statePath()) << state.dump(); }

std::string flashStateKey(uint32_t id)
{
    char key[16];
    std::snprintf(key, sizeof key, "0x%x", static_cast<unsigned>(id));
    return key;
}

void recordDriveRevision(uint32_t ctrlId, uint32_t deviceId, const std::string& revision)
{
    json state = readFlashState();
    json& lib = state[libraryName()];
    if (!lib.is_object())
        lib = json::object();
    lib[DRIVES][driveKey(ctrlId, deviceId)] = revision;
    writeFlashState(state);
}

void applyDriveRevisions(json& library)
{
    const json state = readFlashState();
    auto lib = state.find(libraryName());
    if (lib == state.end() || !lib->is_object())
        return;
    auto drives = lib->find(DRIVES);
    auto ctrls = library.find("controllers");
    if (drives == lib->end() || !drives->is_object() || ctrls == library.end() || !ctrls->is_array())
        return;
    for (json& ctrl : *ctrls) {
        auto devices = ctrl.find("devices");
        if (devices == ctrl.end() || !devices->is_array())
            continue;
        for (json& device : *devices) {
            // Ids left out count as 0, the same default the list commands report.
            auto revision = drives->find(driveKey(numberOr(ctrl, "id", 0), numberOr(device, "id", 0)));
            // Creates "inquiry" if the device has none; buildStandardInquiry takes the revision
            // from there.
            if (revision != drives->end() && revision->is_string())
                device["inquiry"]["revision"] = *revision;
        }
    }
}

}  // namespace sim
