// The one object through which kestrun sends StoreLib commands and SCSI
// commands to devices. Routes each command to one of three libraries by the
// top byte of the controller id, loading each on first use. It holds the
// host the run was given, for itself and for everything that holds it: the
// enumeration and every device reach the platform through their talker.
#ifndef KESTRUN_FWK_STORELIB_TALKER_H
#define KESTRUN_FWK_STORELIB_TALKER_H

#include "kestrun/Common/StoreLibRecords.h"
#include "kestrun/Platform/Platform.h"

#include <vector>

class DebugLog;

class FWKStoreLibTalker {
public:
    // Detects the host OS at once, on the given host.
    explicit FWKStoreLibTalker(platform::Platform& platform);
    ~FWKStoreLibTalker();
    FWKStoreLibTalker(const FWKStoreLibTalker&) = delete;
    FWKStoreLibTalker& operator=(const FWKStoreLibTalker&) = delete;

    // Record form: the record's ctrlId is masked in place.
    U32 ProcessLibCommand(SL_LIB_CMD_PARAM_T* pLcp);
    // Argument form; deviceRef points to an 8-byte reference or is null;
    // u8FlashType goes to byte 16 for command {1,3} only.
    U32 ProcessLibCommand(U8 cmdType, U8 cmd, U32 ctrlId, void* deviceRef, void* pData, U32 dataSize,
                          U8 u8FlashType);
    // Device command; flashType 255 stands for 0.
    U32 doProcessLibCommand(unsigned cmdType, unsigned cmd, U32 ctrlId, U16 deviceId, void* pData,
                            U32 dataSize, U8 flashType);

    // 0 good; the library's non-zero result; else the non-zero SCSI status;
    // 3 when the record cannot be built.
    U32 SCSIPassThrough(U32 ctrlId, U16 deviceId, void* cdb, U8 cdblen, void* retbuf, int retbuflen,
                        U8 direction);
    // 0 good; 3 when the library fails or the record cannot be built; else
    // the SCSI status. senseBuffer receives 32 sense bytes.
    U32 SCSIPassThrough(U32 ctrlId, U16 deviceId, void* cdb, U8 cdblen, void* retbuf, int retbuflen,
                        unsigned char* senseBuffer, U8 direction);

    // On 0, c receives a 128-byte buffer the caller releases with delete[].
    int ReceiveDiagnosticResult(U32 ctrlId, U16 deviceId, U8 pageCode, unsigned char*& c, U16& length);

    int getLinuxOSType() const { return m_LinuxOSVer; }
    platform::Platform& platform() const { return m_platform; }

private:
    struct PassThroughOutcome {
        U32 libraryResult = 0;
        U8 scsiStatus = 0;
        U8 sense[SL_SENSE_BYTES] = {};
    };

    bool getLinuxOSVer();
    // Index 0 RAID library, 1 IR library, 2 second-generation IR library.
    ProcessLibCommandFn& entryOf(int index);
    void*& handleOf(int index);
    U32 loadLibrary(int index);
    // Builds, sends and copies back one pass-through record. Returns 3 when
    // the request is refused (CDB over 16 bytes, bad lengths) or the record
    // cannot be allocated, else 0 with the library's answer in `outcome`.
    U32 sendPassThrough(U32 ctrlId, U16 deviceId, const void* cdb, U8 cdblen, void* retbuf, int retbuflen,
                        U8 direction, PassThroughOutcome& outcome);
    int InitializeLibrary(SL_CTRL_LIST_T* pCtrlList);
    void ExitLibrary();
    bool installStorelibLibUtils();

    ProcessLibCommandFn pProcessLibCommand;
    ProcessLibCommandFn pProcessLibCommandSL;
    ProcessLibCommandFn pProcessLibCommandSLIR;
    ProcessLibCommandFn pProcessLibCommandSLIR_Gen2;
    DebugLog* m_DebugLog;
    void* m_handleSL;
    void* m_handleSLIR;
    void* m_handleSLIR2;
    bool m_NeedRemoveUtilsRpm;
    int m_LinuxOSVer;
    std::vector<U8> m_passThroughRecord;
    platform::Platform& m_platform;
};

// The host a device's talker runs on; null for a device made without a
// talker, which has no host to ask.
inline platform::Platform* hostOf(const FWKStoreLibTalker* talker)
{
    return talker ? &talker->platform() : nullptr;
}
inline platform::Clock* clockOf(const FWKStoreLibTalker* talker)
{
    return talker ? &talker->platform().clock() : nullptr;
}

#endif
