// BitStream: a growing byte buffer with a position, for compact little-endian
// byte formats (the binary struct form, the bin cache, in-memory images).
// Small integers take one byte, zero floats one byte, strings carry a length.
#pragma once

#include "utilTypes.h"

struct BitStream {
    u8* data;            // the buffer
    int data_size;       // capacity when writing, readable bytes when reading
    int offset;          // position; bytes written so far when writing
    const char* caller;  // creating source file; a stream grows only when set
    int line;            // creating source line
    bool quiet;          // reading past the end raises no diagnostic check
    bool error;          // set by any read that ran past the end; never cleared
    bool owns_data;      // the buffer was allocated by the stream and is freed by it
};

// Longest string bsReadString accepts, in bytes.
#define BS_MAX_STRING_LENGTH 0x1000000

// Clears bs and labels it. With data null and size above 0 allocates an owned
// buffer of at least 1.5 x size (and at least 64) bytes; with data given works
// on the caller's bytes (which it neither grows nor frees) with size readable bytes.
void bsInitEx(BitStream* bs, u8* data, int size, const char* caller, int line);
#define bsInit(bs, data, size) bsInitEx(bs, data, size, __FILE__, __LINE__)
// A new zeroed stream on the heap with an owned buffer of exactly size bytes.
// Free with bsCleanup, then free().
BitStream* bsCreateEx(int size, const char* caller, int line);
#define bsCreate(size) bsCreateEx(size, __FILE__, __LINE__)
// Frees the buffer when the stream owns it; clears data, data_size and offset.
void bsCleanup(BitStream* bs);
// Hands the buffer to the caller (who frees it; null when there is none) and
// stores the bytes written in *length; the stream forgets the buffer.
u8* bsStealData(BitStream* bs, int* length);
// Reads or sets the position (no bounds check on set: writers rewind with it).
void bsGetPos(const BitStream* bs, u32* pos);
void bsSetPos(BitStream* bs, const u32* pos);

// Writers append at offset, growing the buffer as needed (a stream without a
// caller label, or one over a caller's buffer, cannot grow: a check fails).
// Appends one byte.
void bsWriteByte(BitStream* bs, u8 value);
// Appends n bytes as they are; n below 0 is treated as 0.
void bsWriteByteData(BitStream* bs, const u8* bytes, int n);
// Appends value as unsigned: 0..252 in one byte, else a marker (253..255) and
// the 2, 3 or 4 low bytes of value - 253.
void bsWriteInt(BitStream* bs, int value);
// Appends value as unsigned: 0..248 in one byte, else a marker (249..255) and
// the 2, 3, 4, 6 or 8 low bytes of value - 249.
void bsWriteInt64(BitStream* bs, long long value);
// Appends a zero (+0 or -0) as one byte 0, any other value (NaN too) as its four
// bytes, behind an escape byte 1 when the first of them is 0 or 1.
void bsWriteF32(BitStream* bs, float value);
// As bsWriteF32 with the eight bytes of the double.
void bsWriteF64(BitStream* bs, double value);
// Writes strlen(s) and the bytes; a null s is written as the empty string.
void bsWriteString(BitStream* bs, const char* s);

// Readers never touch memory outside the buffer: past the end a byte reads as 0,
// n bytes read as zeros (offset moves to the end), and error is set (with a
// development check unless the stream is quiet).
// The next byte, or 0 past the end (offset unchanged).
u8 bsReadByte(BitStream* bs);
// Copies the next n bytes to out (which holds n bytes); past the end out is
// zero-filled. n below 0 reads nothing and sets error.
void bsReadByteData(BitStream* bs, u8* out, int n);
// An int written by bsWriteInt; missing bytes count as zero.
int bsReadInt(BitStream* bs);
// An int64 written by bsWriteInt64; missing bytes count as zero.
long long bsReadInt64(BitStream* bs);
// A float written by bsWriteF32 (a zero reads back as +0.0).
float bsReadF32(BitStream* bs);
// A double written by bsWriteF64 (a zero reads back as +0.0).
double bsReadF64(BitStream* bs);
// A new heap string (caller frees), or null when the length is out of range
// (below 0 or above BS_MAX_STRING_LENGTH) or the bytes ran out.
char* bsReadString(BitStream* bs);
