#include "XMLWriter.h"

#include "DebugLog.h"
#include "FWKControllerDevice.h"
#include "FWKEnclosureDevice.h"
#include "FWKHardDriveDevice.h"
#include "SASExpander/SASExpanderFWKDevice.h"

#include <iomanip>
#include <iostream>

namespace {

const int STATUS_SUCCESS = 0;
const int STATUS_UNSPECIFIED = 1;
const int STATUS_NOT_NEEDED = 15;
const int STATUS_REBOOT = 23;
const int STATUS_ABORTED = 24;

// Getter values come from device inquiry data and image files; a stray
// markup character there must not break the document for its readers.
std::string escaped(const std::string& value)
{
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c; break;
        }
    }
    return out;
}

// One attribute: blank, name, =, the value in double quotes.
void attribute(std::ostream& out, const char* name, const std::string& value)
{
    out << ' ' << name << "=\"" << escaped(value) << '"';
}

std::string pciId(U32 id)
{
    std::ostringstream out;
    out << std::hex << std::nouppercase << std::setw(4) << std::setfill('0') << id;
    return out.str();
}

std::string hexNumber(int value)
{
    std::ostringstream out;
    out << std::hex << std::nouppercase << value;
    return out.str();
}

void controllerStartTag(std::ostream& out, FWKControllerDevice* ctrl, bool inventory)
{
    out << "<Device";
    attribute(out, "vendorID", pciId(ctrl->getVendorPciId()));
    attribute(out, "deviceID", pciId(ctrl->getDevicePciId()));
    attribute(out, "subDeviceID", pciId(ctrl->getSubDevicePciId()));
    attribute(out, "subVendorID", pciId(ctrl->getSubVendorPciId()));
    attribute(out, "bus", hexNumber(ctrl->getSCSIBus()));
    attribute(out, "device", hexNumber(ctrl->getSCSIDevice()));
    attribute(out, "function", hexNumber(ctrl->getSCSIFunction()));
    attribute(out, "display", ctrl->getDeviceName());
    if (inventory)
        out << " impactsTPMmeasurements=\"TRUE\"";
    out << '>';
}

void componentStartTag(std::ostream& out, const std::string& componentId, const std::string& enumId,
                       const std::string& display)
{
    out << "<Device";
    attribute(out, "componentID", componentId);
    attribute(out, "enum", enumId);
    attribute(out, "display", display);
    out << '>';
}

// The Application tag without its closing > or />.
void applicationOpen(std::ostream& out, const std::string& version, const std::string& display)
{
    out << "<Application componentType=\"FRMW\"";
    attribute(out, "version", version);
    attribute(out, "display", display + " Firmware");
}

}  // namespace

XMLWriter::XMLWriter() : m_DebugLog(DebugLog::getInstance())
{
    static const char* const texts[STATUS_COUNT] = {
        "The operation was successful.",
        "The operation failed due to the occurrence of an unspecified error.  Run diagnostics to verify "
        "configuration and try again.",
        "The operation failed due to an invalid image file.",
        "The operation was not successful due to the failure of the firmware flash utility.",
        "The operation failed due to a problem with a required dll.",
        "The operation failed since a required dependency was not met.",
        "The operation failed due to invalid CLI arguments.",
        "The operation failed since the device not present.",
        "The operation failed since a timeout error has occurred while resetting the device.",
        "The operation failed since the image file was not found.",
        "The operation failed since the image file could not be opened.",
        "The operation failed due to the unavailability of sufficient memory to load the image file.  Run "
        "diagnostics to verify configuration and try again.",
        "The operation failed because the MPT BIOS image file was not found.",
        "The operation failed because the MPT BIOS image file could not be opened.",
        "The operation failed because the applied version did not match the expected version.",
        "An update is not needed for this device.",
        "The operation failed because the version of the MPT BIOS image file could not be found.",
        "The operation failed because the version of the firmware image file could not be found.",
        "The operation was not successful because the device buffer write has failed.  Run diagnostics to "
        "verify configuration and try again.",
        "The operation failed because the installed firmware version did not support an update.",
        "The operation was not successful due to a failure to load the SCSIPassThrough library call.",
        "The operation failed because the device is not supported",
        "The operation failed because the downgrade is not supported by the current version.",
        "System reboot required.",
        "Device Aborted.",
        "The operation was aborted because one or more logical drives are in a degraded state.",
        "The operation was aborted because one or more logical drives are in a failed state.",
        "The operation was aborted because one or more logical drives are being reconfigured.",
        "The operation was aborted because retrieving the logical drives status failed.",
        "The operation was aborted because retrieving the Linux version failed.",
        "The operation was aborted because the version of Linux does not suppiort the update.",
        "The operation was aborted because a patrol read could not be stopped.  Please retry the update again.",
        "The operation was aborted because a drive is running a copyback.  Please retry the update again after "
        "the copyback is complete.",
        "The Firmware update was successful, however Patrol Read was not able to restart.",
        "The operation was aborted because Patrol Read was not able to be dissabled for firmware update.",
        "The Firmware update was successful, however patrol read was not reset to it previous setting.",
        "The operation was aborted because one or more logical drives are in a partially degraded state.",
        "The operation was aborted because a logical drive is running background init.  Please retry the "
        "update after the background init is complete.",
        "The operation was aborted because consistency check is running.",
        "The operation was aborted because the SED is locked and cannot be accessed through the controller.",
    };
    for (int i = 0; i < STATUS_COUNT; ++i)
        m_statusMessages[i] = texts[i];
}

XMLWriter::~XMLWriter()
{
    if (m_fstr.is_open())
        m_fstr.close();
}

void XMLWriter::setFileName(const std::string& outputFileName)
{
    m_fstr.open(outputFileName.c_str(), std::ios::out | std::ios::trunc);
    if (!m_fstr.is_open())
        m_DebugLog->Log("XMLWriter::setFileName: cannot open " + outputFileName + ", writing to standard output\n");
}

void XMLWriter::print()
{
    const std::string text = m_ss.str();
    if (m_fstr.is_open())
        m_fstr << text;
    else
        std::cout << text;
    m_ss.str(std::string());
    m_ss.clear();
}

const char* XMLWriter::convertStatus(int updateStatus)
{
    return (updateStatus == STATUS_SUCCESS || updateStatus == STATUS_NOT_NEEDED) ? "true" : "false";
}

const char* XMLWriter::statusMessage(long long status) const
{
    if (status < 0 || status >= STATUS_COUNT)
        return m_statusMessages[STATUS_UNSPECIFIED];
    return m_statusMessages[status];
}

void XMLWriter::addXMLHeader()
{
    m_ss << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    print();
}

void XMLWriter::addInventoryHeader()
{
    m_ss << "<KRXInventory lang=\"en\">";
    print();
}

void XMLWriter::addInventoryFooter()
{
    m_ss << "</KRXInventory>";
    print();
}

void XMLWriter::addUpdateHeader()
{
    m_ss << "<KRXExecution lang=\"en\">";
    print();
}

void XMLWriter::addUpdateFooter(bool reboot)
{
    m_ss << "<RebootRequired>" << (reboot ? '1' : '0') << "</RebootRequired></KRXExecution>";
    print();
}

void XMLWriter::addError(int status)
{
    m_ss << "<QBStatus result = \"false\"><Message id=\"" << status << "\">" << statusMessage(status)
         << "</Message></QBStatus>";
    print();
}

void XMLWriter::addDeviceFooter()
{
    m_ss << "</Device>";
    print();
}

std::string XMLWriter::libraryErrorSuffix(unsigned long storelibError) const
{
    if (storelibError == 0)
        return " ";
    std::ostringstream out;
    out << " RC= " << std::hex << std::nouppercase << storelibError;
    return out.str();
}

// The update Application element: installed version, the loaded image's
// version and the status with its message.
void XMLWriter::writeUpdateApplication(const std::string& installed, const std::string& display,
                                       const std::string& imageVersion, long long status,
                                       const std::string& message)
{
    applicationOpen(m_ss, installed, display);
    m_ss << "><Package";
    attribute(m_ss, "version", imageVersion);
    m_ss << "/><QBStatus result=\"" << convertStatus(static_cast<int>(status)) << "\"><Message id=\"" << status
         << "\">" << message << "</Message></QBStatus></Application>";
}

void XMLWriter::addInventoryDeviceInfo(FWKDevice* currDevice)
{
    if (auto* enclosure = dynamic_cast<FWKEnclosureDevice*>(currDevice)) {
        m_DebugLog->Log("addInventoryDeviceInfo: enclosure " + enclosure->getstrEnumId() + "\n");
        for (int i = 0; i < enclosure->simSlotCount(); ++i) {
            if (enclosure->getUpdateStatus_Sim(i) == FWKEnclosureDevice::SIM_ABSENT)
                continue;
            addEnclosureDeviceHeader(enclosure, i);
            addSIMApplication_Inventory(enclosure, i);
            addDeviceFooter();
        }
        return;
    }
    std::string installed, display;
    if (auto* ctrl = dynamic_cast<FWKControllerDevice*>(currDevice)) {
        controllerStartTag(m_ss, ctrl, true);
        installed = ctrl->getFirmwareLevel();
        display = ctrl->getDeviceName();
    } else if (auto* drive = dynamic_cast<FWKHardDriveDevice*>(currDevice)) {
        componentStartTag(m_ss, drive->getIDriveID(), drive->getstrEnumId(), drive->getProductID());
        installed = drive->getFirmwareVersion();
        display = drive->getProductID();
    } else if (auto* expander = dynamic_cast<SASExpanderFWKDevice*>(currDevice)) {
        componentStartTag(m_ss, expander->getIDriveID(), expander->getstrEnumId(), expander->getProductID());
        installed = expander->getFirmwareVersion();
        display = expander->getProductID();
    } else {
        m_DebugLog->Log("addInventoryDeviceInfo: its Somewthing else ??\n");
        return;
    }
    m_DebugLog->Log("addInventoryDeviceInfo: " + currDevice->getstrEnumId() + "\n");
    applicationOpen(m_ss, installed, display);
    m_ss << "/></Device>";
    print();
}

void XMLWriter::addUpdateDeviceInfo(FWKDevice* currDevice)
{
    if (auto* enclosure = dynamic_cast<FWKEnclosureDevice*>(currDevice)) {
        m_DebugLog->Log("addUpdateDeviceInfo: enclosure " + enclosure->getstrEnumId() + "\n");
        for (int i = 0; i < enclosure->simSlotCount(); ++i) {
            if (enclosure->getUpdateStatus_Sim(i) == FWKEnclosureDevice::SIM_ABSENT)
                continue;
            addEnclosureDeviceHeader(enclosure, i);
            addSIMApplication_Update(enclosure, i);
            addDeviceFooter();
        }
        return;
    }
    const unsigned status = currDevice ? currDevice->getUpdateStatus() : 0;
    std::string installed, display;
    std::string message = statusMessage(status);
    if (auto* ctrl = dynamic_cast<FWKControllerDevice*>(currDevice)) {
        // A controller element goes out as one piece.
        controllerStartTag(m_ss, ctrl, false);
        installed = ctrl->getFirmwareLevel();
        display = ctrl->getDeviceName();
        message += libraryErrorSuffix(ctrl->getStorelibError());
    } else if (auto* drive = dynamic_cast<FWKHardDriveDevice*>(currDevice)) {
        componentStartTag(m_ss, drive->getIDriveID(), drive->getstrEnumId(), drive->getProductID());
        print();
        installed = drive->getFirmwareVersion();
        display = drive->getProductID();
        message += libraryErrorSuffix(drive->getStorelibError());
    } else if (auto* expander = dynamic_cast<SASExpanderFWKDevice*>(currDevice)) {
        componentStartTag(m_ss, expander->getIDriveID(), expander->getstrEnumId(), expander->getProductID());
        print();
        installed = expander->getFirmwareVersion();
        display = expander->getProductID();
    } else {
        m_DebugLog->Log("addUpdateDeviceInfo: not a device kind of the documents\n");
        return;
    }
    m_DebugLog->Log("addUpdateDeviceInfo: " + currDevice->getstrEnumId() + "\n");
    writeUpdateApplication(installed, display, currDevice->getImageVersion(), status, message);
    m_ss << "</Device>";
    print();
}

void XMLWriter::addEnclosureDeviceHeader(FWKEnclosureDevice* enclosureDevice, int index)
{
    const std::string& simName = enclosureDevice->getSIM_Names(index);
    componentStartTag(m_ss, enclosureDevice->getstrIDriveId(), enclosureDevice->getstrEnumId() + " " + simName,
                      enclosureDevice->getDeviceName() + " " + simName);
    print();
}

void XMLWriter::addSIMApplication_Inventory(FWKEnclosureDevice* enclosureDevice, int index)
{
    applicationOpen(m_ss, enclosureDevice->getFw_Sim_Initial(index),
                    enclosureDevice->getDeviceName() + " " + enclosureDevice->getSIM_Names(index));
    m_ss << "/>";
    print();
}

void XMLWriter::addSIMApplication_Update(FWKEnclosureDevice* enclosureDevice, int index)
{
    unsigned status = enclosureDevice->getUpdateStatus_Sim(index);
    std::string message;
    if (enclosureDevice->getRebootRequired() && status == STATUS_SUCCESS)
        message = std::string(statusMessage(STATUS_SUCCESS)) + " " + statusMessage(STATUS_REBOOT);
    else
        message = statusMessage(status);
    message += status == STATUS_ABORTED ? std::string(" ") : libraryErrorSuffix(enclosureDevice->getStorelibError());
    writeUpdateApplication(enclosureDevice->getFw_Sim_Initial(index),
                           enclosureDevice->getDeviceName() + " " + enclosureDevice->getSIM_Names(index),
                           enclosureDevice->getImageVersion(), status, message);
    print();
}

void XMLWriter::addTWLUpdateDeviceInfo(FWKDevice* currDevice)
{
    xmlStr.str(std::string());
    xmlStr.clear();
    auto* ctrl = dynamic_cast<FWKControllerDevice*>(currDevice);
    if (ctrl == nullptr)
        return;
    controllerStartTag(xmlStr, ctrl, false);
    applicationOpen(xmlStr, ctrl->getImageVersion(), ctrl->getDeviceName());
    xmlStr << "></Application></Device>";
}
