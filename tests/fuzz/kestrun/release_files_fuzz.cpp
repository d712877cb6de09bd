// The release-file classifier over release files from the input: six
// NUL-separated parts fill the files it reads in its fixed order (an empty
// part leaves that file out). The answer is a known release or none, and a
// release is only named on the strength of a file that is there.
#include "kestrun/Platform/HostOSDetection.h"

#include "tests/support/FakePlatform.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* const FILES[] = {"/etc/vmware-release", "/etc/redhat-release", "/qrk-version",
                             "/etc/SuSE-release",   "/VERSION",            "/VER_INFO"};
const size_t FILE_COUNT = sizeof FILES / sizeof FILES[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && parts.size() < FILE_COUNT)
            parts.emplace_back();
        else
            parts.back().push_back(static_cast<char>(data[i]));
    }
    testing_support::FakePlatform host;
    bool anyFile = false;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].empty())
            continue;
        host.root.write(FILES[i], parts[i]);
        anyFile = true;
    }
    const hostos::Classification c = hostos::classifyReleaseFiles(host.files());
    if (c.code < LINUX_OS_UNKNOWN || c.code > REDHAT6)
        std::abort();
    if (c.code != LINUX_OS_UNKNOWN && (c.source == hostos::Classification::NoFile || !anyFile))
        std::abort();
    if (!anyFile && (c.unrecognisedRelease || c.unrecognisedVMware))
        std::abort();
    return 0;
}
