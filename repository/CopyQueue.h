// Names and helpers shared by the copy queue, the drop-box transfer and the
// change-log operations.
#ifndef REPOSITORY_COPY_QUEUE_H
#define REPOSITORY_COPY_QUEUE_H

#include "repository/TelmoConstants.h"
#include "repository/cfgEntry.h"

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

// Places one entry's file or directory in the drop box mounted at
// mountDir: the exit status of the last command, negative when it could
// not be started.
int doCopy(std::string mountDir, std::string repositoryPath, std::string hostSource, exmlMode mode);

// Writes text to path without following a link at the path; true when
// opening, writing and closing all succeeded.
bool writeWholeFile(const std::string& path, const std::string& text);
bool writeChunkFile(const std::string& path, const char* data, size_t size);

// Change-log record pieces: the system identifier from the package's
// getSystemId program, and what the package description says.
std::string getSysID();
std::string getPkgInfo(std::string systemId, std::string& packageName, std::string& componentType,
                       std::string& vendorVersion);
// The controller's dependency answer: true when it holds the success
// marker; otherwise passedOn is what follows its XML declaration.
bool dependencyCheckPassed(const std::string& answer, std::string& passedOn);

// The one-line record text of input.xml.
std::string buildTwlRecord(const std::string& componentID, const std::string& fragment);

#endif
