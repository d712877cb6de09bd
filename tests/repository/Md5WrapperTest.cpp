#include "repository/Md5Wrapper.h"

#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using testing_support::TempDir;

struct Vector {
    std::string message;
    const char* digest;
};

// RFC 1321's own test suite.
const Vector kRfcVectors[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

// Byte i of a patterned message is (i * mul + add) & 0xff.
std::string pattern(size_t n, unsigned mul, unsigned add)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++)
        s[i] = static_cast<char>((i * mul + add) & 0xff);
    return s;
}

// Lengths around the padding boundary (the length trailer fits after 55
// bytes, not after 56) and across whole blocks; digests from md5sum.
struct Sized {
    size_t length;
    const char* digest;
};
const Sized kBoundaryLengths[] = {
    {55, "52c0e574e1198de5fe3f8f11440dcb1b"}, {56, "46c9907fc908ee68b1e7b8e71286a518"},
    {57, "1c805dd236c35cab25fcb1bc73802c51"}, {63, "a62f6d59e837867693f042f5b8f5a236"},
    {64, "7160b8fb5e9e4023d549c3971fbaeead"}, {65, "70bd662e7aefbda85a0f7244167b7897"},
    {1000, "10046f077f2082ac19676b8079f1cb1a"},
};

std::string writeFile(const TempDir& dir, const std::string& name, const std::string& content)
{
    dir.write(name, content);
    return dir.file(name);
}

} // namespace

TEST(Md5Wrapper, StringDigestsMatchKnownVectors)
{
    md5wrapper md5;
    for (const Vector& v : kRfcVectors)
        EXPECT_EQ(md5.getHashFromString(v.message), v.digest) << '"' << v.message << '"';
    for (const Sized& s : kBoundaryLengths)
        EXPECT_EQ(md5.getHashFromString(pattern(s.length, 7, 3)), s.digest) << s.length << " bytes";
    EXPECT_EQ(md5.getHashFromString(std::string(1000000, 'a')), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(Md5Wrapper, EmbeddedZeroBytesAreHashed)
{
    md5wrapper md5;
    EXPECT_EQ(md5.getHashFromString(std::string("ab\0cd\0", 6)), "570c3ca4345a76966b23a0c2b9b00693");
}

// Feeding a message in pieces of any size must not change the digest: the
// carry of partial blocks between updates is where a wrong index shows.
TEST(Md5Engine, PiecewiseUpdatesEqualOneUpdate)
{
    const std::string message = pattern(1000, 7, 3);
    MD5 engine;
    for (unsigned piece : {1u, 3u, 55u, 56u, 63u, 64u, 65u, 127u, 999u}) {
        MD5_CTX ctx;
        engine.MD5Init(&ctx);
        for (size_t at = 0; at < message.size(); at += piece) {
            const size_t n = std::min<size_t>(piece, message.size() - at);
            engine.MD5Update(&ctx, reinterpret_cast<const unsigned char*>(message.data()) + at,
                             static_cast<unsigned>(n));
        }
        unsigned char digest[16];
        engine.MD5Final(digest, &ctx);
        md5wrapper text;
        EXPECT_EQ(text.convToString(digest), "10046f077f2082ac19676b8079f1cb1a") << "pieces of " << piece;
        // Nothing of the message or the state stays in the context.
        const unsigned char* raw = reinterpret_cast<const unsigned char*>(&ctx);
        EXPECT_EQ(std::vector<unsigned char>(raw, raw + sizeof ctx), std::vector<unsigned char>(sizeof ctx, 0));
    }
}

// The bit count is 64 bits: once the low word passes 2^32 bits (512 MiB)
// the high word takes the carry. A context preset just short of it shows
// that without hashing 512 MiB.
TEST(Md5Engine, BitCountCarriesIntoTheHighWord)
{
    MD5 engine;
    MD5_CTX ctx;
    engine.MD5Init(&ctx);
    ctx.count[0] = 0xFFFFFFF8u; // 512 MiB less one byte
    const unsigned char bytes[3] = {1, 2, 3};
    engine.MD5Update(&ctx, bytes, 1);
    EXPECT_EQ(0u, ctx.count[0]);
    EXPECT_EQ(1u, ctx.count[1]);
    engine.MD5Update(&ctx, bytes, 3);
    EXPECT_EQ(24u, ctx.count[0]);
    EXPECT_EQ(1u, ctx.count[1]);
}

TEST(Md5Wrapper, FileDigests)
{
    TempDir dir;
    md5wrapper md5;
    EXPECT_EQ(md5.getHashFromFile(writeFile(dir, "empty", "")), "d41d8cd98f00b204e9800998ecf8427e");
    // Three whole read blocks, then the end of the file.
    const std::string exact = pattern(3072, 31, 1);
    EXPECT_EQ(md5.getHashFromFile(writeFile(dir, "exact", exact)), "fa8308d8936e59e4940159d006f3c617");
    EXPECT_EQ(md5.getHashFromString(exact), "fa8308d8936e59e4940159d006f3c617");
    EXPECT_EQ(md5.getHashFromFile(writeFile(dir, "odd", pattern(1000, 7, 3))), "10046f077f2082ac19676b8079f1cb1a");
    EXPECT_EQ(md5.getHashFromFile(writeFile(dir, "million", std::string(1000000, 'a'))),
              "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(Md5Wrapper, UnopenableFileGivesMinusOne)
{
    TempDir dir;
    md5wrapper md5;
    EXPECT_EQ(md5.getHashFromFile(dir.path() + "/missing"), "-1");
    EXPECT_EQ(md5.getHashFromFile(""), "-1");
    const std::string locked = writeFile(dir, "locked", "secret");
    chmod(locked.c_str(), 0);
    if (geteuid() != 0) { // root reads it anyway
        EXPECT_EQ(md5.getHashFromFile(locked), "-1");
    }
}
