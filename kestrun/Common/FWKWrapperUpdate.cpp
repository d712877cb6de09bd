// The update action (-u): the image directory names the device family, the
// family's template object checks the system and loads the images, then
// every enumerated device of the family is checked and flashed in
// enumeration order. Each outcome goes into the execution document at once.
#include "FWKWrapper.h"

#include "CLIParser.h"
#include "DebugLog.h"
#include "DeviceEnumerator.h"
#include "FWKDevice.h"
#include "FWKStoreLibTalker.h"
#include "Families.h"
#include "ImageFiles.h"
#include "SystemSeams.h"
#include "XMLWriter.h"

#include <memory>
#include <ostream>

namespace {

const unsigned STATUS_SUCCESS = 0;
const unsigned STATUS_NOT_NEEDED = 15;
const unsigned STATUS_NOT_THIS_DEVICE = 7;

// What the device loop leaves for the steps after it.
struct LoopOutcome {
    U8 deviceProcessWaitTime = 0;
    bool blRebootRequired = false;
    bool PreUpdateRun = false;
    bool blPowerCycleRebootRequired = false;
};

}  // namespace

FWKDevice* FWKWrapper::getFamilyDevice(int targetDeviceFamily)
{
    const char* name = families::logName(targetDeviceFamily);
    if (name == nullptr) {
        m_DebugLog->Log("ERROR: FWKWrapper: unknown target device\n");
        return nullptr;
    }
    m_DebugLog->Log(std::string("FWKWrapper: target device is ") + name + "\n");
    return families::newTemplate(targetDeviceFamily, m_FWKStoreLibTalker);
}

void FWKWrapper::takeUpdateAction()
{
    m_DebugLog->Log("FWKWrapper: Execution Mode\n");
    m_fwkXmlWriter->addUpdateHeader();

    LoopOutcome outcome;

    // The devices of the family in enumeration order; a failure of the
    // family's pre-update actions ends the loop at once.
    auto updateFamilyDevices = [this](FWKDevice* ImageLoader, int targetDeviceFamily, LoopOutcome& outcome) {
        bool AbortAllUpdates = false;
        bool firstDevice = true;
        for (FWKDevice* currDevice : *m_fwkDeviceVector) {
            m_DebugLog->Log("FWKWrapper: Begin Device update ------------------\n");
            if (!currDevice->isFamilyDeviceType(targetDeviceFamily)) {
                m_DebugLog->Log("FWKWrapper: Wrong Device Class. This is not the target device.\n");
                continue;
            }
            m_DebugLog->Log() << "FWKWrapper: checking Device 4 update ctrlid:" << std::hex << currDevice->getCtrlId()
                              << " deviceid:" << currDevice->getDeviceId() << std::endl;
            currDevice->setDeviceID(m_fwkCliParser->getDeviceId());
            m_DebugLog->Log("FWKWrapper: after setting DeviceID\n");

            const int status = currDevice->populateFileVersion(m_imageFiles);
            m_DebugLog->Log() << "FWKWrapper: populate rc=" << std::hex << status << std::endl;
            if (status != static_cast<int>(STATUS_SUCCESS) && status != static_cast<int>(STATUS_NOT_NEEDED)) {
                m_DebugLog->Log("FWKWrapper: error from populateFileVersion\n");
                m_fwkXmlWriter->addUpdateDeviceInfo(currDevice);
                m_returnCode = RC_UPDATE_FAILED;
                continue;
            }

            if (!currDevice->depCheck()) {
                // Status 7: the images are not for this device; it is not reported.
                if (currDevice->getUpdateStatus() != STATUS_NOT_THIS_DEVICE) {
                    m_DebugLog->Log() << "FWKWrapper: error from depCheck:" << std::dec
                                      << currDevice->getUpdateStatus() << std::endl;
                    m_fwkXmlWriter->addUpdateDeviceInfo(currDevice);
                    m_returnCode = RC_UPDATE_FAILED;
                }
                continue;
            }

            m_DebugLog->Log() << "FWKWrapper: after depCheck" << std::endl;
            if (m_fwkCliParser->isForceMode() || currDevice->isOutOfDate()) {
                if (AbortAllUpdates) {
                    currDevice->setAbortedState();
                } else {
                    if (firstDevice) {
                        outcome.PreUpdateRun = true;
                        const int preRC = ImageLoader->preUpdateActions();
                        if (preRC != 0) {
                            m_fwkXmlWriter->addError(preRC);
                            m_returnCode = RC_UPDATE_FAILED;
                            return;
                        }
                        firstDevice = false;
                    } else {
                        const int wait = currDevice->getMultipleDeviceDelay();
                        if (wait != 0) {
                            m_DebugLog->Log() << "FWKWrapper: TakeUpdateAction: Waiting between devices for "
                                              << std::dec << wait << " seconds" << std::endl;
                            sys::sleeper().sleepSeconds(static_cast<unsigned>(wait));
                        }
                    }
                    m_DebugLog->Log() << "FWKWrapper: before update" << std::endl;
                    currDevice->updateDevice(m_imageFiles);
                    m_DebugLog->Log("FWKWrapper: updateDevice complete\n");
                    // Nothing is flashed once it is set, so it stays set.
                    AbortAllUpdates = currDevice->isAbortError();
                    if (currDevice->getUpdateStatus() != STATUS_SUCCESS) {
                        m_DebugLog->Log("FWKWrapper:Device failed to update successfully\n");
                        m_returnCode = RC_UPDATE_FAILED;
                    } else {
                        m_DebugLog->Log("FWKWrapper:Device updated successfully\n");
                        AtLeastOneDeviceUpdatedSuccessfully = true;
                        if (currDevice->getProcessTime() > outcome.deviceProcessWaitTime)
                            outcome.deviceProcessWaitTime = currDevice->getProcessTime();
                    }
                }
            } else {
                m_DebugLog->Log("FWKWrapper: No update needed\n");
            }

            m_fwkXmlWriter->addUpdateDeviceInfo(currDevice);
            m_fwkXmlWriter->addTWLUpdateDeviceInfo(currDevice);
            const std::string entry = m_fwkXmlWriter->xmlStr.str();
            m_DebugLog->Log() << "FWKWrapper: addTWLUpdateDeviceInfo xmlStr = " << entry << std::endl;
            m_TWLDeviceVector->push_back(entry);
            m_DebugLog->Log("FWKWrapper: TWLUpdateDevice complete 6\n");
            if (currDevice->getRebootRequired())
                outcome.blRebootRequired = true;
            if (currDevice->isPowerCycleRebootRequired())
                outcome.blPowerCycleRebootRequired = true;
        }
    };
    const int enumStatus = m_fwkDeviceEnumerator->getEnumStatus();
    if (enumStatus != DeviceEnumerator::ENUM_COMPLETE) {
        m_fwkXmlWriter->addError(enumStatus);
        m_returnCode = RC_UPDATE_FAILED;
    } else {
        m_DebugLog->Log("FWKWrapper: Creating new ImageFile\n");
        m_imageFiles = new ImageFiles(m_imageDir);

        m_DebugLog->Log("FWKWrapper: Ready to detect target device family\n");
        m_DebugLog->Log("FWKWrapper: Before getTargetDeviceFromImageFiles()\n");
        const int targetDeviceFamily = m_imageFiles->getTargetDeviceFromImageFiles();
        m_DebugLog->Log("FWKWrapper: After getTargetDeviceFromImageFiles()\n");
        // Deleted on every way out, also when the prerequisite check fails.
        std::unique_ptr<FWKDevice> ImageLoader(getFamilyDevice(targetDeviceFamily));

        if (!ImageLoader) {
            m_fwkXmlWriter->addError(targetDeviceFamily);
            m_fwkXmlWriter->addUpdateFooter(false);
            return;
        }
        if (ImageLoader->checkFamilySystemDep() != 0) {
            m_fwkXmlWriter->addError(static_cast<int>(ImageLoader->getUpdateStatus()));
            m_fwkXmlWriter->addUpdateFooter(false);
            return;
        }

        m_DebugLog->Log("FWKWrapper: getting FWImageFiles\n");
        const int imageLoadRC = ImageLoader->getFWImageFiles(m_imageFiles);
        if (imageLoadRC != 0) {
            m_fwkXmlWriter->addError(imageLoadRC);
            m_returnCode = RC_UPDATE_FAILED;
        } else if (!m_fwkDeviceVector) {
            m_DebugLog->Log("FWKWrapper:Enumeration did not find any devices\n");
        } else {
            m_DebugLog->Log("FWKWrapper: Begin loop thru SAS devices\n");
            updateFamilyDevices(ImageLoader.get(), targetDeviceFamily, outcome);
        }

        if (AtLeastOneDeviceUpdatedSuccessfully) {
            m_DebugLog->Log("FWKWrapper:At least one device updated.\n");
            if (ImageLoader->TelmoRoolbackSupported() || outcome.blPowerCycleRebootRequired) {
                m_DebugLog->Log("FWKWrapper:Device supports rolback.\n");
                if (!UpdateRollBackRepository(m_imageFiles, ImageLoader->TelmoRoolbackSupported(),
                                              outcome.blPowerCycleRebootRequired))
                    m_DebugLog->Log("FWKWrapper: IE failed to update rollback repository\n");
            }
        } else {
            m_DebugLog->Log("FWKWrapper:No devicea updated.\n");
        }

        if (outcome.PreUpdateRun)
            ImageLoader->postUpdateActions();
        m_DebugLog->Log("FWKWrapper:Deleting ImageLoader.\n");
        ImageLoader.reset();
    }

    // The libraries go before the final wait; no device is used after this.
    if (m_FWKStoreLibTalker) {
        m_DebugLog->Log() << "FWKWrapper:deleting m_FWKStoreLibTalker" << std::endl;
        m_DebugLog->Log() << "Deleting storelib talker" << std::endl;
        delete m_FWKStoreLibTalker;
        m_FWKStoreLibTalker = nullptr;
        m_DebugLog->Log() << "FWKWrapper:Finished deleting m_FWKStoreLibTalker" << std::endl;
    }

    m_DebugLog->Log("FWKWrapper: Checking for process time delay\n");
    m_DebugLog->Log() << "FWKWrapper: deviceProcessWaitTime=" << std::dec
                      << static_cast<unsigned>(outcome.deviceProcessWaitTime) << std::endl;
    m_DebugLog->Log() << "FWKWrapper: AtLeastOneDeviceUpdatedSuccessfully=" << AtLeastOneDeviceUpdatedSuccessfully
                      << std::endl;
    if (outcome.deviceProcessWaitTime != 0 && AtLeastOneDeviceUpdatedSuccessfully) {
        m_DebugLog->Log("FWKWrapper: Waiting for Process Time\n");
        sys::sleeper().sleepSeconds(outcome.deviceProcessWaitTime);
    }

    m_fwkXmlWriter->addUpdateFooter(outcome.blRebootRequired);
}
