/*
 * Runs one kestrun invocation from command line to return code. runKestrun builds the wrapper,
 * lets runFwk parse the arguments, open the XML document, enumerate the devices and act on the
 * chosen mode, and turns an exception from that run into a closed document and a failure code. The
 * device list belongs to the enumerator and is only borrowed here. Teardown runs from the devices
 * to the talker and ends with the debug log.
 */
#include "kestrun/Common/FWKWrapper.h"

#include "kestrun/Common/CLIParser.h"
#include "kestrun/Common/DebugLog.h"
#include "kestrun/Common/DeviceEnumerator.h"
#include "kestrun/Common/FWKDevice.h"
#include "kestrun/Common/FWKStoreLibTalker.h"
#include "kestrun/Common/ImageFiles.h"
#include "kestrun/Common/XMLWriter.h"
#include "kestrun/Common/StatusCodes.h"

#include <exception>
#include <ostream>

// The talker must exist before the enumerator that shares it, so the
// components are built in the body, in the order they depend on each other.
FWKWrapper::FWKWrapper(platform::Platform& platform, RepositoryClientFactory& repositoryClients)
    : m_fwkDeviceVector(nullptr), m_DebugLog(nullptr), m_returnCode(RC_SUCCESS),
      AtLeastOneDeviceUpdatedSuccessfully(false), m_platform(platform), m_repositoryClients(repositoryClients)
{
    m_fwkCliParser.reset(new CLIParser);
    m_FWKStoreLibTalker.reset(new FWKStoreLibTalker(m_platform));
    m_fwkDeviceEnumerator.reset(new DeviceEnumerator(m_FWKStoreLibTalker.get()));
    m_fwkXmlWriter.reset(new XMLWriter);
    m_DebugLog = DebugLog::getInstance();
    m_TWLDeviceVector.reset(new std::vector<std::string>);
}

// The devices use the talker, so the enumerator (which owns them) goes
// before it.
FWKWrapper::~FWKWrapper()
{
    m_DebugLog->Log("FWKWrapper:~ started\n");
    m_fwkXmlWriter.reset();
    m_fwkCliParser.reset();
    m_fwkDeviceEnumerator.reset();
    // The list went with the enumerator, so the borrowed pointer is cleared.
    m_fwkDeviceVector = nullptr;
    if (m_imageFiles) {
        m_DebugLog->Log("FWKWrapper:deleting m_imageFiles\n");
        m_imageFiles.reset();
        m_DebugLog->Log("FWKWrapper:Finished deleting m_imageFiles\n");
    }
    // Destroying the talker shuts down the StoreLib libraries, which can still write to the log;
    // that is why logging is disabled last.
    releaseStoreLibTalker(nullptr);
    m_TWLDeviceVector.reset();
    m_DebugLog->Log("FWKWrapper:~ finished\n");
    m_DebugLog->disable();
}

// Logs around the destruction of the talker, so the log shows whether library shutdown finished.
// Does nothing once the talker is gone.
void FWKWrapper::releaseStoreLibTalker(const char* extraLine)
{
    if (!m_FWKStoreLibTalker)
        return;
    m_DebugLog->Log("FWKWrapper:deleting m_FWKStoreLibTalker\n");
    if (extraLine)
        m_DebugLog->Log(extraLine);
    m_FWKStoreLibTalker.reset();
    m_DebugLog->Log("FWKWrapper:Finished deleting m_FWKStoreLibTalker\n");
}

// Ends a run that threw: closes the XML document and sets the failure code that getRC will report.
// Any mode other than inventory is treated as an update, and a reboot requirement already recorded
// is still passed to the writer.
void FWKWrapper::endAfterException(const char* what)
{
    m_DebugLog->Log(std::string("FWKWrapper: run ended by an exception: ") + (what ? what : "") + "\n");
    const bool inventory = m_fwkCliParser && m_fwkCliParser->getMode() == CLIParser::MODE_INVENTORY;
    if (m_fwkXmlWriter)
        m_fwkXmlWriter->closeAfterFailure(!inventory, m_updateOutcome.blRebootRequired);
    m_returnCode = inventory ? RC_INVENTORY_FAILED : RC_UPDATE_FAILED;
}

int runKestrun(int argc, char** argv, platform::Platform& platform, RepositoryClientFactory& repositoryClients)
{
    std::unique_ptr<FWKWrapper> wrapper;
    try {
        wrapper.reset(new FWKWrapper(platform, repositoryClients));
    } catch (...) {
        // Nothing was begun: no document, no library.
        return FWKWrapper::RC_UPDATE_FAILED;
    }
    try {
        wrapper->runFwk(argc, argv);
    } catch (const std::exception& e) {
        wrapper->endAfterException(e.what());
    } catch (...) {
        wrapper->endAfterException("unknown exception");
    }
    // The code is read first because the wrapper that holds it is destroyed next.
    const int rc = wrapper->getRC();
    wrapper.reset();
    return rc;
}

// Needs a parsed command line, since the log file name comes from it.
void FWKWrapper::enableDebugLog()
{
    m_DebugLog->enable(m_fwkCliParser->getDebugFilename());
    m_DebugLog->Log() << std::string(47, '=') << std::endl;
    m_DebugLog->LogTime();
    m_DebugLog->Log() << "FWKWrapper: Logging enabled\n\n" << std::endl;
}

void FWKWrapper::runFwk(int argc, char** argv)
{
    // A command line that does not parse to PARSE_GO_ON ends the run before any XML is begun or
    // any device is looked for.
    if (m_fwkCliParser->parseCLI(argc, argv) != CLIParser::PARSE_GO_ON) {
        m_returnCode = RC_COMMAND_LINE;
        return;
    }
    if (m_fwkCliParser->isDebug())
        enableDebugLog();
    m_imageDir = m_fwkCliParser->getImageFileDirectory();

    const int mode = m_fwkCliParser->getMode();
    // Other modes end here with the return code still RC_SUCCESS from the constructor, and with no
    // XML header written.
    if (mode != CLIParser::MODE_UPDATE && mode != CLIParser::MODE_INVENTORY)
        return;

    // The file name is set before the first element is added; without one the writer keeps its own
    // default.
    if (!m_fwkCliParser->getOutputFileName().empty())
        m_fwkXmlWriter->setFileName(m_fwkCliParser->getOutputFileName());
    m_fwkXmlWriter->addXMLHeader();
    // Enumeration problems are not checked here; the inventory action asks the enumerator for its
    // status and reports it inside the document.
    m_fwkDeviceVector = m_fwkDeviceEnumerator->populateDeviceVector();
    takeAction();
    m_DebugLog->Log("FWKWrapper: takeAction complete\n\n");
}

void FWKWrapper::takeAction()
{
    m_DebugLog->Log("FWKWrapper: Begin takeAction +++++++++++\n");
    const int mode = m_fwkCliParser->getMode();
    if (mode == CLIParser::MODE_UPDATE)
        takeUpdateAction();
    else if (mode == CLIParser::MODE_INVENTORY)
        takeInventoryAction();
    m_DebugLog->Log("FWKWrapper: After takeAction +++++++++++\n");
}

// Writes the inventory section. A failed enumeration yields a single error and
// RC_INVENTORY_FAILED; a missing list yields an empty section and leaves the return code alone.
void FWKWrapper::takeInventoryAction()
{
    m_DebugLog->Log("FWKWrapper: Inventory Mode\n");
    m_fwkXmlWriter->addInventoryHeader();

    const int enumStatus = m_fwkDeviceEnumerator->getEnumStatus();
    if (enumStatus != DeviceEnumerator::ENUM_COMPLETE) {
        m_fwkXmlWriter->addError(enumStatus);
        m_returnCode = RC_INVENTORY_FAILED;
    } else {
        m_DebugLog->Log("FWKWrapper: No Error from Enumeration\n");
        if (!m_fwkDeviceVector) {
            m_DebugLog->Log("FWKWrapper: Inventory vector is NULL\n");
        } else {
            m_DebugLog->Log() << "FWKWrapper: DeviceVector size=" << m_fwkDeviceVector->size() << std::endl;
            // A separate flag records that a bad status was seen, so no status value has to stand
            // for "none". If 5 and then 7 were bad statuses, the error would carry 5 and 7 would
            // appear only in the log.
            bool haveBadStatus = false;
            unsigned firstBadStatus = 0;
            for (FWKDevice* device : *m_fwkDeviceVector) {
                const unsigned status = device->getUpdateStatus();
                // A device that needs no update is as good as a successful one here; a device with
                // any other status gets no element of its own.
                if (status == STATUS_SUCCESS || status == STATUS_NOT_NEEDED) {
                    m_fwkXmlWriter->addInventoryDeviceInfo(device);
                    continue;
                }
                m_DebugLog->Log() << "FWKWrapper: Device status bad after enum rc=" << status << std::endl;
                if (!haveBadStatus) {
                    haveBadStatus = true;
                    firstBadStatus = status;
                }
            }
            // One error element for the first bad device, after all device
            // elements; the inventory itself still succeeded.
            if (haveBadStatus)
                m_fwkXmlWriter->addError(static_cast<int>(firstBadStatus));
        }
    }

    // Reached on every path above, so the section opened by the header is closed after an
    // enumeration error too.
    m_fwkXmlWriter->addInventoryFooter();
    m_DebugLog->Log("FWKWrapper: After INVENTORY\n");
}
