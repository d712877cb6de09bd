// Finding, installing, binding and unloading the IPMI access library.
#include "repository/IPMITransport.h"

#include "kestrun/Platform/Platform.h"
#include "repository/secureTelmo.h"
#include "repository/TelmoLog.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Besides carrying requests, this block receives in data byte 2 the status that
// PollTelmoCmdComplete reads.
IPMIBlock IPMIReqBuf;
// Status polls use a block of their own, so that they do not overwrite the request or answer being
// waited for.
IPMIBlock PollReqBuf;
// Null until InstallIPMI binds it and again after FreeIPMILibrary; callIPMILibrary tests it before
// each call.
WXIPMCommandFn pfnCommand = nullptr;
void* wxipmiLib = nullptr;
// 1 when InstallIPMI could load the library without running the script. UnInstallIPMI then leaves
// the installation in place.
uint8_t WEXOAlreadyInstalled = 0;

namespace {

const char c_LibraryName[] = "libwxipm.so.5";
const char c_Library32Name[] = "libwxipm32.so";
const char c_PlatformLibDir[] = "/opt/varn/fwk/lib";
const char c_InstallScript[] = "fwkmarlowinstall.sh";
const char c_EntryName[] = "WXIPMCommand";
// Commands built from the working directory stay within the historical
// 256-byte buffer.
const size_t c_MaxCommand = 255;

void* load(platform::Platform& host, const std::string& nameOrPath) { return host.libraries().open(nameOrPath); }

bool workingDirectory(std::string& dir)
{
    char buf[4096];
    if (!::getcwd(buf, sizeof buf))
        return false;
    dir = buf;
    return true;
}

// The script run as "<cwd>/./fwkmarlowinstall.sh <verb>", the directory as
// one argument no shell interprets. Empty when the working directory cannot
// be read or the command would not fit.
std::string scriptCommand(const char* verb)
{
    std::string dir;
    if (!workingDirectory(dir))
        return std::string();
    const std::string program = dir + "/./" + c_InstallScript;
    // The 1 counts the blank between path and verb. For "install" (7 characters) the path may have
    // 247, since 247 + 1 + 7 = 255; for "uninstall" (9) it may have 245. The verb is only measured
    // here; the caller passes it as a separate argument.
    if (program.size() + 1 + std::string(verb).size() > c_MaxCommand)
        return std::string();
    return program;
}

} // namespace

// Tries the two bare names, then the full path, and runs the install script only when all three
// fail. Returns 0 with pfnCommand bound, 3 when the script cannot be named or found, and 1 when
// the script, the load after it or the binding fails.
int secureTelmo::InstallIPMI()
{
    char platformPath[256];
    std::snprintf(platformPath, sizeof platformPath, "%s/%s", c_PlatformLibDir, c_LibraryName);

    wxipmiLib = load(m_platform, c_LibraryName);
    if (wxipmiLib) {
        TELMO_LOG("libwxipm found on system");
    } else {
        TELMO_LOG("libwxipm NOT found on system");
        wxipmiLib = load(m_platform, c_Library32Name);
        if (wxipmiLib) {
            TELMO_LOG("libwxipm32 found on system");
        } else {
            TELMO_LOG("libwxipm32 NOT found on system");
            wxipmiLib = load(m_platform, platformPath);
            if (wxipmiLib)
                TELMO_LOG(std::string("libwxipm found at ") + c_PlatformLibDir);
            else
                TELMO_LOG(std::string("libwxipm NOT found at ") + c_PlatformLibDir);
        }
    }

    if (wxipmiLib) {
        TELMO_LOG("WEXO Library found");
        WEXOAlreadyInstalled = 1;
    } else {
        WEXOAlreadyInstalled = 0;
        TELMO_LOG("libwxipm NOT found on system");
        const std::string script = scriptCommand("install");
        if (script.empty()) {
            TELMO_LOG("Error! Unable to determine cwd to run fwkmarlowinstall.sh");
            return 3;
        }
        struct stat64 st;
        // The package's own script, where the command built from the
        // working directory finds it.
        if (m_platform.files().stat(c_InstallScript, st) != 0) {
            TELMO_LOG("Error! Unable to find fwkmarlowinstall.sh script");
            return 3;
        }
        TELMO_LOG("WEXO not found, installing...");
        if (m_platform.processes().run({script, "install"}, platform::ProcessOptions()) != 0) {
            TELMO_LOG("Error! Unable to execute fwkmarlowinstall.sh install");
            return 1;
        }
        TELMO_LOG("fwkmarlowinstall.sh install successful");
        TELMO_LOG("Loading WEXO library");
        // After installing, only the full path is tried, not the bare names, so the script has to
        // put the library in c_PlatformLibDir.
        wxipmiLib = load(m_platform, platformPath);
        if (!wxipmiLib) {
            TELMO_LOG(std::string("WEXO NOT found at ") + c_PlatformLibDir);
            return 1;
        }
        TELMO_LOG(std::string("WEXO library found at ") + c_PlatformLibDir);
    }

    // If the entry is missing, the library stays open in wxipmiLib until FreeIPMILibrary closes
    // it.
    pfnCommand = reinterpret_cast<WXIPMCommandFn>(m_platform.libraries().symbol(wxipmiLib, c_EntryName));
    if (!pfnCommand) {
        TELMO_LOG("Error! Unable to bind pfnCommand");
        return 1;
    }
    return 0;
}

// Returns the close result, or -1 when no library is loaded. The entry is cleared first so that no
// later request calls into unloaded code, and the handle is dropped even when closing fails, so a
// second call gives -1.
int secureTelmo::FreeIPMILibrary()
{
    pfnCommand = nullptr;
    if (!wxipmiLib)
        return -1;
    const int rc = m_platform.libraries().close(wxipmiLib);
    wxipmiLib = nullptr;
    return rc;
}

// Call after InstallIPMI, which sets WEXOAlreadyInstalled: the flag starts at 0, and with 0 the
// uninstall script is run. A failed unload is only logged and does not stop the removal. Returns 0
// when the library was there beforehand, 3 when the script cannot be named, otherwise the result
// of running it.
int secureTelmo::UnInstallIPMI()
{
    if (FreeIPMILibrary() != 0)
        TELMO_LOG("Error unloading WEXO Library");
    else
        TELMO_LOG("WEXO library unloaded successfully");
    if (WEXOAlreadyInstalled == 1)
        return 0;
    const std::string script = scriptCommand("uninstall");
    if (script.empty()) {
        TELMO_LOG("Error! Unable to determine cwd to run marlowinstall");
        return 3;
    }
    return m_platform.processes().run({script, "uninstall"}, platform::ProcessOptions());
}

uint16_t callIPMILibrary(IPMIBlock& block)
{
    if (!pfnCommand)
        return 0;
    return pfnCommand(&block, &block);
}
