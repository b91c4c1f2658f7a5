// Binary struct form: a compact byte encoding of any record a ParseInfo table
// describes, built on the byte stream. Only fields that differ from zero are
// stored, each introduced by the distance of its table index from the previous
// stored field; numbers keep their full precision. The bin cache stores parsed
// struct files in this form.
//
// Layout: a mode byte (bit 0 debug: every stored field is followed by its
// keyword and every record end by "EndDebug"; bit 1 text copy: the text form of
// the whole record follows as a string), the top-level record, then the text
// copy when bit 1 is set. A record is a list of (delta, [keyword], value)
// followed by the end marker 0. Every table used with this form must end with
// a PARSER_END entry whose token is not empty.
//
// Main thread only (the string pool is shared).
#pragma once

#include "utilParser.h"

// Mode byte bits.
#define PARSER_BIN_DEBUG 1      // keywords after every field, "EndDebug" after every record
#define PARSER_BIN_TEXT_COPY 2  // the text form of the record follows the fields

// A new heap buffer (the caller frees it) holding record in binary struct form
// with mode byte 0; its length in bytes through length. record must not be null;
// flags only reach the text copy, which this form never writes. A table whose
// PARSER_END entry is missing or has an empty token fails the check "last"; an
// entry after PARSER_END fails "!last".
u8* parserSerialize2(const void* record, ParseInfo* table, int flags, int& length);
// As parserSerialize2 with the given mode byte (PARSER_BIN_DEBUG and/or
// PARSER_BIN_TEXT_COPY); flags reach the text copy's writer.
u8* parserSerialize2Mode(const void* record, ParseInfo* table, int flags, int mode, int& length);
// Fills record (zeroed or freshly destroyed) from size bytes at data. Returns
// false when data is null or the buffer is malformed: a delta that is negative
// or leads past the table, a count or length that is negative or larger than the
// bytes left, a keyword that does not match in debug mode, a field stored twice,
// a stream cut short, nesting deeper than PARSER_MAX_DEPTH, a text copy that
// differs from the record written again (outside production mode only), or bytes
// left over (outside production mode only). A damaged buffer never stops the
// program. On false the record keeps what was read before the fault and must be
// released with parserDestroy. flags only reach the text copy's check.
bool parserDeserialize2(void* record, ParseInfo* table, int flags, const u8* data, int size);
