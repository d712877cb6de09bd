// Carries the copy queue into the repository through the drop box: passes
// of payload plus manifest, each handed to the controller by its digest,
// files larger than the drop box cut into chunks the controller appends;
// then the drop box is deleted and the copies verified.
#include "repository/secureTelmo.h"

#include "repository/Catalogue.h"
#include "repository/CopyQueue.h"
#include "repository/Md5Wrapper.h"
#include "kestrun/Platform/Platform.h"
#include "repository/TelmoLog.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

md5wrapper& transferDigests()
{
    static md5wrapper digests;
    return digests;
}

void runSync(platform::Platform& host) { host.processes().run({"sync"}, platform::ProcessOptions()); }

// Sum of the file copies, at least 64 KiB, in whole 32 KiB units, plus the
// margin, at most the largest drop box. In 64 bits: a queue of many large
// files must not wrap.
uint32_t transferSize(const std::vector<cfgEntry>& entries)
{
    int64_t sum = 0;
    for (const cfgEntry& e : entries)
        if (e.mode == filecopy)
            sum += e.size;
    if (sum <= 65535)
        sum = 65536;
    sum = (sum + DYNCHUNK_SZ - 1) / DYNCHUNK_SZ * DYNCHUNK_SZ;
    sum += eps;
    if (sum > maxDropBoxSize)
        sum = maxDropBoxSize;
    return static_cast<uint32_t>(sum);
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

// A chunk goes from the source into the drop box a piece at a time, so the
// transfer holds one piece of file data, not a whole chunk.
constexpr size_t c_PieceSize = 1 << 20;

// The bytes of a queued file from an offset on, at most a limit. A regular
// file's size when it is opened bounds them, so no read goes past its end.
class ChunkSource {
public:
    ChunkSource(const std::string& path, int64_t offset, size_t limit);
    // Up to `size` of the next bytes; 0 once the chunk's bytes are read or
    // a read failed.
    size_t read(char* piece, size_t size);

private:
    std::unique_ptr<FILE, FileCloser> m_in;
    size_t m_left = 0;
};

ChunkSource::ChunkSource(const std::string& path, int64_t offset, size_t limit)
    : m_in(fopen64(path.c_str(), "rb"))
{
    struct stat64 st;
    // Unbuffered: each piece is read straight into the caller's memory.
    if (!m_in || std::setvbuf(m_in.get(), nullptr, _IONBF, 0) != 0 || ::fstat64(fileno(m_in.get()), &st) != 0 ||
        fseeko64(m_in.get(), offset, SEEK_SET) != 0)
        return;
    if (!S_ISREG(st.st_mode))
        m_left = limit;
    else if (st.st_size > offset)
        m_left = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(limit), st.st_size - offset));
}

size_t ChunkSource::read(char* piece, size_t size)
{
    const size_t asked = std::min(size, m_left);
    if (asked == 0)
        return 0;
    const size_t n = std::fread(piece, 1, asked, m_in.get());
    // A short read is the end of what the file holds now.
    m_left = n < asked ? 0 : m_left - n;
    return n;
}

// At most `limit` bytes of the entry's file from where its transfer stands,
// copied into the chunk file; the count read, 0 when nothing could be read
// (then no chunk file is made). `written`: the chunk file holds every byte
// read.
size_t copyChunk(platform::Files& files, const cfgEntry& e, size_t limit, const std::string& chunkPath,
                 bool& written)
{
    ChunkSource source(e.source, e.bytesTransferred, limit);
    const size_t pieceSize = std::min(c_PieceSize, limit);
    std::unique_ptr<char[]> piece(new char[pieceSize]);
    size_t n = source.read(piece.get(), pieceSize);
    if (n == 0)
        return 0;
    DropBoxFileWriter out(files, chunkPath);
    size_t count = 0;
    for (; n > 0; n = source.read(piece.get(), pieceSize)) {
        count += n;
        if (!out.append(piece.get(), n))
            break;
    }
    written = out.close();
    return count;
}

// What "rm -f <dir>FileChunk*" removed, done here and before the pass.
void removeChunkFiles(platform::Files& files, const std::string& mountDir)
{
    std::vector<std::string> names;
    std::vector<std::string> chunks;
    if (files.list(mountDir, names)) {
        for (const std::string& name : names)
            if (name.compare(0, 9, "FileChunk") == 0)
                chunks.push_back(name);
    }
    for (const std::string& name : chunks)
        files.unlink(mountDir + name);
}

// One drop-box pass's walk over the queue: what a pass still has room
// for, and how a step of the walk ends.
struct PassSpace {
    uint32_t granted;
    int64_t freeSpace;
    int64_t chunkLimit() const { return static_cast<int64_t>(granted) - eps; } // the box less the margin
};

enum class PassStep { Next, EndPass, Failed };

// The log lines that name the entry the walk has reached.
void logEntryNames(const cfgEntry& e)
{
    TELMO_LOG("SrcName: ");
    TELMO_LOG(e.source);
    TELMO_LOG("DstName: ");
    TELMO_LOG(e.destination);
}

// The next chunk of a file too large for the drop box, written, digested
// as it lies in the box and listed; the pass ends after it. `at` moves on
// once the file's last chunk went.
PassStep cutChunk(secureTelmo& client, cfgEntry& e, unsigned& at, const std::string& mountDir,
                  std::ostringstream* manifest, const PassSpace& space)
{
    // A chunk fits beside what the margin absorbs; after more than that
    // the file starts the next pass.
    if (space.granted - space.freeSpace > static_cast<int64_t>(eps))
        return PassStep::EndPass;
    TELMO_LOG("Split File: Creating Chunk");
    const unsigned n = e.chunkNumber();
    const std::string name = "FileChunk" + std::to_string(n);
    if (space.chunkLimit() <= 0)
        return PassStep::Failed;
    platform::Platform& host = client.platform();
    const std::string chunkPath = mountDir + name;
    bool written = false;
    const size_t count = copyChunk(host.files(), e, static_cast<size_t>(space.chunkLimit()), chunkPath, written);
    if (count == 0) {
        TELMO_LOG("Could not read file");
        return PassStep::Failed;
    }
    runSync(host);
    if (!written) {
        TELMO_LOG("Could not write chunk file");
        return PassStep::Failed;
    }
    cfgEntry chunk;
    chunk.order = at;
    chunk.mode = n == 0 ? filecopy : fileappend;
    chunk.hashAlgorithm = HASH_MD5;
    chunk.hash = hostFileDigest(transferDigests(), host.files(), chunkPath);
    chunk.source = name;
    chunk.destination = e.destination;
    chunk.size = static_cast<uint32_t>(count);
    if (!AddCfgEntry(manifest, chunk, true)) {
        TELMO_LOG("AddCfgEntry failed");
        return PassStep::Failed;
    }
    // Counted only once the chunk is written and listed.
    e.bytesTransferred += static_cast<int32_t>(count);
    if (static_cast<uint32_t>(e.bytesTransferred) < e.size) {
        e.transferStatus = static_cast<uint16_t>(XFER_PARTIAL | (n + 1) << XFER_CHUNK_SHIFT);
    } else {
        e.transferStatus = XFER_DONE;
        TELMO_LOG("Last Split File Chunk");
        ++at;
    }
    TELMO_LOG("Split File: Chunk " + name);
    return PassStep::EndPass;
}

// An entry the pass carries whole: its file or directory placed in the box
// where the mode asks for it, and its manifest element.
PassStep carryWhole(secureTelmo& client, cfgEntry& e, const std::string& mountDir, std::ostringstream* manifest)
{
    bool listed = true;
    bool copied = false;
    switch (e.mode) {
    case filecopy: TELMO_LOG("filecopy"); copied = true; break;
    case filemove: TELMO_LOG("filemove"); break;
    case dirmove: TELMO_LOG("dirmove"); break;
    case filedelete: TELMO_LOG("filedelete"); break;
    case dirdelete: TELMO_LOG("dirdelete"); break;
    case dirmake: TELMO_LOG("dirmake"); copied = true; break;
    case ssib: TELMO_LOG("ssib"); copied = true; break;
    case fileappend: TELMO_LOG("fileappend ignored"); listed = false; break;
    default: TELMO_LOG("Unhandled mode"); listed = false; break;
    }
    if (copied) {
        if (client.doCopy(mountDir, e.destination, e.source, e.mode) < 0) {
            TELMO_LOG("doCopy failed");
            return PassStep::Failed;
        }
        TELMO_LOG("doCopy succeeded");
    }
    if (listed) {
        if (!AddCfgEntry(manifest, e, false)) {
            TELMO_LOG("AddCfgEntry failed");
            return PassStep::Failed;
        }
        if (e.mode != ssib)
            e.transferStatus = XFER_DONE;
    }
    return PassStep::Next;
}

} // namespace

uint32_t copyTransferSize(const std::vector<cfgEntry>& entries) { return transferSize(entries); }

bool secureTelmo::populateDynPart(std::string mountDir, std::ostringstream* manifest, unsigned& position,
                                  uint32_t granted)
{
    try {
        PassSpace space{granted, granted};
        unsigned at = position;
        PassStep step = PassStep::Next;
        while (step == PassStep::Next && at < m_copyEntries.size()) {
            cfgEntry& e = m_copyEntries[at];
            logEntryNames(e);
            if (e.mode == filecopy) {
                if (e.xferState() == XFER_PARTIAL || static_cast<int64_t>(e.size) > space.chunkLimit()) {
                    step = cutChunk(*this, e, at, mountDir, manifest, space);
                    continue;
                }
                if (static_cast<int64_t>(e.size) > space.freeSpace - eps) {
                    TELMO_LOG("FileSize > AvailableSpace");
                    break;
                }
            }
            step = carryWhole(*this, e, mountDir, manifest);
            if (step == PassStep::Next) {
                space.freeSpace -= e.size;
                ++at;
            }
        }
        if (step == PassStep::Failed) {
            TELMO_LOG("populateDynPart failed");
            return false;
        }
        position = at;
        return true;
    } catch (...) {
        TELMO_LOG("populateDynPart failed");
        return false;
    }
}

namespace {

// One transfer: the drop box it created and what a failed step undoes.
class Transfer {
public:
    explicit Transfer(secureTelmo& client) : m_client(client) {}

    bool openDropBox();
    bool runPass(unsigned& position);
    bool deleteAndVerify();
    // The clean-up of a failed step: which of detach and delete run.
    bool fail(uint8_t code, bool detach, bool remove);

private:
    static const uint16_t staticMask = 0;

    bool attachDropBox(std::string& mountDir);
    void removeEarlierPayload(const std::string& mountDir, unsigned position);
    bool fillPass(const std::string& mountDir, std::ostringstream& manifest, unsigned& position);
    bool writeManifest(const std::string& mountDir, std::ostringstream& manifest, std::string& digest);
    bool detachAndHandOver(const std::string& digest);
    const std::vector<cfgEntry>& entries() const { return m_client.copyEntries(); }

    secureTelmo& m_client;
    bool m_created = false;
    uint16_t m_dynamicMask = 0;
    uint32_t m_granted = 0;
};

bool Transfer::fail(uint8_t code, bool detach, bool remove)
{
    m_client.storeErr(code);
    TELMO_LOG("copyPayload failed");
    if (detach && m_created)
        TELMO_LOG(m_client.DetachPartition(staticMask, m_dynamicMask, 0) ? "DetachPartition succeeded"
                                                                        : "DetachPartition Failed");
    // Only a drop box this transfer created is deleted.
    if (remove && m_created)
        TELMO_LOG(m_client.DeleteDropBox() ? "DeleteDropBox succeeded" : "DeleteDropBox Failed");
    return false;
}

bool Transfer::openDropBox()
{
    if (!m_client.CreateDropBox(dynDriveName, transferSize(entries()), m_granted)) {
        TELMO_LOG("CreateDrobBox failed");
        return fail(VRIM_NODYNPRESENT, true, true);
    }
    m_created = true;
    TELMO_LOG("CreateDropBox succeeded");
    m_dynamicMask = telmoPartInfo[0].attachMask;
    return true;
}

bool Transfer::attachDropBox(std::string& mountDir)
{
    if (!m_client.AttachPartition(staticMask, m_dynamicMask, 0)) {
        TELMO_LOG("AttachPartition failed");
        return fail(VRIM_NODYNPRESENT, true, true);
    }
    TELMO_LOG("AttachPartition succeeded");
    char mountPoint[1024] = {};
    m_client.getDynPartDrive(dynDriveName, mountPoint);
    mountDir = mountPoint;
    TELMO_LOG("Dynamic Partition Mount Point: ");
    TELMO_LOG(mountDir);
    return true;
}

// The payload of earlier passes goes before this pass fills the drop box,
// so no chunk of this pass can be swept away.
void Transfer::removeEarlierPayload(const std::string& mountDir, unsigned position)
{
    platform::Files& files = m_client.platform().files();
    for (unsigned i = 0; i < position; ++i)
        if (entries()[i].mode == filecopy || entries()[i].mode == fileappend)
            files.unlink(mountDir + withoutFirstComponent(entries()[i].destination));
    removeChunkFiles(files, mountDir);
}

bool Transfer::fillPass(const std::string& mountDir, std::ostringstream& manifest, unsigned& position)
{
    const unsigned before = position;
    const int32_t bytesBefore = before < entries().size() ? entries()[before].bytesTransferred : 0;
    if (!m_client.populateDynPart(mountDir, &manifest, position, m_granted)) {
        TELMO_LOG("populateDynPart failed");
        return fail(VRIM_FINDMOUNTERR, true, true);
    }
    // A pass that carried nothing would repeat for ever.
    if (position == before && entries()[before].bytesTransferred == bytesBefore) {
        TELMO_LOG("populateDynPart made no progress");
        return fail(VRIM_FINDMOUNTERR, true, true);
    }
    return true;
}

bool Transfer::writeManifest(const std::string& mountDir, std::ostringstream& manifest, std::string& digest)
{
    AddCfgFtr(&manifest);
    const std::string text = manifest.str();
    TELMO_LOG("update.xml Contents: ");
    TELMO_LOG(text);
    digest = transferDigests().getHashFromString(text);
    TELMO_LOG("update.xml Hash: ");
    TELMO_LOG(digest);
    const std::string target = mountDir + updFileName;
    if (target.size() > 1023)
        return fail(VRIM_INTERROR, false, false);
    TELMO_LOG("Dynamic Partition volumeLabel: ");
    TELMO_LOG(target);
    platform::Platform& host = m_client.platform();
    const bool written = writeWholeFile(host.files(), target, text);
    runSync(host);
    m_client.syncAll(mountDir);
    if (!written) {
        TELMO_LOG("Writing update.xml failed");
        return fail(VRIM_FINDMOUNTERR, true, true);
    }
    return true;
}

bool Transfer::detachAndHandOver(const std::string& digest)
{
    if (!m_client.DetachPartition(staticMask, m_dynamicMask, 0)) {
        TELMO_LOG("DetachPartition failed");
        return fail(VRIM_DETACHFAILED, false, false);
    }
    TELMO_LOG("DetachPartition succeeded");
    if (!m_client.SecureTelmoCopy(m_client.session(), digest)) {
        TELMO_LOG("SecureTelmoCopy failed");
        return fail(VRIM_SMCFAILED, false, true);
    }
    TELMO_LOG("SecureTelmoCopy succeeded");
    return true;
}

bool Transfer::runPass(unsigned& position)
{
    std::ostringstream manifest;
    AddCfgHdr(&manifest);
    std::string mountDir;
    std::string digest;
    if (!attachDropBox(mountDir))
        return false;
    removeEarlierPayload(mountDir, position);
    return fillPass(mountDir, manifest, position) && writeManifest(mountDir, manifest, digest) &&
           detachAndHandOver(digest);
}

bool Transfer::deleteAndVerify()
{
    if (!m_client.DeleteDropBox()) {
        TELMO_LOG("DeleteDropBox Failed");
        return fail(VRIM_DELETEDROPBOXERR, false, false);
    }
    TELMO_LOG("DeleteDropBox succeeded");
    m_created = false;
    if (!m_client.VerifyCopyFiles()) {
        TELMO_LOG("Copy verification Failed");
        return fail(VRIM_COPYVERIFYFAIL, false, false);
    }
    TELMO_LOG("Copy verification Succeeded");
    return true;
}

} // namespace

bool secureTelmo::CompleteCopyFile()
{
    Transfer transfer(*this);
    const bool done = guarded(TELMO_SITE, {"copyPayload failed"}, false, [&] {
        if (!transfer.openDropBox())
            return false;
        unsigned position = 0;
        while (position < m_copyEntries.size())
            if (!transfer.runPass(position))
                return false;
        return transfer.deleteAndVerify();
    });
    // Every outcome closes the copy session.
    m_copyState = 0;
    return done;
}
