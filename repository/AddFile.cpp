// Queueing entries into the copy session: path checks, duplicates, the
// per-mode fields and the numbering.
#include "repository/secureTelmo.h"

#include "repository/CopyQueue.h"
#include "repository/Md5Wrapper.h"
#include "repository/TelmoLog.h"

#include <cstdlib>
#include <sys/stat.h>

const char* const updFileName = "update.xml";
const char* const updInvFileName = "input.xml";
const char* const curInvFileName = "output.xml";
const char* const dynDriveName = "SECUPD";
// A relative name: the component id is read from it and AddNFile queues it as a source, so both
// look in the current working directory.
const char* const pkgFileName = "package.xml";

std::vector<cfgEntry> TwlRequest;

namespace {

md5wrapper& queueDigests()
{
    // Built on first use and then shared by every file that is hashed for the queue.
    static md5wrapper digests;
    return digests;
}

bool needsBothPaths(exmlMode mode)
{
    // The remaining modes use one path or none, which is why a dirmake can be queued with an empty
    // source.
    return mode == filecopy || mode == dircopy || mode == filemove || mode == dirmove || mode == fileappend;
}

// A file of 2 GiB or more does not fit the 32-bit size field: it counts as
// a status that cannot be read.
bool readSourceStatus(const std::string& source, cfgEntry& entry)
{
    // The largest size accepted is 2147483647 bytes. The entry is filled only after this test, so
    // a failure leaves it as it was.
    struct stat64 st;
    if (::stat64(source.c_str(), &st) != 0 || st.st_size < 0 || st.st_size > 0x7FFFFFFF)
        return false;
    entry.fileMode = st.st_mode;
    entry.size = static_cast<uint32_t>(st.st_size);
    // Size and digest describe the file as it is at queueing time, so it should not change after
    // it has been added.
    entry.hash = queueDigests().getHashFromFile(source);
    return true;
}

} // namespace

uint16_t GetPartNum(std::string path)
{
    if (path.empty())
        return 0;
    // The leading digits up to the first slash are the number: "3/boot/x" gives 3. A first
    // component without leading digits gives 0, and a path without a slash is taken whole.
    const std::string head = path.substr(0, path.find('/'));
    return static_cast<uint16_t>(std::atoi(head.c_str()));
}

bool string_in_list(std::string name, std::vector<std::string> list)
{
    for (const std::string& item : list)
        if (item == name)
            return true;
    return false;
}

std::string withoutFirstComponent(const std::string& path)
{
    const size_t slash = path.find('/');
    // "a/b/c" becomes "b/c", while a path without a slash comes back unchanged and "a/" gives an
    // empty string.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string lastComponent(const std::string& path)
{
    // Accepts both separators, so "dir\sub/file.bin" gives "file.bin". A path that ends in a
    // separator gives an empty string.
    const size_t sep = path.find_last_of("/\\");
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

bool secureTelmo::queueEntry(cfgEntry entry, bool advanceFirst)
{
    // The flag decides which value the entry gets; the counter moves by one either way. From 4,
    // advancing first numbers the entry 5, otherwise it is numbered 4, and the counter ends at 5
    // in both cases.
    if (advanceFirst)
        ++m_entryOrder;
    entry.order = static_cast<uint32_t>(m_entryOrder);
    if (!advanceFirst)
        ++m_entryOrder;
    // Set here for both AddFile overloads and for deletions, so that each entry starts with no
    // transfer progress whatever the caller filled in.
    entry.hashAlgorithm = HASH_MD5;
    entry.reserved1 = entry.reserved2 = 0;
    entry.bytesTransferred = 0;
    entry.transferStatus = 0;
    m_copyEntries.push_back(entry);
    return true;
}

bool secureTelmo::admitEntry(const std::string& source, const std::string& destination, bool needsPaths,
                             bool& alreadyQueued)
{
    // Paths are checked before the session state, so a missing path is the error stored when both
    // are wrong.
    if (needsPaths) {
        if (source.empty()) {
            storeErr(VRIM_NOSRCFILE);
            return false;
        }
        if (destination.empty()) {
            storeErr(VRIM_NODESTFILE);
            return false;
        }
    }
    // Entries are accepted only once the copy state has left 0.
    if (m_copyState == 0) {
        storeErr(VRIM_ADDORDERERROR);
        return false;
    }
    // Written only when the entry is admitted; after a false return the caller must not rely on
    // it. The comparison covers source and destination but not the mode.
    alreadyQueued = false;
    for (const cfgEntry& queued : m_copyEntries)
        if (queued.source == source && queued.destination == destination)
            alreadyQueued = true;
    return true;
}

bool secureTelmo::AddFile(std::string source, std::string destination, exmlMode mode)
{
    return guarded(TELMO_SITE, false, [&] {
        bool alreadyQueued = false;
        if (!admitEntry(source, destination, needsBothPaths(mode), alreadyQueued))
            return false;
        // A repeated pair is a success without a second entry, and the file is not read or hashed
        // again.
        if (alreadyQueued)
            return true;

        cfgEntry entry;
        entry.mode = mode;
        // Decides which paths are kept and which one names the partition. Its index comes from the
        // part before the first slash: the destination for copies of files, appends, deletions and
        // new directories, the source for moves, directory copies and directory removal.
        switch (mode) {
        case filecopy:
        case fileappend:
        case ssib:
            // These modes read a local file, so it must exist now; the others do not look at the
            // disk here.
            if (!readSourceStatus(source, entry)) {
                storeErr(VRIM_SRCFILEMISSING);
                return false;
            }
            entry.source = source;
            if (mode != ssib) {
                entry.destination = destination;
                entry.partIndex = getPartIndex(destination.substr(0, destination.find('/')));
            }
            break;
        case dircopy:
        case filemove:
        case dirmove:
            entry.source = source;
            entry.destination = destination;
            entry.partIndex = getPartIndex(source.substr(0, source.find('/')));
            break;
        case filedelete:
        case dirmake:
            entry.destination = destination;
            entry.partIndex = getPartIndex(destination.substr(0, destination.find('/')));
            break;
        case dirdelete:
            entry.source = source;
            entry.partIndex = getPartIndex(source.substr(0, source.find('/')));
            break;
        default:
            // Change-log modes have no paths here; queued bare.
            break;
        }
        return queueEntry(entry, false);
    });
}

// The unnamed bool only selects this overload; its value is not used. It queues a plain file copy,
// takes the partition as a number from the destination instead of looking it up by name, and
// advances the counter before numbering.
bool secureTelmo::AddFile(std::string source, std::string destination, bool)
{
    return guarded(TELMO_SITE, false, [&] {
        bool alreadyQueued = false;
        if (!admitEntry(source, destination, true, alreadyQueued))
            return false;
        if (alreadyQueued)
            return true;
        cfgEntry entry;
        if (!readSourceStatus(source, entry)) {
            storeErr(VRIM_SRCFILEMISSING);
            return false;
        }
        entry.mode = filecopy;
        entry.source = source;
        entry.destination = destination;
        entry.partIndex = GetPartNum(destination);
        return queueEntry(entry, true);
    });
}

bool secureTelmo::DeleteTelmoFile(std::string repositoryPath)
{
    return guarded(TELMO_SITE, false, [&] {
        cfgEntry entry;
        // Goes straight to queueEntry without admitEntry, so the same path given twice makes two
        // entries.
        entry.mode = filedelete;
        entry.destination = repositoryPath;
        entry.partIndex = getPartIndex(repositoryPath.substr(0, repositoryPath.find('/')));
        return queueEntry(entry, true);
    });
}
