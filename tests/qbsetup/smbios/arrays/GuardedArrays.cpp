/*
 * Replaces array new and delete for the whole program so that a write past an array's end leaves a
 * trace. allocate stores the requested size ahead of the caller's bytes and a pattern behind them;
 * release steps back to that size, checks the pattern and frees the block. arrayOverruns reports
 * the running count.
 */
#include "tests/qbsetup/smbios/arrays/GuardedArrays.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The header keeps the caller's bytes aligned as malloc aligns them.
constexpr std::size_t kHeader = 16;
constexpr std::size_t kGuard = 8;
constexpr unsigned char kPattern = 0xA5;
unsigned overruns = 0;

void* allocate(std::size_t size) {
    unsigned char* block = static_cast<unsigned char*>(std::malloc(kHeader + size + kGuard));
    if (block == nullptr)
        return nullptr;
    std::memcpy(block, &size, sizeof size);
    // With size 0 the pattern starts at block + 16, the very address the caller gets, so even its
    // first byte is guarded.
    std::memset(block + kHeader + size, kPattern, kGuard);
    return block + kHeader;
}

void release(void* p) {
    if (p == nullptr)
        return;
    unsigned char* block = static_cast<unsigned char*>(p) - kHeader;
    std::size_t size;
    std::memcpy(&size, block, sizeof size);
    for (std::size_t i = 0; i < kGuard; ++i) {
        if (block[kHeader + size + i] != kPattern) {
            ++overruns;
            // A damaged block counts once, however many of its guard bytes changed.
            break;
        }
    }
    std::free(block);
}

}  // namespace

unsigned arrayOverruns() { return overruns; }

void* operator new[](std::size_t size) {
    void* p = allocate(size);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
