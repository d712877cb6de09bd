// The image directory listing and the family detection over file names from
// the input (NUL-separated): the detection names a family of the table or
// none (9), and loading every listed file keeps at most one image per name.
#include "kestrun/Common/FamilyList.h"
#include "kestrun/Common/ImageFiles.h"

#include "tests/fuzz/kestrun/ScriptedPackage.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

const size_t MAX_NAMES = 16, MAX_NAME = 64;
const int NONE_FOUND = 9;

bool isFamilyCode(int code)
{
    for (const families::FamilyPattern& p : families::imagePatterns())
        if (p.family == code)
            return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::ScriptedPackage::instance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fs::path dir = fs::path(fuzzing::ScriptedPackage::instance().dir()) / "listing";
    std::error_code error;
    fs::remove_all(dir, error);
    fs::create_directories(dir);
    std::set<std::string> names;
    std::string name;
    for (size_t i = 0; i <= size && names.size() < MAX_NAMES; ++i) {
        if (i == size || data[i] == 0) {
            if (!name.empty() && name != "." && name != "..")
                names.insert(name);
            name.clear();
        } else if (data[i] != '/' && name.size() < MAX_NAME) {
            name.push_back(static_cast<char>(data[i]));
        }
    }
    for (const std::string& n : names)
        std::ofstream(dir / n) << n;

    ImageFiles files(dir.string());
    const int code = files.getTargetDeviceFromImageFiles();
    if (code != NONE_FOUND && !isFamilyCode(code))
        std::abort();
    if (names.empty() && code != NONE_FOUND)
        std::abort();
    const int loaded = files.loadImageFile("*");
    if (loaded != 0 && loaded != NONE_FOUND)
        std::abort();
    if (files.getCount() < 0 || static_cast<size_t>(files.getCount()) > names.size())
        std::abort();
    return 0;
}
