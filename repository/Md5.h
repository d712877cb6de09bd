#ifndef REPOSITORY_MD5_H
#define REPOSITORY_MD5_H

#include <cstdint>

// The MD5 message digest (RFC 1321). The engine keeps nothing of its own:
// every routine works on the context its caller passes, so one engine can
// serve any number of digests.
struct MD5_CTX {
    uint32_t state[4];        // running digest A, B, C, D
    uint32_t count[2];        // message length in bits, low word first, modulo 2^64
    unsigned char buffer[64]; // the part of the current block not yet transformed
};
static_assert(sizeof(MD5_CTX) == 88, "MD5_CTX is 4 + 2 words and one 64-byte block");

class MD5 {
public:
    MD5() {}

    void MD5Init(MD5_CTX* context);
    void MD5Update(MD5_CTX* context, const unsigned char* input, unsigned int inputLen);
    // Pads, appends the bit length, writes the 16-byte digest and clears the
    // whole context.
    void MD5Final(unsigned char digest[16], MD5_CTX* context);

    void MD5Transform(uint32_t state[4], const unsigned char block[64]);
    // Words to little-endian bytes; len is the byte count (a multiple of 4).
    void Encode(unsigned char* output, const uint32_t* input, unsigned int len);
    // Little-endian bytes to words; len is the byte count (a multiple of 4).
    void Decode(uint32_t* output, const unsigned char* input, unsigned int len);
    void MD5_memcpy(unsigned char* output, const unsigned char* input, unsigned int len);
    void MD5_memset(unsigned char* output, int value, unsigned int len);
};

#endif
