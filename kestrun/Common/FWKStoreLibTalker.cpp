/*
 * Carries StoreLib and SCSI commands from the device code to one of three shared libraries. Every
 * command ends in the record form of ProcessLibCommand, which picks the library from the
 * controller id and, on first use, opens it, looks up its entry point and sends the initialise
 * command. The pass-through calls wrap a CDB and its data in a record and send it down the same
 * path, then unpack the SCSI status and sense bytes. The destructor sends each loaded library its
 * exit command before closing it, then cleans up after the support package script.
 */
#include "kestrun/Common/FWKStoreLibTalker.h"

#include "kestrun/Common/DebugLog.h"
#include "kestrun/Platform/HostOSDetection.h"
#include "kestrun/Common/PassThroughRecord.h"
#include "kestrun/Common/ScsiBytes.h"
#include "kestrun/Common/StoreLibCommands.h"
#include "kestrun/Platform/Platform.h"

#include <cstring>
#include <memory>
#include <new>
#include <sstream>

namespace {

// Static facts about each of the three StoreLib libraries, by index.
struct LibraryInfo {
    // Opened in place of path when the detected host is ESX4.
    const char* esx4Path;
    const char* path;
    const char* entry;
    // Used for the log only; the file opened is path or esx4Path.
    const char* logName;
    const char* routeText;
    const char* exitError;
};

// The position in this table is the library index, so the order must agree with
// libraryIndexForCtrlId, entryOf and handleOf.
const LibraryInfo c_Libraries[3] = {
    {"ESX/libstorelib.so", "./libstorelib.so", "ProcessLibCommand", "libstorelib.so.3",
     "ProcessLibCommand 1: StoreLib", "ExitLibrary: Error when exiting storelib lib"},
    {"ESX/libstorelibir.so", "./libstorelibir.so", "ProcessLibCommandIR", "libstorelibir.so.4",
     "ProcessLibCommand 1: StoreLibIR", "ExitLibrary: Error when exiting storelibir lib"},
    {"ESX/libstorelibir-2.so", "./libstorelibir-2.so", "ProcessLibCommandIR2", "libstorelibir-2.so.1",
     "ProcessLibCommand 1: StoreLibIR Gen 2", "ExitLibrary: Error when exiting storelibir gen 2 lib"},
};

const char c_SupportScript[] = "./doRPM.sh";
const char c_SupportMarker[] = "./rpm_rc";
// Returned when a pass-through request is refused or its buffer cannot be allocated; the
// sense-buffer form also returns it when the library reports an error.
const U32 c_PassThroughFailed = 3;
const U16 c_PassThroughTimeout = 30;

using scsi_bytes::hexText;

platform::ProcessOptions quiet()
{
    platform::ProcessOptions options;
    options.stdoutToNull = true;
    options.stderrToNull = true;
    return options;
}

// Only the exact top bytes 0x01 and 0x02 select the IR libraries: 0x02000005 gives 2, while
// 0x00000005 and 0x03000005 both give 0.
int libraryIndexForCtrlId(U32 ctrlId)
{
    switch (ctrlId >> 24) {
    case 0x01: return 1;
    case 0x02: return 2;
    default: return 0;
    }
}

}  // namespace

FWKStoreLibTalker::FWKStoreLibTalker(platform::Platform& platform)
    : pProcessLibCommand(nullptr), pProcessLibCommandSL(nullptr), pProcessLibCommandSLIR(nullptr),
      pProcessLibCommandSLIR_Gen2(nullptr), m_DebugLog(DebugLog::getInstance()), m_handleSL(nullptr),
      m_handleSLIR(nullptr), m_handleSLIR2(nullptr), m_NeedRemoveUtilsRpm(false), m_LinuxOSVer(-1),
      m_platform(platform)
{
    // The result is not needed here: if detection fails, loadLibrary simply uses the ordinary
    // library paths.
    getLinuxOSVer();
}

FWKStoreLibTalker::~FWKStoreLibTalker() { ExitLibrary(); }

// Classifies the host from its release files once. A known result is kept, and the user id must
// first be set to 0, or the files are not looked at.
bool FWKStoreLibTalker::getLinuxOSVer()
{
    if (m_LinuxOSVer != LINUX_OS_UNKNOWN)
        return true;
    if (m_platform.privileges().setUserId(0) != 0)
        return false;
    m_LinuxOSVer = hostos::classifyReleaseFiles(m_platform.files()).code;
    return m_LinuxOSVer != LINUX_OS_UNKNOWN;
}

// Returns the slot itself, not a copy, so loadLibrary can fill it and ExitLibrary can clear it. An
// index other than 1 or 2 means the RAID library.
ProcessLibCommandFn& FWKStoreLibTalker::entryOf(int index)
{
    switch (index) {
    case 1: return pProcessLibCommandSLIR;
    case 2: return pProcessLibCommandSLIR_Gen2;
    default: return pProcessLibCommandSL;
    }
}

// Parallel to entryOf. A handle can be set while its entry is still null, when the library opened
// but the symbol was not found.
void*& FWKStoreLibTalker::handleOf(int index)
{
    switch (index) {
    case 1: return m_handleSLIR;
    case 2: return m_handleSLIR2;
    default: return m_handleSL;
    }
}

U32 FWKStoreLibTalker::ProcessLibCommand(SL_LIB_CMD_PARAM_T* pLcp)
{
    m_DebugLog->Log("Starting ProcessLibCommand 1\n");
    // The index has to come from the id as given, before the mask below changes it: 0x11000000
    // routes to library 0, but once masked it would read 0x01000000 and route to library 1.
    const int index = libraryIndexForCtrlId(pLcp->ctrlId);
    // The current entry is chosen anew for each command, because the previous one may have gone to
    // another library.
    pProcessLibCommand = entryOf(index);
    if (m_DebugLog->active())
        m_DebugLog->Log(std::string(c_Libraries[index].routeText) + "\n");
    pLcp->ctrlId &= 0x0FFFFFFF;
    if (!pProcessLibCommand) {
        U32 rc = loadLibrary(index);
        if (rc != SL_SUCCESS)
            return rc;
    }
    return pProcessLibCommand(pLcp);
}

// Opens a library, finds its entry point and initialises it, in that order. Returns SL_SUCCESS
// only when all three steps worked; otherwise the caller's command is not sent.
U32 FWKStoreLibTalker::loadLibrary(int index)
{
    const LibraryInfo& lib = c_Libraries[index];
    m_DebugLog->Log(std::string("ProcessLibCommand 1: loading library:") + lib.logName + "\n");
    // The support script runs before the library is opened. Once it has installed the package the
    // flag stays set, so loading a second library neither repeats the script nor loses the duty to
    // remove the package.
    if (!m_NeedRemoveUtilsRpm)
        m_NeedRemoveUtilsRpm = installStorelibLibUtils();

    void*& handle = handleOf(index);
    // A handle left by an earlier load whose entry was missing is reused
    // rather than opened a second time, so that exit closes it exactly once.
    if (!handle)
        handle = m_platform.libraries().open(m_LinuxOSVer == ESX4 ? lib.esx4Path : lib.path);
    if (!handle) {
        if (index == 1)
            m_DebugLog->Log("ProcessLibCommand 1: Init failed\n");
        else if (index == 2)
            m_DebugLog->Log("ProcessLibCommand 1: Init ir gen 2 failed\n");
        return SL_ERR_LIB_NOT_LOADED;
    }

    ProcessLibCommandFn entry =
        reinterpret_cast<ProcessLibCommandFn>(m_platform.libraries().symbol(handle, lib.entry));
    // Both the slot and the current pointer are set: the slot serves later commands, and
    // InitializeLibrary calls through the current pointer. A missing symbol leaves both null, so
    // the next command tries the load again.
    entryOf(index) = entry;
    pProcessLibCommand = entry;
    if (!entry) {
        m_DebugLog->Log("ProcessLibCommand 1: Init Library failed 2\n");
        return SL_ERR_LIB_NOT_LOADED;
    }

    // The list only gives the initialise command somewhere to write; it is dropped on return.
    SL_CTRL_LIST_T ctrlList;
    int rc = InitializeLibrary(&ctrlList);
    if (rc != 0) {
        m_DebugLog->Log("ProcessLibCommand 1: Init Library failed XX rc=" + hexText(static_cast<U32>(rc)) + "\n");
        return static_cast<U32>(rc);
    }
    return SL_SUCCESS;
}

// Calls the entry point directly rather than through ProcessLibCommand, which would route by
// controller id; the zeroed record carries id 0, which belongs to library 0 whichever library is
// being loaded.
int FWKStoreLibTalker::InitializeLibrary(SL_CTRL_LIST_T* pCtrlList)
{
    SL_LIB_CMD_PARAM_T lcp;
    std::memset(&lcp, 0, sizeof lcp);
    std::memset(pCtrlList, 0, sizeof *pCtrlList);
    lcp.cmdType = SL_INIT_LIB.type;
    lcp.cmd = SL_INIT_LIB.cmd;
    lcp.dataSize = sizeof *pCtrlList;
    lcp.pData = pCtrlList;
    return static_cast<int>(pProcessLibCommand(&lcp));
}

bool FWKStoreLibTalker::installStorelibLibUtils()
{
    // Without a script that actually ran (none there, none started, or one
    // that could not be executed), this run installed nothing, so a missing
    // marker must not lead to removing a package at exit.
    if (!m_platform.files().exists(c_SupportScript))
        return false;
    const int status = m_platform.processes().run({c_SupportScript}, quiet());
    if (status == platform::kNotStarted || status == platform::kCannotExecute || status == platform::kNotFound)
        return false;
    // The marker is looked for only after the script has run. Its presence means the package was
    // there beforehand, so it must survive this run.
    if (m_platform.files().exists(c_SupportMarker)) {
        m_DebugLog->Log("FWKStoreLibTalker::installStorelibLibUtils:  RPM already installed\n");
        return false;
    }
    m_DebugLog->Log("FWKStoreLibTalker::installStorelibLibUtils:  RPM NOT already installed\n");
    return true;
}

void FWKStoreLibTalker::ExitLibrary()
{
    // Every library gets its exit command while all of them are still open; an entry point cannot
    // be called once its library is closed. A non-null entry marks a library that has something to
    // exit.
    for (int index = 0; index < 3; ++index) {
        ProcessLibCommandFn entry = entryOf(index);
        if (!entry)
            continue;
        SL_LIB_CMD_PARAM_T lcp;
        std::memset(&lcp, 0, sizeof lcp);
        lcp.cmdType = SL_EXIT_LIB.type;
        lcp.cmd = SL_EXIT_LIB.cmd;
        if (entry(&lcp) != SL_SUCCESS)
            m_DebugLog->Log(std::string(c_Libraries[index].exitError) + "\n");
    }
    // Handles are checked apart from entries, so a library that opened without yielding its symbol
    // is closed too. Clearing both slots keeps a later call from using a closed library.
    for (int index = 0; index < 3; ++index) {
        void*& handle = handleOf(index);
        if (handle)
            m_platform.libraries().close(handle);
        handle = nullptr;
        entryOf(index) = nullptr;
    }
    pProcessLibCommand = nullptr;

    // The package goes only after the libraries are closed, and only if this run installed it.
    // Otherwise just the marker file is deleted, with any complaint from rm discarded.
    if (m_NeedRemoveUtilsRpm) {
        m_DebugLog->Log("removing utils RPM\n");
        m_platform.processes().run({"rpm", "-e", "plinthos-storelib-sysfs.i386"}, quiet());
    } else {
        m_DebugLog->Log("no need to remove utils RPM\n");
        m_platform.processes().run({"rm", "rpm_rc"}, quiet());
    }
}

U32 FWKStoreLibTalker::ProcessLibCommand(U8 cmdType, U8 cmd, U32 ctrlId, void* deviceRef, void* pData,
                                         U32 dataSize, U8 u8FlashType)
{
    SL_LIB_CMD_PARAM_T lcp;
    std::memset(&lcp, 0, sizeof lcp);
    lcp.cmdType = cmdType;
    lcp.cmd = cmd;
    lcp.ctrlId = ctrlId;
    lcp.pData = pData;
    lcp.dataSize = dataSize;
    if (SL_FLASH_CTRL.is(cmdType, cmd))
        lcp.param.cmdParam_1b[0] = u8FlashType;
    // Without a reference the field stays zero from the memset above.
    if (deviceRef)
        std::memcpy(&lcp.ref, deviceRef, sizeof lcp.ref);
    m_DebugLog->Log("ProcessLibCommand 2 calling ProcessLibCommand 1\n");
    U32 rc = ProcessLibCommand(&lcp);
    m_DebugLog->Log("ProcessLibCommand 2 Exit\n");
    return rc;
}

U32 FWKStoreLibTalker::doProcessLibCommand(unsigned cmdType, unsigned cmd, U32 ctrlId, U16 deviceId, void* pData,
                                           U32 dataSize, U8 flashType)
{
    SL_REF_T ref;
    std::memset(&ref, 0, sizeof ref);
    ref.pdRef.deviceId = deviceId;
    if (flashType == SL_NO_FLASH)
        flashType = 0;
    m_DebugLog->Log("doProcessLibCommand: Calling ProcessLibCommand\n");
    // The command numbers are narrowed to one byte here, so only values up to 255 arrive
    // unchanged.
    U32 rc = ProcessLibCommand(static_cast<U8>(cmdType), static_cast<U8>(cmd), ctrlId, &ref, pData, dataSize,
                               flashType);
    m_DebugLog->Log("doProcessLibCommand: After Calling ProcessLibCommand\n");
    return rc;
}

U32 FWKStoreLibTalker::sendPassThrough(U32 ctrlId, U16 deviceId, const void* cdb, U8 cdblen, void* retbuf,
                                       int retbuflen, U8 direction, PassThroughOutcome& outcome)
{
    // A null buffer is accepted only with a zero length. These checks come before the copies
    // below, which trust the lengths given.
    if (cdblen > SL_SCSI_CDB_MAX || (cdblen > 0 && !cdb) || retbuflen < 0 || (retbuflen > 0 && !retbuf))
        return c_PassThroughFailed;
    const size_t dataLen = static_cast<size_t>(retbuflen);
    // One byte beyond the data is reserved and kept zero: 128 data bytes need the header plus 129.
    const size_t recordLen = dataLen + SL_PASSTHRU_HEADER + 1;
    // One record buffer serves every command; it only grows.
    if (m_passThroughRecord.size() < recordLen) {
        try {
            m_passThroughRecord.resize(recordLen);
        } catch (const std::bad_alloc&) {
            return c_PassThroughFailed;
        }
    }
    U8* const record = m_passThroughRecord.data();
    U8* const data = record + SL_PASSTHRU_HEADER;
    // The library and the device may read every byte of the record, which
    // serves every command: each byte is cleared or the caller's, each once.
    std::memset(record, 0, SL_PASSTHRU_HEADER);
    if ((direction == SL_DIR_TO_DEVICE || direction == SL_DIR_BOTH) && dataLen > 0)
        std::memcpy(data, retbuf, dataLen);
    else
        std::memset(data, 0, dataLen);
    data[dataLen] = 0;

    SL_SCSI_PASSTHRU_T* pt = reinterpret_cast<SL_SCSI_PASSTHRU_T*>(record);
    fillPassThroughHeader(pt, deviceId, direction, c_PassThroughTimeout, static_cast<const U8*>(cdb), cdblen,
                          static_cast<U32>(dataLen));

    SL_REF_T ref;
    std::memset(&ref, 0, sizeof ref);
    ref.pdRef.deviceId = deviceId;
    // The size sent is that of this record, not of the buffer, which may be larger after an
    // earlier command. The flash type is ignored for a pass-through command.
    outcome.libraryResult = ProcessLibCommand(SL_SCSI_PASSTHRU.type, SL_SCSI_PASSTHRU.cmd, ctrlId, &ref, record,
                                              static_cast<U32>(recordLen), SL_NO_FLASH);
    // Whatever the outcome, the caller's buffer gets the record's data area.
    if (dataLen > 0)
        std::memcpy(retbuf, data, dataLen);
    outcome.scsiStatus = pt->scsiStatus;
    std::memcpy(outcome.sense, pt->pRequestSenseData, SL_SENSE_BYTES);
    // Success here means that the record was sent; whether the command worked is left to the
    // caller to read from the outcome.
    return SL_SUCCESS;
}

U32 FWKStoreLibTalker::SCSIPassThrough(U32 ctrlId, U16 deviceId, void* cdb, U8 cdblen, void* retbuf, int retbuflen,
                                       U8 direction)
{
    PassThroughOutcome outcome;
    U32 rc = sendPassThrough(ctrlId, deviceId, cdb, cdblen, retbuf, retbuflen, direction, outcome);
    if (rc != SL_SUCCESS)
        return rc;
    // The library result is judged first, since the SCSI status counts only if the library carried
    // the command out.
    if (outcome.libraryResult != SL_SUCCESS) {
        m_DebugLog->Log("SCSIPassThrough 1: ERROR:ERROR calling ProcessLibCommand\n");
        m_DebugLog->Log("SCSIPassThrough 1: retval=" + hexText(outcome.libraryResult) + "\n");
        return outcome.libraryResult;
    }
    if (outcome.scsiStatus != 0) {
        std::ostringstream status;
        status << "SCSIPassThrough 1: GOOD RC: but non-zero SCSIStatus=" << static_cast<unsigned>(outcome.scsiStatus)
               << "\n";
        m_DebugLog->Log(status.str());
        std::ostringstream sense;
        sense << "SCSIPassThrough 1: SenseData=";
        // The cast makes each byte print as a number, not a character: 0x70 is logged as "112:".
        for (U8 b : outcome.sense)
            sense << static_cast<unsigned>(b) << ":";
        sense << "\n";
        m_DebugLog->Log(sense.str());
        return outcome.scsiStatus;
    }
    return SL_SUCCESS;
}

U32 FWKStoreLibTalker::SCSIPassThrough(U32 ctrlId, U16 deviceId, void* cdb, U8 cdblen, void* retbuf, int retbuflen,
                                       unsigned char* senseBuffer, U8 direction)
{
    if (m_DebugLog->active())
        m_DebugLog->Log("SCSIPassThrough 2:  ctrlid:" + scsi_bytes::decimalText(ctrlId) +
                        " deviceID: " + scsi_bytes::decimalText(deviceId) + "\n");
    PassThroughOutcome outcome;
    U32 rc = sendPassThrough(ctrlId, deviceId, cdb, cdblen, retbuf, retbuflen, direction, outcome);
    if (rc != SL_SUCCESS)
        return c_PassThroughFailed;
    // Sense bytes are copied before the library result is checked, so the caller gets them on a
    // library failure as well. If the record could not be built, the buffer is left untouched.
    if (senseBuffer)
        std::memcpy(senseBuffer, outcome.sense, SL_SENSE_BYTES);
    if (outcome.libraryResult != SL_SUCCESS)
        return c_PassThroughFailed;
    return outcome.scsiStatus;
}

int FWKStoreLibTalker::ReceiveDiagnosticResult(U32 ctrlId, U16 deviceId, U8 pageCode, unsigned char*& c,
                                               U16& length)
{
    const U16 pageLength = 128;
    // RECEIVE DIAGNOSTIC RESULTS with the page code valid bit set. Bytes 3 and 4 hold the
    // allocation length, high byte first: 0x0080 is 128, which must stay equal to pageLength.
    U8 cdb[6] = {0x1C, 0x01, pageCode, 0x00, 0x80, 0x00};
    c = nullptr;
    length = 0;
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[pageLength]);
    if (!buffer)
        return static_cast<int>(c_PassThroughFailed);
    std::memset(buffer.get(), 0, pageLength);
    U32 rc = SCSIPassThrough(ctrlId, deviceId, cdb, sizeof cdb, buffer.get(), pageLength, 2);
    if (rc != SL_SUCCESS) {
        m_DebugLog->Log("BAD return code from ScsiCommand number 2\n");
        return static_cast<int>(rc);
    }
    // Ownership passes to the caller only on success; on every earlier return the buffer is freed
    // and c stays null with length 0.
    c = buffer.release();
    length = pageLength;
    return 0;
}
