// The controller's dependency answer: passes exactly when it holds the
// success marker; otherwise what is passed on is the answer's tail after
// its first "?>" (all of it when there is none).
#include "repository/CopyQueue.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string answer(reinterpret_cast<const char*>(data), size);
    std::string passed;
    const bool ok = dependencyCheckPassed(answer, passed);
    if (ok != (answer.find("<status>0</status>") != std::string::npos))
        std::abort();
    if (!ok) {
        if (passed.size() > answer.size() || answer.compare(answer.size() - passed.size(), passed.size(), passed) != 0)
            std::abort();
        const size_t decl = answer.find("?>");
        if (decl != std::string::npos && passed.size() != answer.size() - decl - 2)
            std::abort();
    }
    return 0;
}
