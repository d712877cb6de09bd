/*
 * Builds an image around a buffer it then owns; the shorter constructor delegates with headroom 0,
 * so getBuffer() returns the allocation's start.
 */
#include "kestrun/Common/ImageFile.h"

ImageFile::ImageFile(long size, unsigned char* Buffer, const std::string& name, const std::string& path)
    : ImageFile(size, Buffer, 0, name, path)
{
}

ImageFile::ImageFile(long size, unsigned char* allocation, size_t headroom, const std::string& name,
                     const std::string& path)
    : m_size(size), m_Buffer(allocation), m_headroom(headroom), m_name(name), m_fullPath(path)
{
}

ImageFile::~ImageFile() = default;
