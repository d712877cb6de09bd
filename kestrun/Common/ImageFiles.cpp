/*
 * Matches the names listed from one directory against wildcard patterns, both to pick a device
 * family and to load images whole into memory. The constructor fills m_filenameVector, and
 * detection and loading then search that list instead of the directory. A load passes from
 * loadImageFile through readImage and readWhole to addImage, and getImage searches what was added.
 * Pointers in m_imageFileVector stay valid as long as this object lives, because m_ownedImages
 * holds the images themselves.
 */
#include "kestrun/Common/ImageFiles.h"

#include "kestrun/Common/DebugLog.h"
#include "kestrun/Common/FamilyList.h"
#include "kestrun/Common/StoreLibRecords.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// unique_ptr skips its deleter for a null pointer, so closedir is not called after a failed
// opendir.
struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

// Closes the descriptor on every return path of readImage; a negative value means that open failed
// and there is nothing to close.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

const char kOpenFailed[] = "File non-existent or already open:  ";

}  // namespace

// The listing's result is not kept: after a failure m_filenameVector is empty, so detection and
// loading both end in IMAGE_NOT_FOUND.
ImageFiles::ImageFiles(const std::string& srcDirectory)
    : m_DebugLog(DebugLog::getInstance()), m_srcDir(srcDirectory)
{
    loadFileVector();
}

ImageFiles::~ImageFiles() = default;

// Names are appended without clearing the list, so a second call would list them twice. "." and
// ".." are listed too.
int ImageFiles::loadFileVector()
{
    std::string dirPath = m_srcDir.empty() ? std::string("./") : m_srcDir + "/";
    m_DebugLog->Log("ImageFiles::loadFileVector: listing " + dirPath + "\n");
    std::unique_ptr<DIR, DirCloser> dir(opendir(dirPath.c_str()));
    if (!dir) {
        m_DebugLog->Log("pDir was NULL\n");
        return IMAGE_NOT_FOUND;
    }
    // Every kind of entry is listed; the patterns and the load sort them out.
    while (struct dirent* entry = readdir(dir.get())) {
        m_filenameVector.push_back(entry->d_name);
        m_DebugLog->Log("ImageFiles::loadFileVector: entry " + m_filenameVector.back() + "\n");
    }
    return 0;
}

// Changes ASCII letters only, independent of the locale; other bytes stay as they are.
std::string ImageFiles::toLowerCase(const std::string& instr)
{
    std::string out = instr;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// An empty name or pattern matches nothing, while "*" alone matches every non-empty name.
bool ImageFiles::DoesFilenameMatchTemplate(const std::string& filename, const std::string& filepattern)
{
    if (filename.empty() || filepattern.empty())
        return false;
    std::string name = toLowerCase(filename);
    std::string pattern = toLowerCase(filepattern);
    size_t star = pattern.find('*');
    if (star == std::string::npos)
        return name == pattern;
    // The name has to hold front and back part side by side, so they
    // cannot overlap in it.
    if (name.size() < pattern.size() - 1)
        return false;
    // For "ab*ba" front is "ab" and back is "ba". The name "aba" fits both but was refused above,
    // as its 3 characters are fewer than 4. That check also keeps name.size() - back.size() from
    // going below zero.
    std::string front = pattern.substr(0, star);
    std::string back = pattern.substr(star + 1);
    if (!front.empty() && name.compare(0, front.size(), front) != 0)
        return false;
    if (!back.empty() && name.compare(name.size() - back.size(), back.size(), back) != 0)
        return false;
    return true;
}

bool ImageFiles::DoesFileExist(const std::string& filepattern)
{
    for (const std::string& name : m_filenameVector) {
        if (DoesFilenameMatchTemplate(name, filepattern)) {
            m_DebugLog->Log("ImageFiles::DoesFileExist: " + name + " matches " + filepattern + "\n");
            return true;
        }
    }
    return false;
}

// The order of the pattern table decides, not that of the directory: the first pattern that any
// listed name matches gives the family.
int ImageFiles::getTargetDeviceFromImageFiles()
{
    for (const families::FamilyPattern& p : families::imagePatterns()) {
        if (DoesFileExist(p.pattern)) {
            m_DebugLog->Log("ImageFiles::getTargetDeviceFromImageFiles: family " + std::to_string(p.family) +
                            "\n");
            return p.family;
        }
    }
    m_DebugLog->Log("ImageFiles::getTargetDeviceFromImageFiles: no image file found\n");
    return IMAGE_NOT_FOUND;
}

// Both "/fw" and "/fw/" give "/fw/". An empty directory gives an empty prefix, so the bare name is
// opened relative to the working directory.
std::string ImageFiles::directoryPrefix() const
{
    if (m_srcDir.empty())
        return std::string();
    if (m_srcDir.back() == '/')
        return m_srcDir;
    return m_srcDir + "/";
}

// read may deliver less than asked, so the loop goes on from done until size is reached. An
// interrupted call is repeated, and a return of 0 means the file ended early. A size of 0 succeeds
// without reading.
bool ImageFiles::readWhole(int fd, unsigned char* buffer, size_t size)
{
    size_t done = 0;
    while (done < size) {
        ssize_t n = read(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

ImageFiles::ReadResult ImageFiles::readImage(const std::string& listedName, const std::string& path)
{
    // Non-blocking so that a fifo in the directory cannot stall the run; it
    // is refused below like every entry that is not a regular file.
    FileDescriptor fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        m_DebugLog->Log(kOpenFailed + path + "\n");
        return ReadResult::NotOpened;
    }
    // The check uses the open descriptor rather than the path, so it covers the very file that is
    // read afterwards.
    struct stat st;
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        m_DebugLog->Log("ImageFiles::loadImageFile: not a regular file: " + path + "\n");
        m_DebugLog->Log(kOpenFailed + path + "\n");
        return ReadResult::NotOpened;
    }
    // The offset at the end is the size; seeking back is needed because readWhole starts at the
    // current offset.
    off_t end = lseek(fd.get(), 0, SEEK_END);
    if (end < 0 || lseek(fd.get(), 0, SEEK_SET) != 0) {
        m_DebugLog->Log("ImageFiles::loadImageFile: size unknown: " + path + "\n");
        m_DebugLog->Log(kOpenFailed + path + "\n");
        return ReadResult::NotOpened;
    }
    // The size has to fit both the image's long and one buffer.
    if (static_cast<uintmax_t>(end) > static_cast<uintmax_t>(LONG_MAX) ||
        static_cast<uintmax_t>(end) > static_cast<uintmax_t>(SIZE_MAX))
        return ReadResult::NoMemory;
    long size = static_cast<long>(end);
    // Room for a pass-through record header in front of the image, so that a
    // download sends it without a second copy.
    const size_t headroom = SL_PASSTHRU_HEADER;
    // Keeps the sum in the allocation below from wrapping round to a buffer smaller than the
    // image.
    if (static_cast<uintmax_t>(size) > SIZE_MAX - headroom)
        return ReadResult::NoMemory;
    // A file of 1000 bytes gets 1064, and its content starts at byte 64. The nothrow form returns
    // null on failure, which becomes NoMemory here.
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[headroom + static_cast<size_t>(size)]);
    if (!buffer)
        return ReadResult::NoMemory;
    // On failure the unique_ptr still owns the buffer and frees it, and no image has been added.
    if (!readWhole(fd.get(), buffer.get() + headroom, static_cast<size_t>(size))) {
        m_DebugLog->Log("error reading " + path + "\n");
        m_DebugLog->Log("ImageFiles::loadImageFile: dropped, not read whole: " + path + "\n");
        return ReadResult::NotOpened;
    }
    try {
        // The allocation happens before release() is evaluated, and the
        // image takes the buffer over before anything else in it can throw,
        // so the buffer is freed exactly once on every path.
        addImage(new ImageFile(size, buffer.release(), headroom, listedName, path));
    } catch (const std::bad_alloc&) {
        return ReadResult::NoMemory;
    }
    m_DebugLog->Log("ImageFiles::loadImageFile: loaded " + path + " size " + std::to_string(size) + "\n");
    return ReadResult::Loaded;
}

// Loading the same file again adds another image, as duplicates are not looked for; getImage keeps
// returning the earlier one. The listed name becomes the image's name, which later patterns are
// compared with, while the prefixed path serves to open the file.
int ImageFiles::loadImageFile(std::string name)
{
    m_DebugLog->Log("ImageFiles::loadImageFile: pattern " + name + "\n");
    bool found = false;
    for (const std::string& listed : m_filenameVector) {
        if (!DoesFilenameMatchTemplate(listed, name))
            continue;
        switch (readImage(listed, directoryPrefix() + listed)) {
        case ReadResult::Loaded:
            found = true;
            break;
        case ReadResult::NotOpened:
            found = false;
            break;
        case ReadResult::NoMemory:
            m_DebugLog->Log("loadImageFile: Error 2\n");
            return IMAGE_NO_MEMORY;
        }
    }
    return found ? 0 : IMAGE_NOT_FOUND;
}

void ImageFiles::addImage(ImageFile* imageFile)
{
    if (!imageFile)
        return;
    // Ownership is taken before anything can throw, so a failed allocation below frees the image.
    std::unique_ptr<ImageFile> owned(imageFile);
    if (!m_imageFileVector)
        m_imageFileVector.reset(new std::vector<ImageFile*>());
    // Reserve first so that the two lists never disagree.
    m_imageFileVector->reserve(m_imageFileVector->size() + 1);
    // With room reserved in both vectors, neither push_back has to allocate, so the image enters
    // both or neither.
    m_ownedImages.reserve(m_ownedImages.size() + 1);
    m_ownedImages.push_back(std::move(owned));
    m_imageFileVector->push_back(imageFile);
}

// The image remains owned by this object; the caller must not delete it.
ImageFile* ImageFiles::getImage(const std::string& filepattern)
{
    if (!m_imageFileVector)
        return nullptr;
    for (ImageFile* image : *m_imageFileVector)
        if (DoesFilenameMatchTemplate(image->getName(), filepattern))
            return image;
    return nullptr;
}

int ImageFiles::getCount()
{
    int count = m_imageFileVector ? static_cast<int>(m_imageFileVector->size()) : 0;
    m_DebugLog->Log("ImageFiles::getCount count = " + std::to_string(count) + "\n");
    return count;
}
