// Arbitrary bytes as the configuration file: every getter answers without
// failing, every supported-OS entry and the minimum version hold the "."
// that joins their two pieces.
#include "qbsetup/framework/QBConfigReader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string configPath;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The process id keeps fuzzers running side by side from overwriting each other's file.
    configPath = "/tmp/qbconfig-fuzz-" + std::to_string(::getpid()) + ".xml";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::FILE* file = std::fopen(configPath.c_str(), "wb");
    if (file == nullptr)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size)
        std::abort();
    // Closing flushes the buffered bytes; without it the reader below could find an empty or
    // cut-off file.
    std::fclose(file);

    QBConfigReader config{QBString(configPath.c_str())};
    (void)config.getPlugin(QBString("validation"));
    for (const QBString& entry : config.getSupportedOSVersions()) {
        if (entry.str().find('.') == std::string::npos)
            std::abort();
    }
    // An empty list of OS versions passes the loop above, but this check has no such way out: even
    // a zero-byte file must give a minimum version with a dot in it.
    if (config.getWexoMinimumVersion().str().find('.') == std::string::npos)
        std::abort();
    (void)config.getWexoInstallFolder(QBString("2.6"));
    (void)config.getWexoUninstallFolder(QBString("2.6"));
    (void)config.getWexoInstallCommand();
    (void)config.getWexoUninstallCommand();
    (void)config.getWexoCheckStatusCommand();
    (void)config.getInstallUtilityCommand();
    (void)config.getUtilityPath();
    (void)config.getServicesToStop();
    (void)config.getServicesToStart();
    (void)config.isRebootRequired();
    (void)config.isCustomized();
    ::unlink(configPath.c_str());
    // With 0 libFuzzer may add the input to its corpus; -1 would keep it out.
    return 0;
}
