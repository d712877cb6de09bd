/*
 * Turns strings, files and streams into MD5 digests written as hexadecimal text. A file is opened
 * here and passed on to the stream route, which feeds the engine block by block, while a string
 * goes in as one piece. Both routes need the order init, update, final on one local context.
 */
#include "repository/Md5Wrapper.h"

#include <cstdio>
#include <ext/stdio_filebuf.h>

md5wrapper::md5wrapper() : md5(new MD5) {}

md5wrapper::~md5wrapper() = default;

std::string md5wrapper::hashit(std::string text)
{
    MD5_CTX context;
    md5->MD5Init(&context);
    md5->MD5Update(&context, reinterpret_cast<const unsigned char*>(text.data()),
                   static_cast<unsigned int>(text.length()));
    unsigned char digest[16];
    md5->MD5Final(digest, &context);
    return convToString(digest);
}

std::string md5wrapper::convToString(const unsigned char digest[16])
{
    // Each pass writes two digits and a terminator that the next pass overwrites. The last one
    // starts at 30 and ends at text[32], hence 33 bytes. Byte 0x0a gives "0a", so the length never
    // varies.
    char text[33];
    for (int i = 0; i < 16; i++)
        std::snprintf(&text[i * 2], 3, "%02x", digest[i]);
    return std::string(text, 32);
}

std::string md5wrapper::getHashFromString(std::string text)
{
    return hashit(text);
}

std::string md5wrapper::getHashFromFile(std::string path)
{
    // The 64-bit open, so images of 2 GiB and more are digested too on this
    // 32-bit build.
    FILE* file = fopen64(path.c_str(), "rb");
    if (!file)
        return "-1";
    std::string digest;
    {
        // This buffer does not close a FILE it was handed, so the inner scope ends it first and
        // fclose follows.
        __gnu_cxx::stdio_filebuf<char> buffer(file, std::ios::in);
        std::istream in(&buffer);
        digest = getHashFromStream(in);
    }
    std::fclose(file);
    return digest;
}

std::string md5wrapper::getHashFromStream(std::istream& in)
{
    MD5_CTX context;
    md5->MD5Init(&context);
    char block[1024];
    // The count, not the stream state, drives the loop, because a short last read already sets the
    // fail bit. 1500 bytes arrive as 1024, 476, then 0.
    std::streamsize len;
    // A read error ends the digest like the end of the file.
    while ((len = in.read(block, sizeof block).gcount()) != 0)
        md5->MD5Update(&context, reinterpret_cast<const unsigned char*>(block), static_cast<unsigned int>(len));
    unsigned char digest[16];
    md5->MD5Final(digest, &context);
    return convToString(digest);
}
