// Writes kestrun's result documents (KRXInventory, KRXExecution) piece by
// piece to the -o file or standard output, and builds the change-log
// fragment of an updated controller. Reads devices only through getters.
#ifndef KESTRUN_XML_WRITER_H
#define KESTRUN_XML_WRITER_H

#include "kestrun/Common/StatusCodes.h"
#include "kestrun/Common/TextBuffer.h"

#include <cstddef>
#include <sstream>
#include <string>

class DebugLog;
class FWKDevice;
class FWKEnclosureDevice;

class XMLWriter {
public:
    static const int STATUS_COUNT = STATUS_CODE_COUNT;

    XMLWriter();
    virtual ~XMLWriter();
    XMLWriter(const XMLWriter&) = delete;
    XMLWriter& operator=(const XMLWriter&) = delete;

    // Output goes to this file when it opens; otherwise to standard output.
    void setFileName(const std::string& outputFileName);

    void addXMLHeader();
    void addInventoryHeader();
    void addInventoryFooter();
    void addInventoryDeviceInfo(FWKDevice* currDevice);
    void addUpdateHeader();
    void addUpdateFooter(bool reboot);
    void addUpdateDeviceInfo(FWKDevice* currDevice);
    // Leaves the change-log fragment of the device in xmlStr (empty for any
    // device that is not a controller); writes nothing.
    void addTWLUpdateDeviceInfo(FWKDevice* currDevice);
    void addError(int status);

    void addEnclosureDeviceHeader(FWKEnclosureDevice* enclosureDevice, int index);
    void addSIMApplication_Inventory(FWKEnclosureDevice* enclosureDevice, int index);
    void addSIMApplication_Update(FWKEnclosureDevice* enclosureDevice, int index);
    void addDeviceFooter();

    // Writes out what has gathered. Every piece of an update run and every
    // frame piece goes out at once; inventory device elements gather up to a
    // chunk and go out together.
    void print();
    // After a run ended by an exception: forgets the text of an unfinished
    // element, then, unless the document is already closed, writes an
    // unspecified-error element and the closing element (of an update run
    // with the reboot flag given, else of an inventory), beginning the
    // document first where that was not done yet.
    void closeAfterFailure(bool update, bool reboot);
    const char* convertStatus(int updateStatus);

    // The message text of a status; a code outside the table reads as the
    // unspecified error (code 1).
    const char* statusMessage(long long status) const;

    std::ostringstream xmlStr;

private:
    void writeUpdateApplication(const std::string& installed, const std::string& display,
                                const std::string& imageVersion, long long status, const std::string& message);
    static void appendLibraryErrorSuffix(std::string& message, unsigned long storelibError);
    // Ends a piece that may wait for the next chunk write.
    void pieceDone();

    const char* m_statusMessages[STATUS_COUNT];
    DebugLog* m_DebugLog;
    enum class Frame { None, Declared, InventoryOpen, UpdateOpen, Closed };
    Frame m_frame;
    TextBuffer m_doc;  // document text not yet written
    size_t m_complete;  // m_doc up to here is whole pieces
    int m_fd;  // the -o file; -1 for standard output
};

#endif
