#include "FWKWrapper.h"

#include "CLIParser.h"
#include "DebugLog.h"
#include "FWKStoreLibTalker.h"
#include "ImageFiles.h"

#include <ostream>

// The writer and the enumerator are created here, and deleted first in the
// destructor, once their classes join the program; until then both members
// stay null.
FWKWrapper::FWKWrapper()
    : m_fwkXmlWriter(nullptr), m_fwkCliParser(new CLIParser), m_fwkDeviceEnumerator(nullptr),
      m_fwkDeviceVector(nullptr), m_TWLDeviceVector(nullptr), m_DebugLog(nullptr), m_imageFiles(nullptr),
      m_returnCode(RC_SUCCESS), m_FWKStoreLibTalker(new FWKStoreLibTalker),
      AtLeastOneDeviceUpdatedSuccessfully(false)
{
    m_DebugLog = DebugLog::getInstance();
    m_TWLDeviceVector = new std::vector<std::string>;
}

FWKWrapper::~FWKWrapper()
{
    m_DebugLog->Log() << "FWKWrapper:~ started" << std::endl;
    delete m_fwkCliParser;
    m_fwkCliParser = nullptr;
    if (m_imageFiles) {
        m_DebugLog->Log() << "FWKWrapper:deleting m_imageFiles" << std::endl;
        delete m_imageFiles;
        m_imageFiles = nullptr;
        m_DebugLog->Log() << "FWKWrapper:Finished deleting m_imageFiles" << std::endl;
    }
    if (m_FWKStoreLibTalker) {
        m_DebugLog->Log() << "FWKWrapper:deleting m_FWKStoreLibTalker" << std::endl;
        delete m_FWKStoreLibTalker;
        m_FWKStoreLibTalker = nullptr;
        m_DebugLog->Log() << "FWKWrapper:Finished deleting m_FWKStoreLibTalker" << std::endl;
    }
    delete m_TWLDeviceVector;
    m_TWLDeviceVector = nullptr;
    m_DebugLog->Log() << "FWKWrapper:~ finished" << std::endl;
    m_DebugLog->disable();
}

void FWKWrapper::enableDebugLog()
{
    m_DebugLog->enable(m_fwkCliParser->getDebugFilename());
    m_DebugLog->Log() << std::string(47, '=') << std::endl;
    m_DebugLog->LogTime();
    m_DebugLog->Log() << "FWKWrapper: Logging enabled\n\n" << std::endl;
}

void FWKWrapper::runFwk(int argc, char** argv)
{
    if (m_fwkCliParser->parseCLI(argc, argv) != CLIParser::PARSE_GO_ON) {
        m_returnCode = RC_COMMAND_LINE;
        return;
    }
    if (m_fwkCliParser->isDebug())
        enableDebugLog();
    m_imageDir = m_fwkCliParser->getImageFileDirectory();

    const int mode = m_fwkCliParser->getMode();
    if (mode != CLIParser::MODE_UPDATE && mode != CLIParser::MODE_INVENTORY)
        return;

    // Output file, XML header, enumeration and takeAction follow here once
    // the writer and the enumerator exist; until then an update or an
    // inventory ends like a run without a mode.
}
