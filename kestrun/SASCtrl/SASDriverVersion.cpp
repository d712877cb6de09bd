/*
 * Fetches a driver's version text from the library and judges whether it reaches the reset
 * minimum. The two functions share no state: the caller keeps the text between them, and an empty
 * text counts as 0.0.0.0.
 */
#include "kestrun/SASCtrl/SASDriverVersion.h"

#include "kestrun/Common/DebugLog.h"
#include "kestrun/Common/FWKStoreLibTalker.h"
#include "kestrun/Common/MRRecords.h"
#include "kestrun/Common/StoreLibCommands.h"

#include <cctype>
#include <cstring>
#include <sstream>

namespace sasdriver {

namespace {

const size_t MAX_VERSION_TEXT = 20;
const unsigned long long RESET_MINIMUM[4] = {1, 24, 4, 40};

}  // namespace

U32 readDriverVersion(FWKStoreLibTalker* talker, U32 ctrlId, std::string& version)
{
    MR_DRV_DRIVER_VERSION record;
    std::memset(&record, 0, sizeof(record));
    SL_LIB_CMD_PARAM_T lcp = infoCommand(SL_GET_DRIVER_VERSION, ctrlId, &record, sizeof(record));
    // A missing talker is reported like an unloaded library. On failure `version` keeps its
    // earlier content.
    U32 rc = talker ? talker->ProcessLibCommand(&lcp) : SL_ERR_LIB_NOT_LOADED;
    if (rc != SL_SUCCESS)
        return rc;
    const char* text = record.driverVersion;
    // The text may fill its field without a NUL, so the search is bounded by the field size.
    const void* nul = std::memchr(text, '\0', sizeof(record.driverVersion));
    size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : sizeof(record.driverVersion);
    version.assign(text, length);
    return rc;
}

bool meetsResetMinimum(const std::string& version, const std::string& className, DebugLog* log)
{
    log->Log(className + "::CheckMinDriverVersion: Checking SAS driver version\n");
    // This limit also protects the parsing below: 19 digits stay under 2^64, while longer runs
    // might not.
    if (version.length() >= MAX_VERSION_TEXT) {
        log->Log(className + "::CheckMinDriverVersion: m_DriverVersion.length > max");
        return false;
    }
    log->Log(className + "::CheckMinDriverVersion:m_DriverVersion=" + version);

    unsigned long long parts[4] = {0, 0, 0, 0};
    size_t pos = 0;
    for (int read = 0; read < 4; ++read) {
        // Any run of other characters separates numbers, so "v1.24-4.40" reads as 1, 24, 4, 40.
        while (pos < version.size() && !std::isdigit(static_cast<unsigned char>(version[pos])))
            ++pos;
        size_t start = pos;
        unsigned long long value = 0;
        // At most 19 digits fit the text, so the value cannot overflow.
        while (pos < version.size() && std::isdigit(static_cast<unsigned char>(version[pos])))
            value = value * 10 + static_cast<unsigned>(version[pos++] - '0');
        // Parts not given stay 0: "1.25" passes because 25 > 24, but "1.24" fails at the third
        // part, 0 < 4.
        if (pos == start)
            break;
        parts[read] = value;
    }

    for (int i = 0; i < 4; ++i) {
        std::ostringstream line;
        line << "CheckMinDriverVersion:Comparing ver:" << parts[i] << " to ver:" << RESET_MINIMUM[i];
        log->Log(line.str());
        if (parts[i] < RESET_MINIMUM[i]) {
            log->Log(className + "::CheckMinDriverVersion: Driver does NOT support reset\n");
            return false;
        }
        if (parts[i] > RESET_MINIMUM[i])
            break;
    }
    log->Log(className + "::CheckMinDriverVersion: Driver does support reset\n");
    return true;
}

}  // namespace sasdriver
