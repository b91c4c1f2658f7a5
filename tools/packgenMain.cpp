// packgen FOLDER OUT.pack: writes a pack image holding every file below FOLDER
// under its relative path ("sub/name.txt").
#include "toolFiles.h"
#include "toolPack.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: packgen FOLDER OUT.pack\n");
        return 2;
    }
    std::string image;
    if (!toolPackFolder(argv[1], &image))
        return 1;
    std::filesystem::path out(argv[2]);
    return toolMakeDir(out.parent_path()) && toolWriteFile(out, image) ? 0 : 1;
}
