#ifndef REPOSITORY_MD5WRAPPER_H
#define REPOSITORY_MD5WRAPPER_H

#include "repository/Md5.h"

#include <istream>
#include <memory>
#include <string>

// MD5 digests as the repository writes them: 32 lower-case hexadecimal
// characters. Each digest runs on a fresh context of its own call, so a
// wrapper carries nothing from one digest to the next.
class md5wrapper {
public:
    md5wrapper();
    ~md5wrapper();
    md5wrapper(const md5wrapper&) = delete;
    md5wrapper& operator=(const md5wrapper&) = delete;

    // Every byte of the string counts, embedded zero bytes included.
    std::string getHashFromString(std::string text);
    // The digest of the file's contents, or "-1" when it cannot be opened.
    std::string getHashFromFile(std::string path);
    // The digest of what the stream holds from where it stands to its end.
    std::string getHashFromStream(std::istream& in);

    std::string hashit(std::string text);
    std::string convToString(const unsigned char digest[16]);

private:
    std::unique_ptr<MD5> md5;
};

#endif
