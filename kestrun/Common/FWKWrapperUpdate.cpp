// The update action (-u): the image directory names the device family, the
// family's template object checks the system and loads the images, then
// every enumerated device of the family is checked and flashed in
// enumeration order. Each outcome goes into the execution document at once.
#include "kestrun/Common/FWKWrapper.h"

#include "kestrun/Common/CLIParser.h"
#include "kestrun/Common/DebugLog.h"
#include "kestrun/Common/DeviceEnumerator.h"
#include "kestrun/Common/FWKDevice.h"
#include "kestrun/Common/FWKStoreLibTalker.h"
#include "kestrun/Common/FamilyList.h"
#include "kestrun/Common/ImageFiles.h"
#include "kestrun/Platform/Platform.h"
#include "kestrun/Common/XMLWriter.h"
#include "kestrun/Common/StatusCodes.h"

#include <exception>
#include <memory>
#include <ostream>

namespace {


// Runs the family's post-update actions when the scope is left, on every
// way out (also an exception from a device), once the pre-update actions
// were started. Patrol read stopped for the drives is restored this way.
class PostUpdateActions {
public:
    // The flag is normally still false here; flashDevice sets it later, while this object is
    // alive.
    PostUpdateActions(FWKDevice& imageLoader, const bool& preUpdateRun, DebugLog* log)
        : m_imageLoader(imageLoader), m_preUpdateRun(preUpdateRun), m_log(log)
    {
    }
    ~PostUpdateActions()
    {
        // False when no device got as far as flashing, for example when all were up to date; there
        // is then nothing to undo.
        if (!m_preUpdateRun)
            return;
        // Its own failure must not hide the one that is unwinding.
        try {
            m_imageLoader.postUpdateActions();
        } catch (const std::exception& e) {
            m_log->Log(std::string("FWKWrapper: postUpdateActions failed: ") + e.what() + "\n");
        } catch (...) {
            m_log->Log("FWKWrapper: postUpdateActions failed\n");
        }
    }
    // A copy would run the post-update actions a second time from its own destructor.
    PostUpdateActions(const PostUpdateActions&) = delete;
    PostUpdateActions& operator=(const PostUpdateActions&) = delete;

private:
    FWKDevice& m_imageLoader;
    // A reference, not a copy, so that the destructor sees the value at scope exit instead of the
    // one at construction.
    const bool& m_preUpdateRun;
    DebugLog* m_log;
};

}  // namespace

FWKDevice* FWKWrapper::getFamilyDevice(int targetDeviceFamily)
{
    const families::Descriptor* family = families::byCode(targetDeviceFamily);
    if (family == nullptr) {
        m_DebugLog->Log("ERROR: FWKWrapper: unknown target device\n");
        return nullptr;
    }
    m_DebugLog->Log(std::string("FWKWrapper: target device is ") + family->logName + "\n");
    // Owned by the caller from here.
    return family->newTemplate(m_FWKStoreLibTalker.get()).release();
}

// An enumeration error skips the family work but still goes through the release, the wait and the
// footer. When updateDetectedFamily returns false the footer is already written, so the function
// returns at once to avoid a second one.
void FWKWrapper::takeUpdateAction()
{
    m_DebugLog->Log("FWKWrapper: Execution Mode\n");
    m_fwkXmlWriter->addUpdateHeader();
    // Cleared first, so that after an enumeration error the wait time is 0 and the footer reports
    // no reboot.
    m_updateOutcome = UpdateOutcome();

    const int enumStatus = m_fwkDeviceEnumerator->getEnumStatus();
    if (enumStatus != DeviceEnumerator::ENUM_COMPLETE) {
        m_fwkXmlWriter->addError(enumStatus);
        m_returnCode = RC_UPDATE_FAILED;
    } else if (!updateDetectedFamily()) {
        return;
    }

    // The libraries go before the final wait; no device is used after this.
    releaseStoreLibTalker("Deleting storelib talker\n");
    // Comes before the footer, so the document is closed only after the devices have had their
    // processing time.
    waitForDeviceProcessing();
    m_fwkXmlWriter->addUpdateFooter(m_updateOutcome.blRebootRequired);
}

bool FWKWrapper::updateDetectedFamily()
{
    m_DebugLog->Log("FWKWrapper: Creating new ImageFile\n");
    // Kept in a member because the version check, the flashing and the repository step all read
    // the same set of images later.
    m_imageFiles.reset(new ImageFiles(m_imageDir));

    m_DebugLog->Log("FWKWrapper: Ready to detect target device family\n");
    m_DebugLog->Log("FWKWrapper: Before getTargetDeviceFromImageFiles()\n");
    const int targetDeviceFamily = m_imageFiles->getTargetDeviceFromImageFiles();
    m_DebugLog->Log("FWKWrapper: After getTargetDeviceFromImageFiles()\n");
    // Deleted on every way out, also when the prerequisite check fails.
    std::unique_ptr<FWKDevice> ImageLoader(getFamilyDevice(targetDeviceFamily));

    if (!ImageLoader) {
        // When no family was detected, the value returned by the detection doubles as the error
        // code written to the document.
        m_fwkXmlWriter->addError(targetDeviceFamily);
        m_fwkXmlWriter->addUpdateFooter(false);
        return false;
    }
    if (ImageLoader->checkFamilySystemDep() != 0) {
        m_fwkXmlWriter->addError(static_cast<int>(ImageLoader->getUpdateStatus()));
        m_fwkXmlWriter->addUpdateFooter(false);
        return false;
    }

    m_DebugLog->Log("FWKWrapper: getting FWImageFiles\n");
    const int imageLoadRC = ImageLoader->getFWImageFiles(m_imageFiles.get());
    {
        // Must be declared after ImageLoader and live in this inner block: its destructor calls
        // the template object, so it has to run before ImageLoader is reset. It also runs after
        // storeInRepository, so the post-update actions follow the repository step.
        PostUpdateActions postUpdate(*ImageLoader, m_updateOutcome.PreUpdateRun, m_DebugLog);
        if (imageLoadRC != 0) {
            m_fwkXmlWriter->addError(imageLoadRC);
            m_returnCode = RC_UPDATE_FAILED;
        } else if (!m_fwkDeviceVector) {
            // A missing device list is not an error here: the exit code stays as it is, and
            // storeInRepository then finds nothing updated.
            m_DebugLog->Log("FWKWrapper:Enumeration did not find any devices\n");
        } else {
            m_DebugLog->Log("FWKWrapper: Begin loop thru SAS devices\n");
            updateFamilyDevices(*ImageLoader, targetDeviceFamily);
        }
        storeInRepository(*ImageLoader);
    }
    m_DebugLog->Log("FWKWrapper:Deleting ImageLoader.\n");
    // Released here, before the caller unloads the StoreLib libraries, because the template was
    // created with the talker.
    ImageLoader.reset();
    return true;
}

void FWKWrapper::updateFamilyDevices(FWKDevice& imageLoader, int targetDeviceFamily)
{
    // Both flags live across the whole loop and are passed by reference, so what happens to one
    // device steers how the next ones are handled.
    bool abortAllUpdates = false;
    bool firstDevice = true;
    for (FWKDevice* currDevice : *m_fwkDeviceVector) {
        m_DebugLog->Log("FWKWrapper: Begin Device update ------------------\n");
        if (!currDevice->isFamilyDeviceType(targetDeviceFamily)) {
            m_DebugLog->Log("FWKWrapper: Wrong Device Class. This is not the target device.\n");
            continue;
        }
        // False comes only from failed pre-update actions; the remaining devices are then neither
        // checked nor reported. Errors of a single device return true and let the loop go on.
        if (!updateFamilyDevice(imageLoader, *currDevice, firstDevice, abortAllUpdates))
            return;
    }
}

bool FWKWrapper::updateFamilyDevice(FWKDevice& imageLoader, FWKDevice& currDevice, bool& firstDevice,
                                    bool& abortAllUpdates)
{
    m_DebugLog->Log() << "FWKWrapper: checking Device 4 update ctrlid:" << std::hex << currDevice.getCtrlId()
                      << " deviceid:" << currDevice.getDeviceId() << std::endl;
    currDevice.setDeviceID(m_fwkCliParser->getDeviceId());
    m_DebugLog->Log("FWKWrapper: after setting DeviceID\n");

    const int status = currDevice.populateFileVersion(m_imageFiles.get());
    m_DebugLog->Log() << "FWKWrapper: populate rc=" << std::hex << status << std::endl;
    // STATUS_NOT_NEEDED is let through as well, so that force mode can still flash such a device
    // and it still gets its change-log entry.
    if (status != static_cast<int>(STATUS_SUCCESS) && status != static_cast<int>(STATUS_NOT_NEEDED)) {
        m_DebugLog->Log("FWKWrapper: error from populateFileVersion\n");
        // A device that stops here is reported in the document but gets no change-log entry, and
        // the others are still tried.
        m_fwkXmlWriter->addUpdateDeviceInfo(&currDevice);
        m_returnCode = RC_UPDATE_FAILED;
        return true;
    }

    if (!currDevice.depCheck()) {
        // Status 7: the images are not for this device; it is not reported.
        if (currDevice.getUpdateStatus() != STATUS_NOT_THIS_DEVICE) {
            m_DebugLog->Log() << "FWKWrapper: error from depCheck:" << std::dec << currDevice.getUpdateStatus()
                              << std::endl;
            m_fwkXmlWriter->addUpdateDeviceInfo(&currDevice);
            m_returnCode = RC_UPDATE_FAILED;
        }
        return true;
    }

    m_DebugLog->Log() << "FWKWrapper: after depCheck" << std::endl;
    // Force mode replaces only the out-of-date test; the version and dependency checks above still
    // apply.
    if (m_fwkCliParser->isForceMode() || currDevice.isOutOfDate()) {
        if (!flashDevice(imageLoader, currDevice, firstDevice, abortAllUpdates))
            return false;
    } else {
        m_DebugLog->Log("FWKWrapper: No update needed\n");
    }

    // Reached by flashed, failed, aborted and up-to-date devices alike, so each of them is
    // reported and gets a change-log entry.
    m_fwkXmlWriter->addUpdateDeviceInfo(&currDevice);
    m_fwkXmlWriter->addTWLUpdateDeviceInfo(&currDevice);
    // Read straight after the call that writes the change-log text, before the next device goes
    // through the same writer.
    const std::string entry = m_fwkXmlWriter->xmlStr.str();
    m_DebugLog->Log() << "FWKWrapper: addTWLUpdateDeviceInfo xmlStr = " << entry << std::endl;
    // Collected here and sent later by UpdateRollBackRepository, one record per entry, provided
    // that at least one device was updated.
    m_TWLDeviceVector->push_back(entry);
    m_DebugLog->Log("FWKWrapper: TWLUpdateDevice complete 6\n");
    if (currDevice.getRebootRequired())
        m_updateOutcome.blRebootRequired = true;
    if (currDevice.isPowerCycleRebootRequired())
        m_updateOutcome.blPowerCycleRebootRequired = true;
    return true;
}

bool FWKWrapper::flashDevice(FWKDevice& imageLoader, FWKDevice& currDevice, bool& firstDevice,
                             bool& abortAllUpdates)
{
    // After an abort error the remaining devices are only marked. Returning true keeps the loop
    // going, so they still appear in the document with that state.
    if (abortAllUpdates) {
        currDevice.setAbortedState();
        return true;
    }
    // True until the first device that really needs flashing, not the first one enumerated. With
    // devices A up to date, B and C outdated, the pre-update actions run before B, and C waits for
    // its own delay first.
    if (firstDevice) {
        // Set before the call, so that the post-update actions also run when the pre-update
        // actions fail or throw part of the way through.
        m_updateOutcome.PreUpdateRun = true;
        const int preRC = imageLoader.preUpdateActions();
        if (preRC != 0) {
            m_fwkXmlWriter->addError(preRC);
            m_returnCode = RC_UPDATE_FAILED;
            // The caller returns before its reporting lines, so the document gets the error code
            // but no entry for this device.
            return false;
        }
        firstDevice = false;
    } else {
        const int wait = currDevice.getMultipleDeviceDelay();
        if (wait != 0) {
            m_DebugLog->Log() << "FWKWrapper: TakeUpdateAction: Waiting between devices for " << std::dec << wait
                              << " seconds" << std::endl;
            m_platform.clock().sleepSeconds(static_cast<unsigned>(wait));
        }
    }
    m_DebugLog->Log() << "FWKWrapper: before update" << std::endl;
    currDevice.updateDevice(m_imageFiles.get());
    m_DebugLog->Log("FWKWrapper: updateDevice complete\n");
    // Nothing is flashed once it is set, so it stays set.
    abortAllUpdates = currDevice.isAbortError();
    // A failed device sets the exit code but does not end the loop; only an abort error keeps
    // later devices from being flashed.
    if (currDevice.getUpdateStatus() != STATUS_SUCCESS) {
        m_DebugLog->Log("FWKWrapper:Device failed to update successfully\n");
        m_returnCode = RC_UPDATE_FAILED;
    } else {
        m_DebugLog->Log("FWKWrapper:Device updated successfully\n");
        AtLeastOneDeviceUpdatedSuccessfully = true;
        // Keeps the longest time, not the sum: devices with 20, 60 and 30 lead to one wait of 60
        // seconds at the end of the run.
        if (currDevice.getProcessTime() > m_updateOutcome.deviceProcessWaitTime)
            m_updateOutcome.deviceProcessWaitTime = currDevice.getProcessTime();
    }
    return true;
}

void FWKWrapper::storeInRepository(FWKDevice& imageLoader)
{
    // One success is enough, even when other devices failed; with none, the collected change-log
    // entries are not sent.
    if (!AtLeastOneDeviceUpdatedSuccessfully) {
        m_DebugLog->Log("FWKWrapper:No devicea updated.\n");
        return;
    }
    m_DebugLog->Log("FWKWrapper:At least one device updated.\n");
    // A required power cycle is a reason of its own to contact the repository. Without rollback
    // support the image copy is then left out, but the records and the power cycle request still
    // go through.
    if (imageLoader.TelmoRoolbackSupported() || m_updateOutcome.blPowerCycleRebootRequired) {
        m_DebugLog->Log("FWKWrapper:Device supports rolback.\n");
        if (!UpdateRollBackRepository(m_imageFiles.get(), imageLoader.TelmoRoolbackSupported(),
                                      m_updateOutcome.blPowerCycleRebootRequired))
            m_DebugLog->Log("FWKWrapper: IE failed to update rollback repository\n");
    }
}

void FWKWrapper::waitForDeviceProcessing()
{
    m_DebugLog->Log("FWKWrapper: Checking for process time delay\n");
    m_DebugLog->Log() << "FWKWrapper: deviceProcessWaitTime=" << std::dec
                      << static_cast<unsigned>(m_updateOutcome.deviceProcessWaitTime) << std::endl;
    m_DebugLog->Log() << "FWKWrapper: AtLeastOneDeviceUpdatedSuccessfully=" << AtLeastOneDeviceUpdatedSuccessfully
                      << std::endl;
    // The time is raised only by successful updates, so a run that flashed nothing ends without a
    // wait.
    if (m_updateOutcome.deviceProcessWaitTime != 0 && AtLeastOneDeviceUpdatedSuccessfully) {
        m_DebugLog->Log("FWKWrapper: Waiting for Process Time\n");
        m_platform.clock().sleepSeconds(m_updateOutcome.deviceProcessWaitTime);
    }
}
