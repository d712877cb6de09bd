// The image directory of an update run: its listing, the device family its
// file names point to, and the images the families load from it.
//
// Name patterns hold at most one wildcard "*" (a further "*" is an ordinary
// character) and compare without regard to letter case.
#ifndef KESTRUN_IMAGE_FILES_H
#define KESTRUN_IMAGE_FILES_H

#include "kestrun/Common/ImageFile.h"
#include "kestrun/Common/StatusCodes.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class DebugLog;

class ImageFiles {
public:
    // Also the status "image file not found": no family detected, no image
    // loaded, or the directory could not be opened.
    static constexpr int IMAGE_NOT_FOUND = STATUS_IMAGE_NOT_FOUND;
    // Also the status for an image that does not fit memory.
    static constexpr int IMAGE_NO_MEMORY = STATUS_NO_MEMORY;

    // Lists srcDirectory at once; empty means the working directory. A
    // directory that cannot be read leaves the listing empty.
    explicit ImageFiles(const std::string& srcDirectory);
    virtual ~ImageFiles();
    ImageFiles(const ImageFiles&) = delete;
    ImageFiles& operator=(const ImageFiles&) = delete;

    // The family code the listed names point to, or IMAGE_NOT_FOUND.
    int getTargetDeviceFromImageFiles();

    // Loads every listed file whose name matches the pattern. The result
    // tells about the last matching name: 0 when it loaded, IMAGE_NOT_FOUND
    // when it could not be opened or read whole (or nothing matched);
    // IMAGE_NO_MEMORY ends the load at once. Loaded images stay in the list.
    int loadImageFile(std::string name);

    // The first loaded image, in load order, whose name matches; null if none.
    ImageFile* getImage(const std::string& filepattern);
    // The loaded images in load order; null before the first was added.
    const std::vector<ImageFile*>* getImageVector() const { return m_imageFileVector.get(); }
    int getCount();

    int loadFileVector();
    bool DoesFileExist(const std::string& filepattern);
    bool DoesFilenameMatchTemplate(const std::string& filename, const std::string& filepattern);
    // Takes ownership; a null pointer is ignored.
    void addImage(ImageFile* imageFile);
    std::string toLowerCase(const std::string& instr);

    const std::vector<std::string>& getFileNames() const { return m_filenameVector; }

    // Reads exactly size bytes from fd into buffer. False on a read error or
    // when the data ends early, so a partly read image is never taken.
    static bool readWhole(int fd, unsigned char* buffer, size_t size);

private:
    enum class ReadResult { Loaded, NotOpened, NoMemory };
    ReadResult readImage(const std::string& listedName, const std::string& path);
    std::string directoryPrefix() const;

    DebugLog* m_DebugLog;
    std::string m_srcDir;
    std::vector<std::string> m_filenameVector;
    std::unique_ptr<std::vector<ImageFile*>> m_imageFileVector;
    // Owns what m_imageFileVector points to.
    std::vector<std::unique_ptr<ImageFile>> m_ownedImages;
};

#endif
