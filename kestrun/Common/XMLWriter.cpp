/*
 * Builds the inventory and update documents in memory and writes them to a file or standard
 * output. Device elements gather in m_doc; pieceDone() marks how far it is complete and lets it go
 * out once a chunk is full, while print() sends everything at once. m_frame follows the document
 * from the declaration through the open root element to its end, so that closeAfterFailure() can
 * finish it from whatever point was reached. Headers come first, then devices, then the matching
 * footer. Values taken from devices pass through the escaping helpers on their way in.
 */
#include "kestrun/Common/XMLWriter.h"

#include "kestrun/Common/ComponentDevice.h"
#include "kestrun/Common/DebugLog.h"
#include "kestrun/Common/FWKControllerDevice.h"
#include "kestrun/Common/FWKEnclosureDevice.h"
#include "kestrun/Common/ScsiBytes.h"
#include "kestrun/Common/StatusCodes.h"

#include <cerrno>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace {


// Room for a few hundred device elements; the document goes out whenever
// that much has gathered, so the writes are large and few.
const size_t WRITE_CHUNK = 64 * 1024;

// Length of the well-formed UTF-8 sequence of a character XML allows that
// starts at p, 0 when there is none.
size_t xmlCharacterLength(const unsigned char* p, const unsigned char* end)
{
    const unsigned char c = *p;
    if (c < 0x80)
        return c >= 0x20 || c == '\t' || c == '\n' || c == '\r' ? 1 : 0;
    // C0, C1, F5 to FF and a continuation byte in first place start no valid sequence and give 0.
    size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    // The length is tested before any following byte is read, so a sequence cut off by the end of
    // the text is refused without reading past it.
    if (n == 0 || static_cast<size_t>(end - p) < n)
        return 0;
    for (size_t i = 1; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    // Overlong forms, surrogates, code points past U+10FFFF, U+FFFE and U+FFFF.
    if ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] > 0x9F) || (c == 0xF0 && p[1] < 0x90) ||
        (c == 0xF4 && p[1] > 0x8F) || (c == 0xEF && p[1] == 0xBF && p[2] >= 0xBE))
        return 0;
    return n;
}

// The bytes that go out as they are: printable ASCII but the markup
// characters, and the three control characters XML allows.
struct PlainBytes {
    // Indexed by byte value. Bytes from 0x80 up stay false, which sends every UTF-8 sequence
    // through xmlCharacterLength().
    bool plain[256];
    constexpr PlainBytes() : plain()
    {
        for (int c = 0x20; c < 0x80; ++c)
            plain[c] = c != '&' && c != '<' && c != '>' && c != '"';
        plain[static_cast<unsigned char>('\t')] = plain[static_cast<unsigned char>('\n')] =
            plain[static_cast<unsigned char>('\r')] = true;
    }
};
// Computed at compile time, so it is ready even for code that runs during static initialization.
constexpr PlainBytes PLAIN;

// The end of the run of plain bytes that begins at p.
const char* plainRunEnd(const char* p, const char* const end)
{
    const bool* const plain = PLAIN.plain;
    // The cast matters: where char is signed, a byte such as 0xC3 would otherwise be a negative
    // index.
    while (p != end && plain[static_cast<unsigned char>(*p)])
        ++p;
    return p;
}

// Getter values come from device inquiry data and image files; a stray
// markup character there must not break the document for its readers, nor
// may a byte that is no character XML allows (a control byte, broken UTF-8):
// such a byte becomes "?". Runs of plain bytes go out in one copy.
void appendEscaped(TextBuffer& out, const char* p, const char* const end)
{
    // Each round copies a run of plain bytes, perhaps an empty one, and then deals with the one
    // character that stopped it. For A&B followed by a byte 0x01 the output is A, the entity for
    // &, B and a question mark.
    for (;;) {
        const char* const run = p;
        p = plainRunEnd(p, end);
        out.append(run, static_cast<size_t>(p - run));
        if (p == end)
            return;
        switch (*p) {
        case '&': out.append("&amp;"); break;
        case '<': out.append("&lt;"); break;
        case '>': out.append("&gt;"); break;
        case '"': out.append("&quot;"); break;
        default: {
            const size_t n = xmlCharacterLength(reinterpret_cast<const unsigned char*>(p),
                                                reinterpret_cast<const unsigned char*>(end));
            // A valid multi-byte character is copied whole. p has then already moved past it, so
            // the continue skips the single step at the bottom of the loop.
            if (n > 0) {
                out.append(p, n);
                p += n;
                continue;
            }
            // Only one byte is replaced and the next is judged afresh: a text ending in the cut
            // sequence E2 82 gives two question marks.
            out.append('?');
        }
        }
        ++p;
    }
}

void appendEscaped(TextBuffer& out, const std::string& value)
{
    appendEscaped(out, value.data(), value.data() + value.size());
}

// One attribute: blank, name, =, the value in double quotes.
template <size_t N>
void attribute(TextBuffer& out, const char (&name)[N], const std::string& value)
{
    out.append(' ');
    out.append(name);
    out.append("=\"");
    appendEscaped(out, value);
    out.append('"');
}

void appendHex(TextBuffer& out, unsigned long long value, int minDigits = 1)
{
    // room() reserves the upper bound, putHex writes straight into the buffer, and commit() takes
    // in only what it reports as written.
    out.commit(scsi_bytes::putHex(out.room(scsi_bytes::NUMBER_TEXT_MAX), value, minDigits));
}

void appendDecimal(TextBuffer& out, long long value)
{
    out.commit(scsi_bytes::putDecimal(out.room(scsi_bytes::NUMBER_TEXT_MAX), value));
}

// A number attribute (hexadecimal digits are never markup).
template <size_t N>
void hexAttribute(TextBuffer& out, const char (&name)[N], unsigned long long value, int minDigits)
{
    out.append(' ');
    out.append(name);
    out.append("=\"");
    appendHex(out, value, minDigits);
    out.append('"');
}

void controllerStartTag(TextBuffer& out, FWKControllerDevice* ctrl, bool inventory)
{
    out.append("<Device");
    hexAttribute(out, "vendorID", ctrl->getVendorPciId(), 4);
    hexAttribute(out, "deviceID", ctrl->getDevicePciId(), 4);
    hexAttribute(out, "subDeviceID", ctrl->getSubDevicePciId(), 4);
    hexAttribute(out, "subVendorID", ctrl->getSubVendorPciId(), 4);
    // Bus, device and function show as a stream shows an int in hexadecimal.
    hexAttribute(out, "bus", static_cast<unsigned>(ctrl->getSCSIBus()), 1);
    // Going through unsigned keeps a negative int at 32 bits: -1 shows as eight f digits, not the
    // sixteen that widening it directly would give.
    hexAttribute(out, "device", static_cast<unsigned>(ctrl->getSCSIDevice()), 1);
    hexAttribute(out, "function", static_cast<unsigned>(ctrl->getSCSIFunction()), 1);
    attribute(out, "display", ctrl->getDeviceName());
    if (inventory)
        out.append(" impactsTPMmeasurements=\"TRUE\"");
    out.append('>');
}

// A component's start tag is written in two halves around the value of its
// enumeration id.
void componentOpen(TextBuffer& out, const std::string& componentId)
{
    // Leaves the tag inside the open quote of enum. The caller must append the value, escaped if
    // it needs it, and then call componentClose(), which closes the quote.
    out.append("<Device");
    attribute(out, "componentID", componentId);
    out.append(" enum=\"");
}

void componentClose(TextBuffer& out, const std::string& display)
{
    out.append('"');
    attribute(out, "display", display);
    out.append('>');
}

void componentStartTag(TextBuffer& out, const std::string& componentId, const std::string& enumId,
                       const std::string& display)
{
    componentOpen(out, componentId);
    appendEscaped(out, enumId);
    componentClose(out, display);
}

// A device's own start tag: its enumeration id, made of its numbers and
// fixed words, is no markup and goes in as it is written.
void componentStartTag(TextBuffer& out, const FWKDevice& device, const std::string& display)
{
    componentOpen(out, device.getIDriveID());
    // The id is written directly into the document, with ENUM_ID_MAX as the room reserved for it
    // and the returned length committed.
    out.commit(device.putEnumId(out.room(FWKDevice::ENUM_ID_MAX)));
    componentClose(out, display);
}

// The Application tag without its closing > or />.
void applicationOpen(TextBuffer& out, const std::string& version, const std::string& display)
{
    // The word Firmware is added to the display here, so callers pass the bare device name. The
    // tag stays open: inventory ends it with a slash, update puts child elements inside.
    out.append("<Application componentType=\"FRMW\"");
    attribute(out, "version", version);
    out.append(" display=\"");
    appendEscaped(out, display);
    out.append(" Firmware\"");
}

// The same for a module of an enclosure: the display is name, blank, module.
void moduleApplicationOpen(TextBuffer& out, const std::string& version, const std::string& name,
                           const std::string& module)
{
    // Escapes the two parts one after the other into the document, which saves building a joined
    // string. The result equals applicationOpen() with name, blank and module as its display.
    out.append("<Application componentType=\"FRMW\"");
    attribute(out, "version", version);
    out.append(" display=\"");
    appendEscaped(out, name);
    out.append(' ');
    appendEscaped(out, module);
    out.append(" Firmware\"");
}

}  // namespace

// The buffer starts a quarter larger than a chunk, 81920 bytes against 65536, so that a piece that
// carries it past the threshold usually fits without a new allocation.
XMLWriter::XMLWriter()
    : m_DebugLog(DebugLog::getInstance()), m_frame(Frame::None), m_doc(WRITE_CHUNK + WRITE_CHUNK / 4), m_complete(0),
      m_fd(-1)
{
    // The position of a text is its status code, so the order must follow the constants of
    // StatusCodes.h. A new code needs its text at the same index; a missing one at the end would
    // leave a null pointer. The texts go into the document unescaped and must hold no markup
    // characters.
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
    // Sends what is still in the buffer before the descriptor goes away. It adds no closing tags;
    // the footers or closeAfterFailure() must have done that.
    print();
    if (m_fd >= 0)
        ::close(m_fd);
}

void XMLWriter::setFileName(const std::string& outputFileName)
{
    // Close-on-exec: the package scripts and tools the run starts must not
    // inherit the document.
    const int fd = ::open(outputFileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    // The new file is opened before the old one is closed, so a failure leaves m_fd as it was; -1
    // stands for standard output. Text still in the buffer goes to whichever target is set when
    // print() next runs.
    if (fd < 0) {
        m_DebugLog->Log("XMLWriter::setFileName: cannot open " + outputFileName + ", writing to standard output\n");
        return;
    }
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

void XMLWriter::print()
{
    // Everything gathered goes out, including a piece not yet marked by pieceDone(). Once written,
    // it can no longer be taken back by closeAfterFailure().
    m_complete = m_doc.size();
    if (m_doc.empty())
        return;
    if (m_fd < 0) {
        std::cout.write(m_doc.data(), static_cast<std::streamsize>(m_doc.size()));
        std::cout.flush();
    } else {
        const char* p = m_doc.data();
        size_t left = m_doc.size();
        while (left > 0) {
            const ssize_t n = ::write(m_fd, p, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;  // a full disk loses the rest, as a failed stream did
            // A write may take only part of the text: after 1000 of 5000 bytes the next round
            // offers the remaining 4000.
            p += n;
            left -= static_cast<size_t>(n);
        }
    }
    // Cleared after a failed write too, so the buffer does not keep growing and later text is
    // still attempted. The memory itself is kept for reuse.
    m_doc.clear();
    m_complete = 0;
}

void XMLWriter::pieceDone()
{
    // Moves the mark that closeAfterFailure() cuts back to. Call it only where the text so far may
    // stay in the document; below a full chunk nothing is written yet.
    m_complete = m_doc.size();
    if (m_doc.size() >= WRITE_CHUNK)
        print();
}

void XMLWriter::closeAfterFailure(bool update, bool reboot)
{
    // Drops what was appended since the last mark, such as an element abandoned halfway. Text
    // already written is not affected, because print() leaves the mark at 0 with an empty buffer.
    m_doc.truncate(m_complete);
    if (m_frame == Frame::Closed)
        return;
    // The steps fall through on purpose: addXMLHeader() moves the frame to Declared, which the
    // next test picks up to open a root element. The update flag counts only there; once a root is
    // open, m_frame decides which footer fits.
    if (m_frame == Frame::None)
        addXMLHeader();
    if (m_frame == Frame::Declared) {
        if (update)
            addUpdateHeader();
        else
            addInventoryHeader();
    }
    addError(STATUS_UNSPECIFIED);
    if (m_frame == Frame::UpdateOpen)
        addUpdateFooter(reboot);
    else
        addInventoryFooter();
}

const char* XMLWriter::convertStatus(int updateStatus)
{
    // A device that needed no update counts as a success as well.
    return (updateStatus == STATUS_SUCCESS || updateStatus == STATUS_NOT_NEEDED) ? "true" : "false";
}

const char* XMLWriter::statusMessage(long long status) const
{
    // An unknown code gets the unspecified text. The wide parameter keeps a large unsigned status
    // positive, so 4294967295 is caught by the upper bound and does not turn into -1.
    if (status < 0 || status >= STATUS_COUNT)
        return m_statusMessages[STATUS_UNSPECIFIED];
    return m_statusMessages[status];
}

void XMLWriter::addXMLHeader()
{
    m_doc.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    m_frame = Frame::Declared;
    print();
}

void XMLWriter::addInventoryHeader()
{
    m_doc.append("<KRXInventory lang=\"en\">");
    m_frame = Frame::InventoryOpen;
    print();
}

void XMLWriter::addInventoryFooter()
{
    m_doc.append("</KRXInventory>");
    // From here on closeAfterFailure() adds nothing, so a failure after the footer cannot append a
    // second ending.
    m_frame = Frame::Closed;
    print();
}

void XMLWriter::addUpdateHeader()
{
    m_doc.append("<KRXExecution lang=\"en\">");
    m_frame = Frame::UpdateOpen;
    print();
}

void XMLWriter::addUpdateFooter(bool reboot)
{
    m_doc.append("<RebootRequired>");
    m_doc.append(reboot ? '1' : '0');
    m_doc.append("</RebootRequired></KRXExecution>");
    m_frame = Frame::Closed;
    print();
}

void XMLWriter::addError(int status)
{
    // Adds the element to whatever is open and leaves m_frame alone, so a root element must be
    // open already. The number shown is the status as passed, even when statusMessage() falls back
    // to the unspecified text.
    m_doc.append("<QBStatus result = \"false\"><Message id=\"");
    appendDecimal(m_doc, status);
    m_doc.append("\">");
    m_doc.appendText(statusMessage(status));
    m_doc.append("</Message></QBStatus>");
    print();
}

void XMLWriter::addDeviceFooter()
{
    // Closes the element that addEnclosureDeviceHeader() left open, and marks the device as
    // complete.
    m_doc.append("</Device>");
    pieceDone();
}

void XMLWriter::appendLibraryErrorSuffix(std::string& message, unsigned long storelibError)
{
    // Without a library error the message still gains one blank at its end; otherwise RC= and the
    // error in hexadecimal follow.
    if (storelibError == 0) {
        message += ' ';
        return;
    }
    message += " RC= ";
    scsi_bytes::appendHex(message, storelibError);
}

// The update Application element: installed version, the loaded image's
// version and the status with its message.
void XMLWriter::writeUpdateApplication(const std::string& installed, const std::string& display,
                                       const std::string& imageVersion, long long status,
                                       const std::string& message)
{
    // Writes only the Application element, so the caller must have opened the Device and must
    // close it. The versions and the display are escaped, but message is not: callers build it
    // from the fixed status texts, blanks and hexadecimal digits, and text from a device must not
    // be added to it unescaped.
    applicationOpen(m_doc, installed, display);
    m_doc.append("><Package");
    attribute(m_doc, "version", imageVersion);
    m_doc.append("/><QBStatus result=\"");
    m_doc.appendText(convertStatus(static_cast<int>(status)));
    m_doc.append("\"><Message id=\"");
    appendDecimal(m_doc, status);
    m_doc.append("\">");
    m_doc.append(message);
    m_doc.append("</Message></QBStatus></Application>");
}

// Tries the device as an enclosure, then a controller, then a component. A null device fails each
// test and ends at the log line without output. An enclosure has no element of its own: each
// module that is present becomes a separate Device.
void XMLWriter::addInventoryDeviceInfo(FWKDevice* currDevice)
{
    if (auto* enclosure = currDevice ? currDevice->enclosure() : nullptr) {
        // Asking active() first saves building the string when no log is kept, which counts in an
        // inventory of many devices.
        if (m_DebugLog->active())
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
    // These point at strings the device owns, which avoids copies; the device must not change
    // until the tag below is written.
    const std::string* installed = nullptr;
    const std::string* display = nullptr;
    if (auto* ctrl = currDevice ? currDevice->controller() : nullptr) {
        controllerStartTag(m_doc, ctrl, true);
        installed = &ctrl->getFirmwareLevel();
        display = &ctrl->getDeviceName();
    } else if (const ComponentDevice* component = currDevice ? currDevice->component() : nullptr) {
        componentStartTag(m_doc, *currDevice, component->getProductID());
        installed = &component->getFirmwareVersion();
        display = &component->getProductID();
    } else {
        m_DebugLog->Log("addInventoryDeviceInfo: its Somewthing else ??\n");
        return;
    }
    if (m_DebugLog->active())
        m_DebugLog->Log("addInventoryDeviceInfo: " + currDevice->getstrEnumId() + "\n");
    // Shared by controllers and components, whose start tag is open at this point. currDevice
    // cannot be null here, since that case has returned above.
    applicationOpen(m_doc, *installed, *display);
    m_doc.append("/></Device>");
    pieceDone();
}

// Works through the device kinds in the same order as the inventory, but ends with print(), so
// each device's result is written as soon as it is known and does not wait for a full chunk.
void XMLWriter::addUpdateDeviceInfo(FWKDevice* currDevice)
{
    if (auto* enclosure = currDevice ? currDevice->enclosure() : nullptr) {
        m_DebugLog->Log("addUpdateDeviceInfo: enclosure " + enclosure->getstrEnumId() + "\n");
        for (int i = 0; i < enclosure->simSlotCount(); ++i) {
            if (enclosure->getUpdateStatus_Sim(i) == FWKEnclosureDevice::SIM_ABSENT)
                continue;
            addEnclosureDeviceHeader(enclosure, i);
            addSIMApplication_Update(enclosure, i);
            addDeviceFooter();
        }
        print();
        return;
    }
    // The 0 for a null device only keeps this line valid; such a device leaves through the last
    // branch before the status is written.
    const unsigned status = currDevice ? currDevice->getUpdateStatus() : 0;
    std::string installed, display;
    std::string message = statusMessage(status);
    if (auto* ctrl = currDevice ? currDevice->controller() : nullptr) {
        controllerStartTag(m_doc, ctrl, false);
        installed = ctrl->getFirmwareLevel();
        display = ctrl->getDeviceName();
        // Must come after the message is looked up, because the suffix is added to that string.
        appendLibraryErrorSuffix(message, ctrl->getStorelibError());
    } else if (const ComponentDevice* component = currDevice ? currDevice->component() : nullptr) {
        componentStartTag(m_doc, *currDevice, component->getProductID());
        pieceDone();
        installed = component->getFirmwareVersion();
        display = component->getProductID();
        // Drives name the library's error; the expander's message stands alone.
        if (component->showsLibraryError())
            appendLibraryErrorSuffix(message, currDevice->getStorelibError());
    } else {
        m_DebugLog->Log("addUpdateDeviceInfo: not a device kind of the documents\n");
        return;
    }
    m_DebugLog->Log("addUpdateDeviceInfo: " + currDevice->getstrEnumId() + "\n");
    writeUpdateApplication(installed, display, currDevice->getImageVersion(), status, message);
    m_doc.append("</Device>");
    print();
}

void XMLWriter::addEnclosureDeviceHeader(FWKEnclosureDevice* enclosureDevice, int index)
{
    // The module name is added to both the enumeration id and the display, which tells the modules
    // of one enclosure apart. Passing strings selects the overload that escapes the id, needed
    // here because the name is part of it.
    const std::string& simName = enclosureDevice->getSIM_Names(index);
    componentStartTag(m_doc, enclosureDevice->getstrIDriveId(), enclosureDevice->getstrEnumId() + " " + simName,
                      enclosureDevice->getDeviceName() + " " + simName);
    pieceDone();
}

void XMLWriter::addSIMApplication_Inventory(FWKEnclosureDevice* enclosureDevice, int index)
{
    // The version is the one held for this module, not one for the enclosure as a whole.
    moduleApplicationOpen(m_doc, enclosureDevice->getFw_Sim_Initial(index), enclosureDevice->getDeviceName(),
                          enclosureDevice->getSIM_Names(index));
    m_doc.append("/>");
    pieceDone();
}

void XMLWriter::addSIMApplication_Update(FWKEnclosureDevice* enclosureDevice, int index)
{
    unsigned status = enclosureDevice->getUpdateStatus_Sim(index);
    std::string message;
    // After a success that needs a restart the message is both texts joined by a blank. The id
    // written later is still that of the success.
    if (enclosureDevice->getRebootRequired() && status == STATUS_SUCCESS)
        message = std::string(statusMessage(STATUS_SUCCESS)) + " " + statusMessage(STATUS_REBOOT);
    else
        message = statusMessage(status);
    // An aborted module gets just the closing blank, the same ending as a library error of 0,
    // whatever error the enclosure holds.
    if (status == STATUS_ABORTED)
        message += ' ';
    else
        appendLibraryErrorSuffix(message, enclosureDevice->getStorelibError());
    // The error, the image version and the reboot flag belong to the whole enclosure; the
    // installed version, the name and the status are the module's own.
    writeUpdateApplication(enclosureDevice->getFw_Sim_Initial(index),
                           enclosureDevice->getDeviceName() + " " + enclosureDevice->getSIM_Names(index),
                           enclosureDevice->getImageVersion(), status, message);
    pieceDone();
}

void XMLWriter::addTWLUpdateDeviceInfo(FWKDevice* currDevice)
{
    // The result is left in xmlStr and not in the document. It is emptied first, contents and
    // stream state both, so after a null device or one that is no controller the caller finds an
    // empty string and not the previous fragment.
    xmlStr.str(std::string());
    xmlStr.clear();
    auto* ctrl = currDevice ? currDevice->controller() : nullptr;
    if (ctrl == nullptr)
        return;
    TextBuffer fragment;
    controllerStartTag(fragment, ctrl, false);
    // Here the version attribute carries the version of the image, where the update document shows
    // the installed one.
    applicationOpen(fragment, ctrl->getImageVersion(), ctrl->getDeviceName());
    fragment.append("></Application></Device>");
    xmlStr.write(fragment.data(), static_cast<std::streamsize>(fragment.size()));
}
