// One firmware image read whole into memory.
#ifndef KESTRUN_IMAGE_FILE_H
#define KESTRUN_IMAGE_FILE_H

#include <cstddef>
#include <memory>
#include <string>

class ImageFile {
public:
    // Takes ownership of Buffer, which must come from new[] (or be null);
    // size is the number of bytes in it.
    ImageFile(long size, unsigned char* Buffer, const std::string& name, const std::string& path);
    // The same for an allocation whose first `headroom` bytes come before
    // the image: room for a command record in front of it.
    ImageFile(long size, unsigned char* allocation, size_t headroom, const std::string& name,
              const std::string& path);
    ~ImageFile();
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    long getSize() const { return m_size; }
    unsigned char* getBuffer() const { return m_Buffer ? m_Buffer.get() + m_headroom : nullptr; }
    // Bytes of the allocation before getBuffer().
    size_t getHeadroom() const { return m_Buffer ? m_headroom : 0; }
    // The name as the directory listed it.
    const std::string& getName() const { return m_name; }
    // The path that was opened to read it.
    const std::string& getFullPath() const { return m_fullPath; }

private:
    long m_size;
    std::unique_ptr<unsigned char[]> m_Buffer;
    size_t m_headroom;
    std::string m_name;
    std::string m_fullPath;
};

#endif
