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

#include <cstdio>
#include <string>
#include <memory>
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

// Up to `limit` bytes of the file from `offset` into `buffer`; the count.
size_t readChunk(const std::string& path, int64_t offset, std::vector<char>& buffer, size_t limit)
{
    std::unique_ptr<FILE, FileCloser> in(fopen64(path.c_str(), "rb"));
    if (!in || fseeko64(in.get(), offset, SEEK_SET) != 0)
        return 0;
    size_t done = 0;
    while (done < limit) {
        const size_t n = std::fread(buffer.data() + done, 1, limit - done, in.get());
        if (n == 0)
            break;
        done += n;
    }
    return done;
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

} // namespace

uint32_t copyTransferSize(const std::vector<cfgEntry>& entries) { return transferSize(entries); }

bool secureTelmo::populateDynPart(std::string mountDir, std::ostringstream* manifest, unsigned& position,
                                  uint32_t granted)
{
    try {
        const int64_t chunkLimit = static_cast<int64_t>(granted) - eps;
        int64_t freeSpace = granted;
        unsigned at = position;
        auto failed = [&]() {
            TELMO_LOG("populateDynPart failed");
            return false;
        };
        while (at < m_copyEntries.size()) {
            cfgEntry& e = m_copyEntries[at];
            TELMO_LOG("SrcName: ");
            TELMO_LOG(e.source);
            TELMO_LOG("DstName: ");
            TELMO_LOG(e.destination);
            if (e.mode == filecopy) {
                if (e.xferState() == XFER_PARTIAL || static_cast<int64_t>(e.size) > chunkLimit) {
                    // A chunk fits beside what the margin absorbs; after
                    // more than that the file starts the next pass.
                    if (granted - freeSpace > static_cast<int64_t>(eps))
                        break;
                    TELMO_LOG("Split File: Creating Chunk");
                    const unsigned n = e.chunkNumber();
                    const std::string name = "FileChunk" + std::to_string(n);
                    if (chunkLimit <= 0)
                        return failed();
                    std::vector<char> buffer(static_cast<size_t>(chunkLimit) + 1, 0);
                    const size_t count =
                        readChunk(e.source, e.bytesTransferred, buffer, static_cast<size_t>(chunkLimit));
                    if (count == 0) {
                        TELMO_LOG("Could not read file");
                        return failed();
                    }
                    const std::string chunkPath = mountDir + name;
                    const bool written = writeChunkFile(m_platform.files(), chunkPath, buffer.data(), count);
                    buffer.clear();
                    buffer.shrink_to_fit();
                    runSync(m_platform);
                    if (!written) {
                        TELMO_LOG("Could not write chunk file");
                        return failed();
                    }
                    cfgEntry chunk;
                    chunk.order = at;
                    chunk.mode = n == 0 ? filecopy : fileappend;
                    chunk.hashAlgorithm = HASH_MD5;
                    chunk.hash = hostFileDigest(transferDigests(), m_platform.files(), chunkPath);
                    chunk.source = name;
                    chunk.destination = e.destination;
                    chunk.size = static_cast<uint32_t>(count);
                    if (!AddCfgEntry(manifest, chunk, true)) {
                        TELMO_LOG("AddCfgEntry failed");
                        return failed();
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
                    break;
                }
                if (static_cast<int64_t>(e.size) > freeSpace - eps) {
                    TELMO_LOG("FileSize > AvailableSpace");
                    break;
                }
            }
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
                if (doCopy(mountDir, e.destination, e.source, e.mode) < 0) {
                    TELMO_LOG("doCopy failed");
                    return failed();
                }
                TELMO_LOG("doCopy succeeded");
            }
            if (listed) {
                if (!AddCfgEntry(manifest, e, false)) {
                    TELMO_LOG("AddCfgEntry failed");
                    return failed();
                }
                if (e.mode != ssib)
                    e.transferStatus = XFER_DONE;
            }
            freeSpace -= e.size;
            ++at;
        }
        position = at;
        return true;
    } catch (...) {
        TELMO_LOG("populateDynPart failed");
        return false;
    }
}

bool secureTelmo::CompleteCopyFile()
{
    bool created = false;
    const uint16_t staticMask = 0;
    uint16_t dynamicMask = 0;
    // Clean-up of a failed step: which of detach and delete run.
    auto fail = [&](uint8_t code, bool detach, bool remove) {
        storeErr(code);
        TELMO_LOG("copyPayload failed");
        if (detach && created)
            TELMO_LOG(DetachPartition(staticMask, dynamicMask, 0) ? "DetachPartition succeeded"
                                                                   : "DetachPartition Failed");
        // Only a drop box this transfer created is deleted.
        if (remove && created)
            TELMO_LOG(DeleteDropBox() ? "DeleteDropBox succeeded" : "DeleteDropBox Failed");
        return false;
    };
    const bool done = guarded(TELMO_SITE, {"copyPayload failed"}, false, [&] {
        uint32_t granted = 0;
        if (!CreateDropBox(dynDriveName, transferSize(m_copyEntries), granted)) {
            TELMO_LOG("CreateDrobBox failed");
            return fail(VRIM_NODYNPRESENT, true, true);
        }
        created = true;
        TELMO_LOG("CreateDropBox succeeded");
        dynamicMask = telmoPartInfo[0].attachMask;

        unsigned position = 0;
        while (position < m_copyEntries.size()) {
            std::ostringstream manifest;
            AddCfgHdr(&manifest);
            if (!AttachPartition(staticMask, dynamicMask, 0)) {
                TELMO_LOG("AttachPartition failed");
                return fail(VRIM_NODYNPRESENT, true, true);
            }
            TELMO_LOG("AttachPartition succeeded");
            char mountPoint[1024] = {};
            getDynPartDrive(dynDriveName, mountPoint);
            const std::string mountDir = mountPoint;
            TELMO_LOG("Dynamic Partition Mount Point: ");
            TELMO_LOG(mountDir);

            // The payload of earlier passes goes before this pass fills the
            // drop box, so no chunk of this pass can be swept away.
            for (unsigned i = 0; i < position; ++i)
                if (m_copyEntries[i].mode == filecopy || m_copyEntries[i].mode == fileappend)
                    m_platform.files().unlink(mountDir + withoutFirstComponent(m_copyEntries[i].destination));
            removeChunkFiles(m_platform.files(), mountDir);

            const unsigned before = position;
            const int32_t bytesBefore = before < m_copyEntries.size() ? m_copyEntries[before].bytesTransferred : 0;
            if (!populateDynPart(mountDir, &manifest, position, granted)) {
                TELMO_LOG("populateDynPart failed");
                return fail(VRIM_FINDMOUNTERR, true, true);
            }
            // A pass that carried nothing would repeat for ever.
            if (position == before && m_copyEntries[before].bytesTransferred == bytesBefore) {
                TELMO_LOG("populateDynPart made no progress");
                return fail(VRIM_FINDMOUNTERR, true, true);
            }

            AddCfgFtr(&manifest);
            const std::string text = manifest.str();
            TELMO_LOG("update.xml Contents: ");
            TELMO_LOG(text);
            const std::string digest = transferDigests().getHashFromString(text);
            TELMO_LOG("update.xml Hash: ");
            TELMO_LOG(digest);
            const std::string target = mountDir + updFileName;
            if (target.size() > 1023)
                return fail(VRIM_INTERROR, false, false);
            TELMO_LOG("Dynamic Partition volumeLabel: ");
            TELMO_LOG(target);
            const bool written = writeWholeFile(m_platform.files(), target, text);
            runSync(m_platform);
            syncAll(mountDir);
            if (!written) {
                TELMO_LOG("Writing update.xml failed");
                return fail(VRIM_FINDMOUNTERR, true, true);
            }
            if (!DetachPartition(staticMask, dynamicMask, 0)) {
                TELMO_LOG("DetachPartition failed");
                return fail(VRIM_DETACHFAILED, false, false);
            }
            TELMO_LOG("DetachPartition succeeded");
            if (!SecureTelmoCopy(m_session, digest)) {
                TELMO_LOG("SecureTelmoCopy failed");
                return fail(VRIM_SMCFAILED, false, true);
            }
            TELMO_LOG("SecureTelmoCopy succeeded");
        }
        if (!DeleteDropBox()) {
            TELMO_LOG("DeleteDropBox Failed");
            return fail(VRIM_DELETEDROPBOXERR, false, false);
        }
        TELMO_LOG("DeleteDropBox succeeded");
        created = false;
        if (!VerifyCopyFiles()) {
            TELMO_LOG("Copy verification Failed");
            return fail(VRIM_COPYVERIFYFAIL, false, false);
        }
        TELMO_LOG("Copy verification Succeeded");
        return true;
    });
    // Every outcome closes the copy session.
    m_copyState = 0;
    return done;
}
