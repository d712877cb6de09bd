/*
 * Carries the parts of a SAS adapter update that do not depend on the generation. Construction
 * reads the driver version that CheckMinDriverVersion later judges, depCheck weighs the id, count
 * and checksum taken from the images, and flashSteps sends the images and ends in the derived
 * class's ResetController. Outcomes travel in m_UpdateStatus. The Generation is kept by reference,
 * so it must outlive the device.
 */
#include "kestrun/SASCtrl/SASAdapterFWKDevice.h"

#include "kestrun/Common/DebugLog.h"
#include "kestrun/SASCtrl/SASDriverVersion.h"
#include "kestrun/Common/ScsiBytes.h"
#include "kestrun/Common/StatusCodes.h"
#include "kestrun/Common/StoreLibRecords.h"

#include <string>

SASAdapterFWKDevice::SASAdapterFWKDevice(int ctrlId, int index, FWKStoreLibTalker* talker,
                                         const Generation& generation)
    : FWKControllerDevice(ctrlId, index, talker), m_generation(generation)
{
    m_DebugLog->Log(generation.createdLine);
    m_myDeviceType = generation.family;
    m_TelmoRoolbackSupported = true;
    GetDriverVersion();
}

SASAdapterFWKDevice::SASAdapterFWKDevice(const Generation& generation) : m_generation(generation)
{
    m_myDeviceType = generation.family;
    m_TelmoRoolbackSupported = true;
}

SASAdapterFWKDevice::~SASAdapterFWKDevice() = default;

U32 SASAdapterFWKDevice::GetDriverVersion()
{
    const U32 rc = sasdriver::readDriverVersion(m_storeLibTalker, m_CtrlId, m_DriverVersion);
    if (rc != SL_SUCCESS) {
        if (m_generation.keepsDriverReadError)
            m_storelibError = rc;
        m_DebugLog->Log(std::string(m_generation.className) + ": Error collecting driver version");
        return rc;
    }
    m_DebugLog->Log("The driver version is:" + m_DriverVersion);
    return rc;
}

bool SASAdapterFWKDevice::CheckMinDriverVersion()
{
    return sasdriver::meetsResetMinimum(m_DriverVersion, m_generation.className, m_DebugLog);
}

bool SASAdapterFWKDevice::DoesDeviceMatchImage()
{
    if (m_DebugLog->active())
        m_DebugLog->Log(std::string(m_generation.matchLine) + scsi_bytes::decimalText(m_SubDevicePciId) +
                        "  m_ImageFileDeviceID:" + scsi_bytes::decimalText(m_ImageFileDeviceID));
    return m_SubDevicePciId == m_ImageFileDeviceID;
}

bool SASAdapterFWKDevice::depCheck()
{
    const std::string name = m_generation.className;
    m_DebugLog->Log(name + "::depCheck: Begin.\n");
    if (!DoesDeviceMatchImage()) {
        m_DebugLog->Log(name + "::depCheck: FW image files does not match with device\n");
        m_UpdateStatus = STATUS_NOT_THIS_DEVICE;
        return false;
    }
    // Comes after the id match, so an image for another adapter is reported as such even when the
    // count is wrong too.
    if (m_ImageFileCount != m_generation.imageCount) {
        m_DebugLog->Log(m_generation.countError);
        m_UpdateStatus = STATUS_INVALID_IMAGE;
        return false;
    }
    if (m_CheckSum != 0) {
        m_DebugLog->Log(m_generation.checksumError);
        m_UpdateStatus = STATUS_INVALID_IMAGE;
        return false;
    }
    return true;
}

int SASAdapterFWKDevice::flashSteps(const FlashStep* steps, size_t count)
{
    const std::string name = m_generation.className;
    const std::string prefix = name + "::updateDevice: ";
    for (size_t i = 0; i < count; ++i) {
        const FlashStep& step = steps[i];
        // The first step runs whatever status was left from before; later ones run only while the
        // previous flash succeeded. If the firmware fails, the BIOS is not sent and the firmware's
        // status stays, though the skipped step's afterLine is still written.
        if (i == 0 || m_UpdateStatus == STATUS_SUCCESS) {
            if (step.beforeLine)
                m_DebugLog->Log(step.beforeLine);
            const U32 rc = sasflash::flashImage(m_storeLibTalker, m_CtrlId, m_DeviceId, step.image, step.flashType);
            m_DebugLog->Log(name + "::update: " + step.name + " lFlashStatus = " + std::to_string(rc));
            m_UpdateStatus = static_cast<unsigned>(sasflash::statusOf(rc));
            if (rc == SL_SUCCESS) {
                // Set as soon as this step succeeds and not taken back if a later step fails.
                if (step.setsReboot)
                    m_RebootRequired = true;
            } else {
                if (step.keepsLibraryError)
                    m_storelibError = rc;
                m_DebugLog->Log(sasflash::outcomeLine(static_cast<int>(m_UpdateStatus), prefix, step.texts));
            }
        }
        if (step.afterLine)
            m_DebugLog->Log(step.afterLine);
    }
    m_DebugLog->Log(m_generation.finalStatusLine + std::to_string(m_UpdateStatus));

    // Reached with success only when the last step ran and took, so the adapter is not reset on a
    // partly flashed set of images.
    if (m_UpdateStatus == STATUS_SUCCESS) {
        // The reset only speeds up taking the new firmware; its failure is
        // no failure of the update.
        if (ResetController())
            m_DebugLog->Log(prefix + "Controller reset successful");
        else
            m_DebugLog->Log(prefix + "Controller reset NOT successful");
    }
    return static_cast<int>(m_UpdateStatus);
}
