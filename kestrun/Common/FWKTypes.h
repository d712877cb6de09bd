// Fixed-width integer names used across kestrun's device code.
#ifndef KESTRUN_FWK_TYPES_H
#define KESTRUN_FWK_TYPES_H

#include <cstdint>

typedef uint8_t U8;
typedef uint16_t U16;
typedef uint32_t U32;
typedef uint64_t U64;

#endif
