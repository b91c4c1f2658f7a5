// The old-layout file migration.
#include "luaDrivenMigrate.h"

#include "TarnTimer.h"
#include "fileIdentity.h"
#include "luaDriven.h"
#include "utilArray.h"
#include "utilAssert.h"
#include "utilFile.h"
#include "utilFileSystem.h"
#include "utilHashTable.h"
#include "utilHashTable2.h"
#include "utilMath.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* const IMAGES_PREFIX = "images/";

// The whole file at path on disk (no search folders, no packs), or null with
// length 0 when it cannot be read. The caller frees it.
char* readDiskFile(const char* path, long* length) {
    *length = 0;
    FILE* f = fopen(path, "rb");
    if (!f)
        return nullptr;
    char* bytes = nullptr;
    if (fseek(f, 0, SEEK_END) == 0) {
        long size = ftell(f);
        if (size >= 0 && fseek(f, 0, SEEK_SET) == 0) {
            bytes = (char*)malloc((size_t)size + 1);
            if (bytes && fread(bytes, 1, (size_t)size, f) == (size_t)size) {
                *length = size;
            } else {
                free(bytes);
                bytes = nullptr;
            }
        }
    }
    fclose(f);
    return bytes;
}

// Deletes root when it and copy hold the same non-empty bytes, then tries to
// remove root's folder (which succeeds only when it is now empty).
void deleteWhenEqual(const char* root, const char* copy) {
    long root_length, copy_length;
    char* root_bytes = readDiskFile(root, &root_length);
    char* copy_bytes = readDiskFile(copy, &copy_length);
    if (root_length != 0 && root_length == copy_length && memcmp(root_bytes, copy_bytes, (size_t)root_length) == 0) {
        fsDelete(root);
        char folder[4096];
        snprintf(folder, sizeof(folder), "%s", root);
        char* slash = strrchr(folder, '/');
        if (slash) {
            *slash = '\0';
            rmdir(folder);
        }
    }
    free(root_bytes);
    free(copy_bytes);
}

}  // namespace

void moveRootFiles() {
    moveRootFilesWith(displayStatusMessage);
}

void moveRootFilesWith(MigrateProgress progress) {
    if (progress)
        progress("Finalizing installation...");
    char** names = enumFileNames(".", "");
    HashTable2<const char*, int> set(nextHighestPowerOf2(128), hashString, cmpString);
    for (int i = _arrayGetSize(&names) - 1; i >= 0; i--)
        set.add(names[i], 1);

    char copy[4096];
    int total = 0, done = 0;
    for (auto it = set.begin(); it != set.end(); ++it) {
        snprintf(copy, sizeof(copy), "images/%s", it.key());
        total += set.find(copy, nullptr);
    }

    TarnTimer timer;
    timer.Start();
    for (auto it = set.begin(); it != set.end(); ++it) {
        const char* root = it.key();
        if (strncmp(root, IMAGES_PREFIX, strlen(IMAGES_PREFIX)) == 0)
            continue;
        if (snprintf(copy, sizeof(copy), "images/%s", root) >= (int)sizeof(copy))
            continue;
        if (!set.find(copy, nullptr) || !fileExistsRaw(root))
            continue;
        printf_wrapped("%s: exists in root and images\n", root);
        if (timer.GetValue() > 100) {
            timer.Reset();
            char text[1024];
            snprintf(text, sizeof(text), "Checking files (%d/%d)...", done, total);
            if (progress)
                progress(text);
        }
        // The same file through a link: deleting one would leave the other dangling.
        if (!sameFile(root, copy))
            deleteWhenEqual(root, copy);
        done++;
    }
    _arrayDestroyEx(&names, free);
}
