// FileWrap: one read handle for disk files and pack entries.
#include "utilFileWrap.h"

#include "utilArray.h"
#include "utilAssert.h"
#include "utilFile.h"
#include "utilFileSystem.h"
#include "utilPackFile.h"
#include "utilStrSafe.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Forms "a" + sep + "b"; false when it does not fit (a cut path could name
// another file, so it is not tried).
bool formatPath(char* out, size_t size, const char* a, const char* sep, const char* b) {
    int n = snprintf(out, size, "%s%s%s", a, sep, b);
    return n >= 0 && (size_t)n < size;
}

FileWrap* openDisk(const char* path, s64* size_out) {
    FILE* f = fsOpenForReading(path);
    if (!f) {
        char found[FILE_PATH_MAX];
        if (fileCaseInsensitiveSearch(found, sizeof(found), path))
            f = fsOpenForReading(found);
    }
    if (!f)
        return nullptr;
    fileCheckCase(path);
    if (size_out) {
        fseeko(f, 0, SEEK_END);
        s64 size = (s64)ftello(f);
        fseeko(f, 0, SEEK_SET);
        *size_out = size < 0 ? 0 : size;
    }
    FileWrap* fw = (FileWrap*)calloc(1, sizeof(FileWrap));
    assert_util(fw);
    fw->kind = FILEWRAP_DISK;
    fw->file = f;
    fw->name = strdup(path);
    return fw;
}

FileWrap* openPack(const char* name, s64* size_out) {
    if (!packfileExists(name))
        return nullptr;
    FileWrap* fw = (FileWrap*)calloc(1, sizeof(FileWrap));
    assert_util(fw);
    fw->kind = FILEWRAP_PACK;
    int len = 0;
    fw->pack_data = packfileGet(name, &len);
    assert_util(fw->pack_data);
    fw->size = len;
    fw->position = 0;
    fw->name = strdup(name);
    if (size_out)
        *size_out = len;
    return fw;
}

// A folder counts as not found, as it does not open.
bool statDisk(const char* path, s64* time_out, s64* size_out) {
    FsKind kind = fsKind(path, time_out, size_out);
    if (kind == FS_MISSING) {
        char found[FILE_PATH_MAX];
        if (fileCaseInsensitiveSearch(found, sizeof(found), path))
            kind = fsKind(found, time_out, size_out);
    }
    return kind == FS_FILE;
}

bool statPack(const char* name, s64* time_out, s64* size_out) {
    int len = 0;
    const char* data = packfileGet(name, &len);
    if (!data)
        return false;
    if (time_out)
        *time_out = 1;
    if (size_out)
        *size_out = len;
    packfileRelease(name, data);
    return true;
}

// One search over the fixed order; the callbacks either open or stat.
template <class Disk, class Pack>
bool searchName(const char* name, Disk disk, Pack pack) {
    char fixed[FILE_PATH_MAX];
    size_t len = strlen(name);
    if (len >= sizeof(fixed))
        return false;
    for (size_t i = 0; i <= len; i++)
        fixed[i] = name[i] == '\\' ? '/' : name[i];
    if (packfileIsPackFile(fixed))
        return pack(fixed);
    if (fileIsAbsolutePath(fixed))
        return disk(fixed);
    char path[FILE_PATH_MAX];
    for (int i = 0; i < _arrayGetSize(&g_file_override_dirs); i++) {
        if (formatPath(path, sizeof(path), g_file_override_dirs[i], "/", fixed) && disk(path))
            return true;
    }
    if (pack(fixed))
        return true;
    if (formatPath(path, sizeof(path), g_file_default_dir, "", fixed) && disk(path))
        return true;
    for (int i = 0; i < _arrayGetSize(&g_file_core_dirs); i++) {
        if (formatPath(path, sizeof(path), g_file_core_dirs[i], "/", fixed) && disk(path))
            return true;
    }
    return false;
}

}  // namespace

FileWrap* fileWrapOpen(const char* name, s64* size_out) {
    FileWrap* fw = nullptr;
    searchName(
        name, [&](const char* path) { return (fw = openDisk(path, size_out)) != nullptr; },
        [&](const char* entry) { return (fw = openPack(entry, size_out)) != nullptr; });
    if (!fw && size_out)
        *size_out = 0;
    return fw;
}

bool fileWrapStat(const char* name, s64* time_out, s64* size_out) {
    bool found = searchName(
        name, [&](const char* path) { return statDisk(path, time_out, size_out); },
        [&](const char* entry) { return statPack(entry, time_out, size_out); });
    if (!found) {
        if (time_out)
            *time_out = 0;
        if (size_out)
            *size_out = 0;
    }
    return found;
}

s64 fileWrapSize(const char* name) {
    s64 size = 0;
    if (!fileWrapStat(name, nullptr, &size))
        return 0;
    return size;
}

unsigned fileWrapRead(FileWrap* fw, void* buffer, unsigned count) {
    assert_util(fw);
    if (fw->kind == FILEWRAP_DISK)
        return (unsigned)fread(buffer, 1, count, fw->file);
    if (fw->kind == FILEWRAP_PACK) {
        unsigned buffer_size = count;
        assert_util(buffer_size < INT_MAX);
        int left = fw->size - fw->position;
        int n = (int)count < left ? (int)count : left;
        if (n <= 0)
            return 0;
        memcpy_s(buffer, buffer_size, fw->pack_data + fw->position, (size_t)n);
        fw->position += n;
        return (unsigned)n;
    }
    assert_util(0);
    return 0;
}

char* fileWrapTok(FileWrap* fw, const char* delimiters) {
    char token[FILEWRAP_TOKEN_MAX + 1];
    size_t len = 0;
    bool cut = false;
    char c = 0;
    // Skip leading delimiters (a 0 byte counts as one).
    for (;;) {
        if (fileWrapRead(fw, &c, 1) != 1)
            return nullptr;
        if (c && !strchr(delimiters, c))
            break;
    }
    for (;;) {
        if (len < FILEWRAP_TOKEN_MAX)
            token[len++] = c;
        else
            cut = true;
        if (fileWrapRead(fw, &c, 1) != 1)
            break;
        if (!c || strchr(delimiters, c))
            break;
    }
    token[len] = 0;
    if (cut)
        printf_wrapped("fileWrapTok: token longer than %d bytes cut in %s\n", FILEWRAP_TOKEN_MAX,
                       fw->name ? fw->name : "(file)");
    return strdup(token);
}

bool fileWrapIsEOF(FileWrap* fw) {
    if (fw->kind == FILEWRAP_DISK)
        return feof(fw->file) != 0;
    if (fw->kind == FILEWRAP_PACK)
        return fw->position == fw->size;
    assert_util(0);
    return true;
}

void fileWrapClose(FileWrap*& fw) {
    if (!fw)
        return;
    if (fw->kind == FILEWRAP_DISK) {
        fclose(fw->file);
    } else if (fw->kind == FILEWRAP_PACK) {
        packfileRelease(fw->name, fw->pack_data);
    } else {
        assert_util(0);
    }
    free(fw->name);
    free(fw);
    fw = nullptr;
}

FileWrap* fileWrapWrapFile(FILE* file) {
    assert_util(file);
    FileWrap* fw = (FileWrap*)calloc(1, sizeof(FileWrap));
    assert_util(fw);
    fw->kind = FILEWRAP_DISK;
    fw->file = file;
    return fw;
}
