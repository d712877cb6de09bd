// The controller's own MD5 (RFC 1321), kept apart from the client's so the
// stand-in checks the client's digests rather than repeating them.
#include "sim/ipmi/Digest.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

namespace simipmi {

namespace {

// Additive constants of the 64 steps, indexed by step number in block(). Their order is part of
// the algorithm, so moving an entry changes the digests.
const uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
// Left-rotation amounts, four per round of 16 steps: step 18 takes index 1 * 4 + 2 = 6, a rotation
// by 14.
const int kS[16] = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};

// Needs c between 1 and 31, since a shift by 32 is undefined; kS stays within 4 to 23.
uint32_t rotl(uint32_t x, int c) { return x << c | x >> (32 - c); }

// Folds exactly 64 bytes at p into the running state h. Words are built byte by byte, lowest
// first, so neither alignment nor the host's byte order matters.
void block(uint32_t h[4], const unsigned char* p)
{
    uint32_t m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = static_cast<uint32_t>(p[i * 4]) | static_cast<uint32_t>(p[i * 4 + 1]) << 8 |
               static_cast<uint32_t>(p[i * 4 + 2]) << 16 | static_cast<uint32_t>(p[i * 4 + 3]) << 24;
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        // Each round mixes differently and reads the message words in its own order: step 17 reads
        // word 86 % 16 = 6, step 33 word 104 % 16 = 8.
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        // The old d must be saved before the shift overwrites it, and b must move to c before it
        // is replaced.
        const uint32_t next = d;
        d = c;
        c = b;
        b = b + rotl(a + f + kT[i] + m[g], kS[(i / 16) * 4 + i % 4]);
        a = next;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
}

// Digests a stream of bytes handed in pieces of any size.
class Md5 {
public:
    void add(const unsigned char* p, size_t n)
    {
        m_size += n;
        // A partial block is topped up first, so m_held stays below 64 between calls. With 60
        // bytes held and 10 arriving, 4 complete the block and 6 are held afterwards.
        if (m_held) {
            const size_t take = std::min(n, sizeof m_block - m_held);
            std::memcpy(m_block + m_held, p, take);
            m_held += take;
            p += take;
            n -= take;
            if (m_held < sizeof m_block)
                return;
            block(m_h, m_block);
            m_held = 0;
        }
        for (; n >= 64; p += 64, n -= 64)
            block(m_h, p);
        std::memcpy(m_block, p, n);
        m_held = n;
    }

    // Call it once, after the last add(): the padding goes through m_h, so the object cannot go on
    // digesting.
    std::string hex()
    {
        unsigned char tail[128] = {};
        std::memcpy(tail, m_block, m_held);
        tail[m_held] = 0x80;
        // The 0x80 marker and the length need 9 bytes: 55 held bytes still fit one block, 56 need
        // a second.
        const size_t tailSize = m_held < 56 ? 64 : 128;
        const uint64_t bits = m_size * 8;
        for (int i = 0; i < 8; ++i)
            tail[tailSize - 8 + i] = static_cast<unsigned char>(bits >> (8 * i));
        for (size_t i = 0; i < tailSize; i += 64)
            block(m_h, tail + i);
        char out[33];
        for (int i = 0; i < 16; ++i)
            std::snprintf(out + 2 * i, 3, "%02x", (m_h[i / 4] >> (8 * (i % 4))) & 0xFF);
        return std::string(out, 32);
    }

private:
    uint32_t m_h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    unsigned char m_block[64] = {};
    size_t m_held = 0;
    uint64_t m_size = 0;
};

// Large enough to keep the calls few, small enough that a chunk of many
// megabytes is never held whole.
constexpr size_t kPiece = 1 << 20;

// Hands the file to `use` a piece at a time; false when it cannot be opened
// or a read failed.
template <typename Use>
bool forEachPiece(const std::string& path, Use use)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::vector<char> piece(kPiece);
    // The last, short read fails but still delivers bytes; the gcount() test keeps them from being
    // lost.
    while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0)
        use(piece.data(), static_cast<size_t>(in.gcount()));
    // Reaching the end sets eof and fail but not bad, so it does not count as an error.
    return !in.bad();
}

} // namespace

std::string md5Hex(const std::string& data)
{
    Md5 md5;
    md5.add(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    return md5.hex();
}

// On failure digest keeps its old value.
bool md5HexOfFile(const std::string& path, std::string& digest)
{
    Md5 md5;
    if (!forEachPiece(path, [&](const char* p, size_t n) { md5.add(reinterpret_cast<const unsigned char*>(p), n); }))
        return false;
    digest = md5.hex();
    return true;
}

// Also false when writing failed or out was never opened; pieces already written stay in out.
bool copyInPieces(const std::string& from, std::ostream& out)
{
    const bool read =
        forEachPiece(from, [&](const char* p, size_t n) { out.write(p, static_cast<std::streamsize>(n)); });
    return read && static_cast<bool>(out);
}

bool readWhole(const std::string& path, std::string& data)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

} // namespace simipmi
