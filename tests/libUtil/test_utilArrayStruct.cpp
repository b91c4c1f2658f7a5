// Destroying arrays of struct-parser records. Built once the struct parser is
// part of the library.
#if __has_include("utilParser.h")

#include "utilArrayStruct.h"

#include "testSupport.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

struct Rec {
    char* name;
    int* values;
    int n;
};

ParseInfo rec_table[] = {
    {"Name", PARSER_STRING, offsetof(Rec, name), 0, nullptr, 0, {}},
    {"Values", PARSER_INTARRAY, offsetof(Rec, values), 0, nullptr, 0, {}},
    {"N", PARSER_INT, offsetof(Rec, n), 0, nullptr, 0, {}},
    {"End", PARSER_END, 0, 0, nullptr, 0, {}},
    {nullptr, 0, 0, 0, nullptr, 0, {}},
};

int freed_records;
int freed_named;
void countingFree(void* record) {
    // The record's own fields were released and zeroed before it is freed.
    if (!((Rec*)record)->name && !((Rec*)record)->values)
        freed_named++;
    freed_records++;
    free(record);
}

TEST(ArrayStruct, DestroysEveryRecordAndTheArray) {
    parserRegisterParseInfo(rec_table, nullptr, countingFree);
    Rec** recs = nullptr;
    for (int i = 0; i < 3; i++) {
        Rec* r = (Rec*)calloc(1, sizeof(Rec));
        r->name = strdup("record");
        _array32Add(&r->values, i);
        r->n = i;
        _arrayAdd(&recs, r);
    }
    freed_records = freed_named = 0;
    _arrayDestroyStruct(&recs, rec_table);
    EXPECT_EQ(recs, nullptr);
    EXPECT_EQ(freed_records, 3);
    EXPECT_EQ(freed_named, 3);  // owned strings and arrays released (the leak checker confirms)

    Rec** none = nullptr;
    _arrayDestroyStruct(&none, rec_table);  // a null array stays null
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(freed_records, 3);
}

}  // namespace

#endif
