// Fixed-width integer names and small helpers shared by every module.
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint8_t u8;
typedef int8_t s8;
typedef uint16_t u16;
typedef int16_t s16;
typedef uint32_t u32;
typedef int32_t s32;
typedef uint64_t u64;
typedef int64_t s64;
typedef float F32;
typedef double F64;

// Number of elements of a fixed-size array (not usable on pointers).
#ifndef ARRAY_SIZE
#define ARRAY_SIZE(a) (sizeof(a) / sizeof((a)[0]))
#endif

// printf-style format checking for our own variadic functions (mingw-w64's
// "printf" means msvcrt's formats; the C99 ones are "gnu_printf" there).
#ifdef __MINGW32__
#define UTIL_PRINTF(fmt_idx, first_arg) __attribute__((format(gnu_printf, fmt_idx, first_arg)))
#else
#define UTIL_PRINTF(fmt_idx, first_arg) __attribute__((format(printf, fmt_idx, first_arg)))
#endif
