// Names and helpers shared by the copy queue, the drop-box transfer and the
// change-log operations.
#ifndef REPOSITORY_COPY_QUEUE_H
#define REPOSITORY_COPY_QUEUE_H

#include "repository/TelmoConstants.h"
#include "repository/cfgEntry.h"

class md5wrapper;
class secureTelmo;

namespace platform {
class Files;
}

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

// Files of the drop box and of the working directory.
extern const char* const updFileName;    // the manifest, "update.xml"
extern const char* const updInvFileName; // a change-log record, "input.xml"
extern const char* const curInvFileName; // the controller's answer, "output.xml"
extern const char* const dynDriveName;   // the drop box's name, "SECUPD"
extern const char* const pkgFileName;    // the package description

// Kept free of payload in every drop box, for the manifest and the file
// system's own structures.
constexpr uint32_t eps = 0x100000;
constexpr uint32_t maxDropBoxSize = 0x1D00000;

// The one request of the change-log operation running.
extern std::vector<cfgEntry> TwlRequest;

// The number before a path's first "/", read as atoi reads it.
uint16_t GetPartNum(std::string path);
bool string_in_list(std::string name, std::vector<std::string> list);

// The text after the first "/" (all of it when there is none).
std::string withoutFirstComponent(const std::string& path);
// The text after the last "/" or backslash (all of it when there is none).
std::string lastComponent(const std::string& path);

// The drop box size a copy queue asks for.
uint32_t copyTransferSize(const std::vector<cfgEntry>& entries);

// Manifest writers; the caller digests the text and writes it unchanged.
void AddCfgHdr(std::ostringstream* out);
bool AddCfgEntry(std::ostringstream* out, cfgEntry entry, bool sourceInDropBox);
void AddCfgFtr(std::ostringstream* out);
bool CreateTWLConfigFile(std::ostringstream* out, std::vector<cfgEntry> entries);

// `& < > "` as entities; other bytes unchanged.
std::string xmlEscape(const std::string& text);

// Writes text to a path of the host's files without following a link at
// the path; true when opening, writing and closing all succeeded.
bool writeWholeFile(platform::Files& files, const std::string& path, const std::string& text);
// A file written into the drop box piece by piece, opened as writeWholeFile
// opens it; what a failed write leaves is of no use, so later pieces are
// not written.
class DropBoxFileWriter {
public:
    DropBoxFileWriter(platform::Files& files, const std::string& path);
    ~DropBoxFileWriter();
    DropBoxFileWriter(const DropBoxFileWriter&) = delete;
    DropBoxFileWriter& operator=(const DropBoxFileWriter&) = delete;
    // False once opening or any write failed.
    bool append(const char* data, size_t size);
    // True when opening, every write and the close succeeded.
    bool close();

private:
    int m_fd;
    bool m_good;
};
// The digest of a file of the host (one in the drop box), "-1" when it
// cannot be opened.
std::string hostFileDigest(md5wrapper& digests, platform::Files& files, const std::string& path);

// Change-log record pieces: what the package description says (the
// system identifier comes from the package's getSystemId program,
// secureTelmo::getSysID).
std::string getPkgInfo(std::string systemId, std::string& packageName, std::string& componentType,
                       std::string& vendorVersion);
// The controller's dependency answer: true when it holds the success
// marker; otherwise passedOn is what follows its XML declaration.
bool dependencyCheckPassed(const std::string& answer, std::string& passedOn);

// The one-line record text of input.xml; the client gives the system
// identifier when the fragment is empty.
std::string buildTwlRecord(secureTelmo& client, const std::string& componentID, const std::string& fragment);

#endif
