// Placeholder: the StoreLib access layer is being written.
#include "FWKStoreLibTalker.h"

#include "DebugLog.h"

FWKStoreLibTalker::FWKStoreLibTalker()
    : pProcessLibCommand(nullptr), pProcessLibCommandSL(nullptr), pProcessLibCommandSLIR(nullptr),
      pProcessLibCommandSLIR_Gen2(nullptr), m_DebugLog(DebugLog::getInstance()), m_handleSL(nullptr),
      m_handleSLIR(nullptr), m_handleSLIR2(nullptr), m_NeedRemoveUtilsRpm(false), m_LinuxOSVer(-1)
{
}
FWKStoreLibTalker::~FWKStoreLibTalker() {}
U32 FWKStoreLibTalker::ProcessLibCommand(SL_LIB_CMD_PARAM_T*) { return SL_ERR_LIB_NOT_LOADED; }
U32 FWKStoreLibTalker::ProcessLibCommand(U8, U8, U32, void*, void*, U32, U8) { return SL_ERR_LIB_NOT_LOADED; }
U32 FWKStoreLibTalker::doProcessLibCommand(unsigned, unsigned, U32, U16, void*, U32, U8) { return SL_ERR_LIB_NOT_LOADED; }
U32 FWKStoreLibTalker::SCSIPassThrough(U32, U16, void*, U8, void*, int, U8) { return 3; }
U32 FWKStoreLibTalker::SCSIPassThrough(U32, U16, void*, U8, void*, int, unsigned char*, U8) { return 3; }
int FWKStoreLibTalker::ReceiveDiagnosticResult(U32, U16, U8, unsigned char*& c, U16& length)
{
    c = nullptr;
    length = 0;
    return 3;
}
