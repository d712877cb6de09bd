#include "ImageFile.h"

ImageFile::ImageFile(long size, unsigned char* Buffer, const std::string& name, const std::string& path)
    : m_size(size), m_Buffer(Buffer), m_name(name), m_fullPath(path)
{
}

ImageFile::~ImageFile() = default;
