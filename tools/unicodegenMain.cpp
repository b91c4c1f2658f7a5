// unicodegen UNICODEDATA OVERRIDES OUT.cpp: writes the engine's look-alike
// table as C++ source.
#include "toolFiles.h"
#include "unicodeLookalike.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: unicodegen UnicodeData.txt OVERRIDES OUT.cpp\n");
        return 2;
    }
    UnicodeDatabase db;
    LookalikeOverrides overrides;
    if (!unicodeReadDatabase(argv[1], &db) || !unicodeReadOverrides(argv[2], &overrides))
        return 1;
    std::string source = unicodeTableSource(db, overrides, 0x80, 0x1F768);
    std::filesystem::path out(argv[3]);
    return toolMakeDir(out.parent_path()) && toolWriteFile(out, source) ? 0 : 1;
}
