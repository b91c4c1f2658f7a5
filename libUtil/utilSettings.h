// Key/value settings files: a record described by a ParseInfo table stored as a
// flat list of pairs whose keys are the dotted paths of its fields
// (tarn_settings.fullscreen), written and read in the struct text form:
//
//   version 2
//   Pair
//   <tab>K tarn_settings.fullscreen
//   <tab>V 0
//   EndPair
//
// The V line is left out for an empty value; "STRUCT" as a value opens one
// element of a struct array. Supported field types: PARSER_INT, PARSER_FLOAT,
// PARSER_STRING, PARSER_POOLEDSTRING, PARSER_STRUCTARRAY, PARSER_STRUCT and
// PARSER_EMBEDDEDSTRUCT (PARSER_START, PARSER_END and PARSER_IGNORE are
// skipped); a table with any other type fails a check.
#pragma once

#include "utilParser.h"

#include <string>

// One pair.
struct SettingsElem {
    const char* K;  // the key, pooled
    char* V;        // the value, heap copy; null for an empty value
};

// The list of pairs; its table has no closing keyword.
struct SettingsData {
    int version;          // 2 when written
    SettingsElem** Pair;  // growable array
};

extern ParseInfo parse_SettingsElem[];
extern ParseInfo parse_SettingsData[];

// Longest key the files may hold; longer keys are refused on load.
#define SETTINGS_MAX_KEY 255

// What a load of settings text refused: every line the reader could not take
// and every pair it could not apply is reported and skipped; the first one is
// kept here.
struct SettingsRefusal {
    int count;         // lines and pairs refused; 0 when the text read whole
    int line;          // the first one's line in the text (from 1), 0 when unknown
    char reason[384];  // why it was refused, as the console message says
};

// The settings text of record (new heap string the caller frees). Null, after an
// Errorf, when a value cannot be stored in the text form (a carriage return, or
// a line feed together with ">>" or a final ">").
char* settingsKVPairSaveToMem(const void* record, ParseInfo* table);
// Applies text to record: text starting with "tarn_settings" is the struct text
// form of table; "version N" with N >= 2 is the key/value form; anything else is
// the struct text form of legacy_table (reported and skipped when that is null).
// Blanks and blank lines before the first word do not change the form.
// The text is cut in place. Fields that no pair names keep their values; each bad
// pair is reported and skipped. When the key/value text is cut short, the pair it
// ends in is dropped and the complete ones before it are applied. refusal, when
// given, tells what was refused (count 0: the text read whole).
void settingsKVPairLoadFromMem(char* text, void* record, ParseInfo* table, ParseInfo* legacy_table,
                               SettingsRefusal* refusal = nullptr);
// disk_text as a file loader in text mode with comments removed reads it: CR
// LF and lone CR become LF, comments go (textUncomment's rules). New heap
// string the caller frees.
char* settingsReadableText(const char* disk_text);
// False, after reporting it ("Error: ... (line N)") and adding it to refusal
// (which must not be null) with its line, when disk_text holds a "/*" that no
// "*/" closes: every byte after it would be read as a comment. True when
// every comment of it is closed.
bool settingsCommentsClosed(const char* disk_text, SettingsRefusal* refusal);
// The settings text to write over a file whose bytes are disk_text now
// (comments, line ends and all), for a process whose record (size bytes, of
// table) was base when it last read or wrote the file and is mine now. A
// field whose pairs differ between base and mine (letter case counts) is this
// process's change; fields of an embedded record count one by one, a list as
// a whole. A file of the key/value form keeps every byte but the changes: the
// value of each block naming a changed field is replaced (its V line added
// after the K line, or dropped, as the value needs), a changed list's blocks
// give way to its new ones where the first of them stood, and a changed field
// the file does not name is appended as blocks of its own, in the file's line
// ends; a comment among the bytes taken out stays, on a line of its own when
// its lines go. A field this process did not change stays as the file has
// it, and out of it when the file does not name it. The edited text is kept
// only when it reads back as it should, over base and over an empty record
// (every field as the file's text gives it, with the changes): otherwise the
// result is null, the console has what went wrong and not_edited, when
// given, names the changed settings that cannot be written so (the file is
// then left as it is, never written anew). A file of an older form is
// written anew whole in the key/value form: its values, base's for what it
// does not name, mine's changes. Null as well when disk_text does not read
// whole (refusal, when given, tells why; a "/*" never closed counts) or when
// the result cannot be written as text (after an Errorf). New heap string the
// caller frees.
char* settingsKVPairMergeToMem(const char* disk_text, const void* mine, const void* base, ParseInfo* table, size_t size,
                               ParseInfo* legacy_table, SettingsRefusal* refusal = nullptr,
                               std::string* not_edited = nullptr);
// Test-program seam: a test may define this function (programs do not, so the
// weak reference stays null). The merge calls it with the edited text before
// it reads that text back.
void settingsMergeTestSpoil(std::string* edited) __attribute__((weak));
// settingsKVPairSaveToMem written to path (search folders; the file is replaced
// only once the whole text is on disk). False when nothing was written.
bool settingsKVPairSave(const char* path, const void* record, ParseInfo* table);
// Reads path (comments removed) and applies it with no legacy table; a missing
// file changes nothing.
void settingsKVPairLoad(const char* path, void* record, ParseInfo* table);
// Applies one pair: key is the dotted path below table, full_key the whole key
// (used in messages only). record must not be null. Problems are printed and the
// field keeps its value: an unknown name, a wrong shape, a key longer than
// SETTINGS_MAX_KEY, a float that is not finite, a struct-array field before any
// "STRUCT" pair for that array. False when the pair was refused so.
bool settingsDeserializeOne(const char* full_key, const char* key, const char* value, void* record, ParseInfo* table);
