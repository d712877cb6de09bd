// Writes the demo package's image directories: generate_demo_images <dir>
// makes <dir>/<family>/ for every registered family. A family's directory is
// emptied first, so an image renamed in the sources leaves no stale file
// behind (two images where a family takes one would fail its update).
#include "sim/images/DemoImageFamily.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace demo_images {
namespace {

std::map<std::string, ImageSet>& registry()
{
    static std::map<std::string, ImageSet> families;
    return families;
}

}  // namespace

RegisterFamily::RegisterFamily(const char* directory, ImageSet images) { registry()[directory] = images; }

std::vector<Family> families()
{
    std::vector<Family> all;
    for (const auto& entry : registry())
        all.push_back(Family{entry.first, entry.second});
    return all;
}

}  // namespace demo_images

namespace {

bool writeFile(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <image directory>\n", argc > 0 ? argv[0] : "generate_demo_images");
        return 2;
    }
    const fs::path root(argv[1]);
    for (const demo_images::Family& family : demo_images::families()) {
        const fs::path dir = root / family.directory;
        std::error_code error;
        fs::remove_all(dir, error);
        fs::create_directories(dir, error);
        if (error) {
            std::fprintf(stderr, "cannot create %s: %s\n", dir.c_str(), error.message().c_str());
            return 1;
        }
        for (const demo_images::Image& image : family.images()) {
            if (!writeFile(dir / image.name, image.bytes)) {
                std::fprintf(stderr, "cannot write %s\n", (dir / image.name).c_str());
                return 1;
            }
        }
    }
    return 0;
}
