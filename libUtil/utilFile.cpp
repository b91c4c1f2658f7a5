// Files: search folders, loads and writes, backups, listings, path parts.
#include "utilFile.h"

#include "utilArray.h"
#include "utilAssert.h"
#include "utilAsync.h"
#include "utilFileSystem.h"
#include "utilFileWrap.h"
#include "utilHashTable.h"
#include "utilHashTable2.h"
#include "utilPackFile.h"
#include "utilPerf.h"
#include "utilRand.h"
#include "utilStrSafe.h"
#include "utilString.h"
#include "utilSystem.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

char** g_file_override_dirs = nullptr;
char g_file_default_dir[FILE_PATH_MAX] = "";
char** g_file_core_dirs = nullptr;

namespace {

bool s_case_insensitive = false;
bool s_exists_cache_on = false;
HashTable2<const char*, int>* s_exists_cache = nullptr;

struct ReloadCallbackEntry {
    FileReloadCallback callback;
    char* prefix;
};
ReloadCallbackEntry** s_reload_callbacks = nullptr;
bool s_reload_enabled = true;

struct RandomPickEntry {
    char* folder;
    char** files;
};
HashTable* s_random_cache = nullptr;

// Copies name into out with every "\" turned into "/". False when it does not fit.
bool copyWithSlashes(char* out, size_t out_size, const char* name) {
    size_t len = strlen(name);
    if (len >= out_size)
        return false;
    for (size_t i = 0; i <= len; i++)
        out[i] = name[i] == '\\' ? '/' : name[i];
    return true;
}

// Copies path into out whole. A path that does not fit leaves out empty: a cut
// path could name another file, and an empty one opens nothing.
void putPath(char* out, size_t out_size, const char* path) {
    if (!out_size)
        return;
    size_t len = strlen(path);
    if (len >= out_size) {
        out[0] = 0;
        return;
    }
    memcpy(out, path, len + 1);
}

// A file found in a search folder: its name is case-checked (Windows), then
// copied out whole.
void putFound(char* out, size_t out_size, const char* path) {
    fileCheckCase(path);
    putPath(out, out_size, path);
}

// Formats a candidate path; false when it did not fit (a cut path could name
// another file, so such a candidate is treated as absent).
bool formatCandidate(char* out, size_t out_size, const char* a, const char* sep, const char* b) {
    int n = snprintf(out, out_size, "%s%s%s", a, sep, b);
    return n >= 0 && (size_t)n < out_size;
}

}  // namespace

// ---------------------------------------------------------------------------
// Names from outside
// ---------------------------------------------------------------------------

const char* fileUnsafeNameReason(const char* name) {
    if (!name)
        return "no name";
    if (!name[0])
        return "empty name";
    if (strlen(name) >= FILE_PATH_MAX)
        return "name too long";
    if (name[0] == '/' || name[0] == '\\')
        return "absolute path";
    const char* component = name;
    for (const char* p = name;; p++) {
        unsigned char c = (unsigned char)*p;
        if (c == '/' || c == 0) {
            size_t len = (size_t)(p - component);
            if (len == 0)
                return "empty path component";
            if (len == 1 && component[0] == '.')
                return "\".\" path component";
            if (len == 2 && component[0] == '.' && component[1] == '.')
                return "\"..\" path component";
            if (c == 0)
                break;
            component = p + 1;
            continue;
        }
        if (c == '\\')
            return "backslash";
        if (c == ':')
            return "colon (drive or pack name)";
        if (c < 0x20 || c == 0x7F)
            return "control character";
    }
    return nullptr;
}

bool fileIsSafeRelativeName(const char* name) {
    return fileUnsafeNameReason(name) == nullptr;
}

bool fileCheckSafeRelativeName(const char* name, const char* what) {
    const char* reason = fileUnsafeNameReason(name);
    if (!reason)
        return true;
    // Control characters are not echoed: show the name with them replaced.
    char shown[256];
    size_t i = 0;
    for (const char* p = name ? name : ""; *p && i + 1 < sizeof(shown); p++, i++) {
        unsigned char c = (unsigned char)*p;
        shown[i] = (c < 0x20 || c == 0x7F) ? '?' : (char)c;
    }
    shown[i] = 0;
    Errorf("Refusing unsafe file name \"%s\" from %s: %s", shown, what ? what : "outside", reason);
    return false;
}

// ---------------------------------------------------------------------------
// Search folders and name resolution
// ---------------------------------------------------------------------------

void fileAddSearchDir(const char* folder, bool override) {
    if (!dirExists(folder))
        return;
    char* copy = strdup(folder);
    if (override)
        _arrayAdd(&g_file_override_dirs, copy);
    else
        _arrayAdd(&g_file_core_dirs, copy);
    dirWatchStartOnce();
    dirWatchStart(folder);
}

void fileSearchDirsClear() {
    _arrayDestroyEx(&g_file_override_dirs, free);
    _arrayDestroyEx(&g_file_core_dirs, free);
}

void fileSetDefaultDir(const char* text) {
    strcpy_s(g_file_default_dir, text);
    size_t len = strlen(g_file_default_dir);
    if (len && g_file_default_dir[len - 1] != '/')
        strcat_s(g_file_default_dir, "/");
}

const char* fileGetDefaultDir() {
    return g_file_default_dir;
}

bool fileIsAbsolutePath(const char* fname) {
    assert_util(fname);
    if (fname[0] == '/')
        return true;
    if (fname[0] && fname[1] == ':')
        return true;
    if (fname[0] == '.' && fname[1] == '/')
        return true;
    return false;
}

void fileLocate_s(char* out, size_t out_size, const char* name, bool* is_override) {
    char fixed[FILE_PATH_MAX];
    char candidate[FILE_PATH_MAX];
    if (is_override)
        *is_override = false;
    if (!copyWithSlashes(fixed, sizeof(fixed), name)) {
        // Longer than any path: a cut copy could name another file, so the
        // result is empty, which opens nothing.
        if (out_size)
            out[0] = 0;
        return;
    }
    putPath(out, out_size, fixed);
    if (fileIsAbsolutePath(fixed))
        return;
    for (int i = 0; i < _arrayGetSize(&g_file_override_dirs); i++) {
        if (formatCandidate(candidate, sizeof(candidate), g_file_override_dirs[i], "/", fixed) &&
            fileExistsRaw(candidate)) {
            putFound(out, out_size, candidate);
            if (is_override)
                *is_override = true;
            return;
        }
    }
    bool default_fits = formatCandidate(candidate, sizeof(candidate), g_file_default_dir, "", fixed);
    if (default_fits && fileExistsRaw(candidate)) {
        putFound(out, out_size, candidate);
        return;
    }
    char fallback[FILE_PATH_MAX];
    strcpy_s(fallback, default_fits ? candidate : fixed);
    for (int i = 0; i < _arrayGetSize(&g_file_core_dirs); i++) {
        if (formatCandidate(candidate, sizeof(candidate), g_file_core_dirs[i], "/", fixed) &&
            fileExistsRaw(candidate)) {
            putFound(out, out_size, candidate);
            return;
        }
    }
    putPath(out, out_size, fallback);
}

void fileLocateForWrite_s(char* out, size_t out_size, const char* name) {
    bool is_override = false;
    fileLocate_s(out, out_size, name, &is_override);
    if (is_override || !out_size || !out[0])
        return;
    char fixed[FILE_PATH_MAX];
    if (!copyWithSlashes(fixed, sizeof(fixed), name) || fileIsAbsolutePath(fixed))
        return;
    // Core folders hold the program's own data and are never written: the
    // name goes to the default folder even when a core folder holds it.
    char candidate[FILE_PATH_MAX];
    if (formatCandidate(candidate, sizeof(candidate), g_file_default_dir, "", fixed))
        putPath(out, out_size, candidate);
    else
        out[0] = 0;
}

void fileLocateCS_s(char* out, size_t out_size, const char* name) {
    char candidate[FILE_PATH_MAX];
    for (int i = 0; i < _arrayGetSize(&g_file_override_dirs); i++) {
        if (formatCandidate(candidate, sizeof(candidate), g_file_override_dirs[i], "/", name)) {
            forwardSlashes(candidate);
            if (fileExistsRawCS(candidate)) {
                putPath(out, out_size, candidate);
                return;
            }
        }
    }
    char fallback[FILE_PATH_MAX];
    if (!formatCandidate(fallback, sizeof(fallback), g_file_default_dir, "", name))
        putPath(fallback, sizeof(fallback), name);
    forwardSlashes(fallback);
    if (fileExistsRawCS(fallback)) {
        putPath(out, out_size, fallback);
        return;
    }
    for (int i = 0; i < _arrayGetSize(&g_file_core_dirs); i++) {
        if (formatCandidate(candidate, sizeof(candidate), g_file_core_dirs[i], "/", name)) {
            forwardSlashes(candidate);
            if (fileExistsRawCS(candidate)) {
                putPath(out, out_size, candidate);
                return;
            }
        }
    }
    putPath(out, out_size, fallback);
}

// ---------------------------------------------------------------------------
// Existence and metadata
// ---------------------------------------------------------------------------

bool fileExistsRaw(const char* path) {
    return fsKind(path) == FS_FILE;
}

bool fileExists(const char* name) {
    if (s_exists_cache_on && s_exists_cache) {
        int answer = 0;
        if (s_exists_cache->find(name, &answer))
            return answer != 0;
    }
    bool found = fileWrapStat(name, nullptr, nullptr);
    if (s_exists_cache_on && s_exists_cache) {
        char* copy = strdup(name);
        if (!s_exists_cache->add(copy, found ? 1 : 0, false))
            free(copy);
    }
    return found;
}

void fileExistsCacheEnable(bool enable) {
    if (enable) {
        if (!s_exists_cache)
            s_exists_cache = new HashTable2<const char*, int>(4, hashString, cmpString);
    } else if (s_exists_cache) {
        for (auto it = s_exists_cache->begin(); it != s_exists_cache->end(); ++it)
            free((void*)it.key());
        s_exists_cache->clear();
    }
    s_exists_cache_on = enable;
}

int fileStat(const char* name, struct stat* st) {
    char path[FILE_PATH_MAX];
    fileLocate_s(path, name);
    return fsStat(path, st) ? 0 : -1;
}

bool dirExists(const char* name) {
    struct stat st;
    if (fileStat(name, &st) != 0)
        return false;
    return (st.st_mode & S_IFMT) == S_IFDIR;
}

s64 fileLastChanged(const char* name) {
    s64 time = 0;
    if (!fileWrapStat(name, &time, nullptr))
        return -1;
    return time;
}

s64 fsize(const char* name) {
    return fileWrapSize(name);
}

s64 fsizeCS(const char* path) {
    FILE* f = fopenCS(path, "rb");
    if (!f)
        return 0;
    s64 size = 0;
    if (fseeko(f, 0, SEEK_END) == 0)
        size = (s64)ftello(f);
    fclose(f);
    return size < 0 ? 0 : size;
}

// ---------------------------------------------------------------------------
// Opening, loading and writing
// ---------------------------------------------------------------------------

FILE* fileOpen(const char* name, const char* mode) {
    char path[FILE_PATH_MAX];
    if (mode && strpbrk(mode, "wa+"))
        fileLocateForWrite_s(path, sizeof(path), name);
    else
        fileLocate_s(path, name);
    return fsOpen(path, mode);
}

bool fileSizeLoadable(s64 size) {
    // The buffer's length and every difference of pointers into it must fit
    // ptrdiff_t: a size cut to a 32-bit size_t would allocate a few bytes and
    // then read the whole file into them.
    return size >= 0 && (u64)size < (u64)PTRDIFF_MAX;
}

char* fload(const char* name, const char* mode, s64* length_out) {
    s64 size = 0;
    FileWrap* fw = fileWrapOpen(name, &size);
    if (!fw) {
        if (length_out)
            *length_out = 0;
        return nullptr;
    }
    char* ret = fileSizeLoadable(size) ? (char*)malloc((size_t)size + 1) : nullptr;
    if (!ret) {
        // Too large to hold: told by the size, as a missing file is by 0.
        fileWrapClose(fw);
        if (length_out)
            *length_out = size;
        return nullptr;
    }
    size_t got = 0;
    // Reads in slices so that sizes above the read count's range still load.
    while ((s64)got < size) {
        s64 left = size - (s64)got;
        unsigned want = left > (1 << 30) ? (1u << 30) : (unsigned)left;
        unsigned n = fileWrapRead(fw, ret + got, want);
        got += n;
        if (n < want)
            break;
    }
    fileWrapClose(fw);
    ret[got] = 0;
    s64 length = (s64)got;
    if (mode && strchr(mode, 't')) {
        char* dst = ret;
        for (const char* src = ret; *src; src++) {
            if (*src == '\r') {
                *dst++ = '\n';
                if (src[1] == '\n')
                    src++;
            } else {
                *dst++ = *src;
            }
        }
        *dst = 0;
        length = dst - ret;
        char* shrunk = (char*)realloc(ret, (size_t)length + 1);
        if (shrunk)
            ret = shrunk;
    }
    if (length_out)
        *length_out = length;
    return ret;
}

char* fload_commented(const char* name, const char* mode, s64* length_out, bool hash_comments, bool keep_blocks) {
    s64 length = 0;
    char* data = fload(name, mode, &length);
    if (!data) {
        if (length_out)
            *length_out = length;
        return nullptr;
    }
    return textUncomment(data, length, length_out, hash_comments, keep_blocks);
}

char* textUncomment(char* data, s64 length, s64* length_out, bool hash_comments, bool keep_blocks) {
    s64 start = 0;
    if (length > 2 && (u8)data[0] == 0xEF && (u8)data[1] == 0xBB && (u8)data[2] == 0xBF)
        start = 3;
    bool line = false, block = false, quoted = false, angle = false;
    s64 out = 0;
    for (s64 i = start; i < length; i++) {
        char c = data[i];
        char n = data[i + 1];  // data[length] is the terminating NUL
        if (!line && !block && !quoted && !angle) {
            if (!hash_comments && c == '/' && n == '*')
                block = true;
            else if ((hash_comments && c == '#') || (!hash_comments && c == '/' && n == '/'))
                line = true;
            else if (c == '"')
                quoted = true;
            else if (keep_blocks && c == '<' && n == '<')
                angle = true;
        } else if (quoted && c == '"') {
            quoted = false;
        } else if (angle && c == '>' && n == '>') {
            angle = false;
        }
        if ((!line && !block) || c == '\n')
            data[out++] = c;
        if (c == '\n') {
            line = false;
            quoted = false;
        }
        if (block && c == '*' && n == '/') {
            block = false;
            i++;
        }
    }
    if (out != length) {
        data[out] = 0;
        char* shrunk = (char*)realloc(data, (size_t)out + 1);
        if (shrunk)
            data = shrunk;
    }
    if (length_out)
        *length_out = out;
    return data;
}

bool fileWriteAtomic(const char* path, const void* data, size_t size) {
    return fsWriteAtomic(path, data, size);
}

bool fdump(const char* name, const char* mode, const void* data, s64 length) {
    if (length < 0 || (!data && length))
        return false;
    if (packfileIsPackFile(name)) {
        if (length > 0x7FFFFFFE)
            return false;
        packfilePut(name, data, (int)length);
        return true;
    }
    char path[FILE_PATH_MAX];
    fileLocateForWrite_s(path, sizeof(path), name);
    if (!path[0])
        return false;
    makeDirsForFile(path);
    if (mode && strchr(mode, 'a')) {
        // Appending adds to the file in place; a failure cannot touch what was there.
        FILE* f = fsOpen(path, mode);
        if (!f)
            return false;
        bool ok = length == 0 || fwrite(data, 1, (size_t)length, f) == (size_t)length;
        if (fflush(f) != 0)
            ok = false;
        if (fclose(f) != 0)
            ok = false;
        return ok;
    }
    return fileWriteAtomic(path, data, (size_t)length);
}

void makeDirsForFile(const char* path) {
    char buf[FILE_PATH_MAX];
    if (strlen(path) >= sizeof(buf))
        return;  // the folders of a cut path are not the path's
    strcpy_s(buf, path);
    forwardSlashes(buf);
    for (char* p = buf; *p; p++) {
        if (*p != '/' || p == buf)
            continue;
        *p = 0;
        fsMakeDir(buf);
        *p = '/';
    }
}

bool fileDelete(const char* path) {
    return fsDelete(path);
}

bool fileRename(const char* from, const char* to) {
    return fsRename(from, to);
}

bool fileBackup(const char* path, int n) {
    if (!fileExistsRaw(path))
        return true;
    char name[FILE_PATH_MAX];
    char prev[FILE_PATH_MAX];
    if (strlen(path) + 5 >= FILE_PATH_MAX)
        return false;
    int i = 0;
    for (;; i++) {
        if (n && i >= n)
            break;
        sprintf_s(name, "%s.%03d", path, i);
        if (!fileExistsRaw(name))
            break;
    }
    // Shift down; each rename replaces its target in one step, so a failed
    // move leaves every backup where it was.
    for (int k = i; k >= 1; k--) {
        sprintf_s(name, "%s.%03d", path, k);
        sprintf_s(prev, "%s.%03d", path, k - 1);
        if (!fileRename(prev, name))
            return false;
    }
    sprintf_s(name, "%s.%03d", path, 0);
    return fileRename(path, name);
}

// ---------------------------------------------------------------------------
// Listing
// ---------------------------------------------------------------------------

namespace {

struct MapDirFilesState {
    HashTable2<const char*, int>* seen;
};

struct ListFolderContext {
    MapDirFilesState* state;
    const MapDirFilesParam* param;
};

void listDiskEntry(const char* name, bool is_folder, void* user) {
    ListFolderContext* ctx = (ListFolderContext*)user;
    if (ctx->state->seen->find_idx(name) >= 0)
        return;
    ctx->state->seen->add(strdup(name), 1, false);
    ctx->param->callback(name, name[0] == '.', is_folder, ctx->param->user);
}

void listDiskFolder(const char* dir_path, MapDirFilesState* state, const MapDirFilesParam* param) {
    ListFolderContext ctx = {state, param};
    fsListFolder(dir_path, listDiskEntry, &ctx);
}

}  // namespace

void mapDirFiles(const MapDirFilesParam* param) {
    MapDirFilesState state;
    state.seen = new HashTable2<const char*, int>(16, hashString, cmpString);
    char path[FILE_PATH_MAX];
    if (!param->skip_override) {
        for (int i = 0; i < _arrayGetSize(&g_file_override_dirs); i++) {
            if (formatCandidate(path, sizeof(path), g_file_override_dirs[i], "/", param->folder))
                listDiskFolder(path, &state, param);
        }
    }
    if (formatCandidate(path, sizeof(path), g_file_default_dir, "", param->folder))
        listDiskFolder(path, &state, param);
    for (int i = 0; i < _arrayGetSize(&g_file_core_dirs); i++) {
        if (formatCandidate(path, sizeof(path), g_file_core_dirs[i], "/", param->folder))
            listDiskFolder(path, &state, param);
    }
    for (auto it = state.seen->begin(); it != state.seen->end(); ++it)
        free((void*)it.key());
    delete state.seen;
}

void mapDirFiles(const char* folder, MapDirFilesCallback callback, void* user) {
    MapDirFilesParam param = {false, folder, callback, user};
    mapDirFiles(&param);
}

namespace {

// Folder links can form loops; the walk stops this many levels down.
const int kEnumMaxDepth = 32;

struct EnumFileNamesData {
    char** result;
    const char* ext;
    char folder[FILE_PATH_MAX];
    char prefix[FILE_PATH_MAX];
    int depth;
};

void enumFileNamesCallback(const char* name, bool starts_with_dot, bool is_folder, void* user) {
    EnumFileNamesData* data = (EnumFileNamesData*)user;
    if (starts_with_dot)
        return;
    if (!is_folder) {
        if (data->ext && data->ext[0] && !strEndsWith(name, data->ext))
            return;
        _arrayAdd(&data->result, strdupf("%s%s", data->prefix, name));
        return;
    }
    if (data->depth >= kEnumMaxDepth) {
        printf_wrapped("enumFileNames: %s%s is nested too deeply, not listed\n", data->prefix, name);
        return;
    }
    char saved_folder[FILE_PATH_MAX];
    char saved_prefix[FILE_PATH_MAX];
    strcpy_s(saved_folder, data->folder);
    strcpy_s(saved_prefix, data->prefix);
    size_t len = strlen(data->folder);
    const char* sep = (len && data->folder[len - 1] == '/') ? "" : "/";
    int n1 = snprintf(data->folder, sizeof(data->folder), "%s%s%s/", saved_folder, sep, name);
    int n2 = snprintf(data->prefix, sizeof(data->prefix), "%s%s/", saved_prefix, name);
    if (n1 >= 0 && (size_t)n1 < sizeof(data->folder) && n2 >= 0 && (size_t)n2 < sizeof(data->prefix)) {
        data->depth++;
        mapDirFiles(data->folder, enumFileNamesCallback, data);
        data->depth--;
    }
    strcpy_s(data->folder, saved_folder);
    strcpy_s(data->prefix, saved_prefix);
}

}  // namespace

char** enumFileNames(const char* folder, const char* ext) {
    EnumFileNamesData* data = (EnumFileNamesData*)calloc(1, sizeof(EnumFileNamesData));
    assert_util(data);
    data->ext = ext;
    if (strlen(folder) >= sizeof(data->folder)) {  // a cut name would list another folder
        free(data);
        return nullptr;
    }
    strcpy_s(data->folder, folder);
    mapDirFiles(folder, enumFileNamesCallback, data);
    packfileEnumFilenames(nullptr, &data->result, folder, ext);
    char** result = data->result;
    free(data);
    return result;
}

void fileAllowCaseInsensitiveSearch(bool allow) {
    s_case_insensitive = allow;
}

namespace {
// The last entry of a folder whose name equals the wanted one without regard to case.
struct CaseSearch {
    const char* dir_name;
    const char* file_part;
    char* out;
    size_t out_size;
    bool found;
};

void caseSearchEntry(const char* name, bool is_folder, void* user) {
    (void)is_folder;
    CaseSearch* search = (CaseSearch*)user;
    if (strcasecmp(name, search->file_part) != 0)
        return;
    char candidate[FILE_PATH_MAX];
    if (!formatCandidate(candidate, sizeof(candidate), search->dir_name, "/", name))
        return;
    if (strlen(candidate) >= search->out_size)
        return;
    strcpy_s(search->out, search->out_size, candidate);
    search->found = true;
}
}  // namespace

bool fileCaseInsensitiveSearch(char* out, size_t out_size, const char* path) {
    if (!s_case_insensitive)
        return false;
    if (strlen(path) >= FILE_PATH_MAX)
        return false;
    char dir_name[FILE_PATH_MAX];
    if (!fileGetDirName(dir_name, path))
        return false;
    const char* file_part = fileGetName(path);
    CaseSearch search = {dir_name, file_part, out, out_size, false};
    if (!fsListFolder(dir_name, caseSearchEntry, &search))
        return false;
    bool found = search.found;
    if (found)
        printf_wrapped("CaseInsensitiveFilesystem: Found %s for %s\n", out, path);
    return found;
}

bool fileRandomFromFolder(char* out, size_t out_size, const char* folder, const char** exts, u32 seed) {
    AutoTimer timer("fileRandomFromFolder");
    if (!s_random_cache)
        s_random_cache = hashtableCreate(16, 1);
    void* value = nullptr;
    RandomPickEntry* entry = nullptr;
    if (hashtableFind(s_random_cache, folder, &value)) {
        entry = (RandomPickEntry*)value;
    } else {
        AutoTimer miss_timer("CacheMiss");
        entry = (RandomPickEntry*)calloc(1, sizeof(RandomPickEntry));
        assert_util(entry);
        entry->folder = strdup(folder);
        hashtableAdd(s_random_cache, folder, entry);
        entry->files = enumFileNames(folder, "");
        for (int i = _arrayGetSize(&entry->files) - 1; i >= 0; i--) {
            bool keep = false;
            for (int k = 0; k < _arrayGetSize(&exts) && !keep; k++)
                keep = strEndsWith(entry->files[i], exts[k]);
            if (!keep)
                free(_arrayRemoveIdx(&entry->files, i));
        }
    }
    int count = _arrayGetSize(&entry->files);
    if (!count)
        return false;
    u32 seed_copy = seed;
    int idx = randSeededInt(&seed_copy, count);
    // A cut path would name another file: refuse what does not fit.
    int n = snprintf(out, out_size, "%s/%s", folder, entry->files[idx]);
    if (n < 0 || (size_t)n >= out_size) {
        if (out_size)
            out[0] = 0;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Path parts
// ---------------------------------------------------------------------------

const char* fileGetName(const char* path) {
    const char* slash = strrchr(path, '/');
    const char* back = strrchr(path, '\\');
    const char* last = slash > back ? slash : back;
    return last ? last + 1 : path;
}

const char* fileGetExt(const char* path) {
    const char* name = fileGetName(path);
    const char* dot = strrchr(name, '.');
    return dot ? dot + 1 : name + strlen(name);
}

char* fileGetBaseName(char* out, size_t out_size, const char* path) {
    if (out != path)
        strcpy_s(out, out_size, path);
    char* dot = strrchr(out, '.');
    if (dot)
        *dot = 0;
    return out;
}

char* fileGetDirName(char* out, size_t out_size, const char* path) {
    if (out != path)
        strcpy_s(out, out_size, path);
    forwardSlashes(out);
    char* slash = strrchr(out, '/');
    if (!slash) {
        out[0] = 0;
        return nullptr;
    }
    *slash = 0;
    return out;
}

char* fileChangeExtension(char* out, size_t out_size, const char* path, const char* ext) {
    if (out != path)
        strcpy_s(out, out_size, path);
    char* dot = strrchr(out, '.');
    if (!dot)
        return nullptr;
    *dot = 0;
    strcat_s(out, out_size, ext);
    return out;
}

// ---------------------------------------------------------------------------
// Reload callbacks and the rest
// ---------------------------------------------------------------------------

void addReloadCallback(const char* prefix, FileReloadCallback callback) {
    ReloadCallbackEntry* entry = (ReloadCallbackEntry*)calloc(1, sizeof(ReloadCallbackEntry));
    assert_util(entry);
    entry->callback = callback;
    entry->prefix = strdup(prefix);
    forwardSlashes(entry->prefix);
    _arrayAdd(&s_reload_callbacks, entry);
    dirWatchStartOnce();
}

void checkReloadCallbacks() {
    if (s_reload_enabled)
        dirWatchProcessChanges();
}

void fireReloadCallbacks(const char* path) {
    for (int i = 0; i < _arrayGetSize(&s_reload_callbacks); i++) {
        if (strStartsWith(path, s_reload_callbacks[i]->prefix))
            s_reload_callbacks[i]->callback(path);
    }
}

void fileDisableReloadCallbacks() {
    s_reload_enabled = false;
}

namespace {

// Splits a command text into arguments: blanks separate, double quotes group.
char** splitCommand(const char* command) {
    char** args = nullptr;
    const char* p = command;
    while (*p) {
        while (*p == ' ' || *p == '\t')
            p++;
        if (!*p)
            break;
        size_t cap = strlen(p) + 1;
        char* arg = (char*)malloc(cap);
        assert_util(arg);
        size_t len = 0;
        bool in_quotes = false;
        while (*p && (in_quotes || (*p != ' ' && *p != '\t'))) {
            if (*p == '"')
                in_quotes = !in_quotes;
            else
                arg[len++] = *p;
            p++;
        }
        arg[len] = 0;
        _arrayAdd(&args, arg);
    }
    return args;
}

}  // namespace

void system_detatch(const char* command) {
    char* copy = strdup(command);
    asyncInNewThread([copy]() {
        char** args = splitCommand(copy);
        int count = _arrayGetSize(&args);
        if (count) {
            char** argv = (char**)calloc((size_t)count + 1, sizeof(char*));
            assert_util(argv);
            for (int i = 0; i < count; i++)
                argv[i] = args[i];
            if (!fsRunAndWait(argv))
                printf_wrapped("Could not start %s\n", argv[0]);
            free(argv);
        }
        _arrayDestroyEx(&args, free);
        free(copy);
    });
}

bool fileWaitForExclusiceAccess(const char* name) {
    char path[FILE_PATH_MAX];
    fileLocate_s(path, name);
    int misses = 0;
    for (int tries = 0; tries < 2000; tries++) {
        if (fsTryExclusive(path))
            return true;
        if (!fileExists(name)) {
            if (++misses >= 21)
                return false;
        }
        utilSleep(1);
    }
    return false;
}
