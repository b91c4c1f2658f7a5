// The character file: which one is chosen, loading its templates, and
// dropping them when the file changes on disk. The file comes from the game's
// data folder, which the updater writes, so every field is read with range
// checks and a bad line is reported and skipped.
#include "ScreenReaderText.h"
#include "ScreenReaderTextInternal.h"

#include "luaDrivenFiles.h"
#include "utilAssert.h"
#include "utilFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string chosen_path;
bool chosen;
bool chosen_in_game;
std::string loaded_path;
bool loaded;
std::vector<CharTemplate> read_chars;
int num_read_chars;
bool told_no_file;

// A decimal integer at p as atoi reads it (blanks, sign, digits; none reads
// as 0), saturated to the int range instead of overflowing. *digits tells
// whether any digit was read.
int readInt(const char* p, bool* digits) {
    char* end = nullptr;
    errno = 0;
    long v = strtol(p, &end, 10);
    *digits = end != p;
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return (int)v;
}

// Reads one template line; false (with the error printed) for a bad line.
bool parseTemplateLine(const char* file, const char* line, CharTemplate* out) {
    bool digits;
    int n = readInt(line, &digits);
    if (!digits || n < 1 || n > TEXT_MAX_GLYPH_COLUMNS) {
        printf_wrapped("Error %s: len=%d; line=\"%s\"\n", file, digits ? n : 0, line);
        return false;
    }
    memset(out, 0, sizeof(*out));
    out->width = n;
    const char* p = strchr(line, ',');
    for (int i = 0; p && i < 2 * n; i++) {
        int v = readInt(p + 1, &digits);
        if (i < n)
            out->solid[i] = v;
        else
            out->edge[i - n] = v;
        p = strchr(p + 1, ',');
    }
    if (!p) {
        printf_wrapped("Error %s: Incorrect token count; line=\"%s\"\n", file, line);
        return false;
    }
    const char* rest = p + 1;
    if (strlen(rest) > (size_t)TEXT_MAX_TEMPLATE_TEXT) {
        printf_wrapped(
            "Error %s: Incorrect token count: missing character or unexpected trailing data: \"%s\"; "
            "line=\"%s\"\n",
            file, rest, line);
        return false;
    }
    strcpy(out->text, rest);
    return true;
}

// Loads path into the table; an unreadable file keeps the old table and
// leaves nothing marked loaded, so the next parse tries again.
void loadCharacterFile(const char* path) {
    s64 length = 0;
    char* data = nullptr;
    if (chosen_in_game) {
        char located[4200];
        fileLocate_s(located, sizeof(located), path);
        bool outside = false;
        size_t size = 0;
        data = located[0] ? scriptReadInsideGame(located, &size, &outside) : nullptr;
        if (data)
            data = textUncomment(data, (s64)size, &length, false, false);
    } else {
        data = fload_commented(path, "rb", &length, false, false);
    }
    if (!data) {
        Errorf("Unable to read %s.  Restarting Pickwell or reinstalling may resolve this issue.", path);
        loaded = false;
        return;
    }
    printf_wrapped("Loading Character File %s...\n", path);
    std::vector<CharTemplate> table;
    char* save = nullptr;
    for (char* line = strtok_r(data, "\r\n", &save); line; line = strtok_r(nullptr, "\r\n", &save)) {
        CharTemplate t;
        if (parseTemplateLine(path, line, &t))
            table.push_back(t);
    }
    free(data);
    read_chars.swap(table);
    num_read_chars = (int)read_chars.size();
    printf_wrapped("Num characters: %d\n", num_read_chars);
    loaded_path = path;
    loaded = true;
}

}  // namespace

void atitdSetCharacterFile(const char* path, bool game_file) {
    if (!path || (chosen && chosen_path == path && chosen_in_game == game_file))
        return;
    chosen_path = path;
    chosen = true;
    chosen_in_game = game_file;
}

void atitdReloadCharacterFile(const char* path) {
    if (loaded && path && loaded_path == path) {
        if (num_read_chars) {
            printf_wrapped("Unloading character file: \"%s\"\n", path);
            num_read_chars = 0;
        }
        return;
    }
    printf_wrapped("Ignoring change to not-loaded character file: \"%s\"\n", path ? path : "");
}

const CharTemplate* textTemplates(int* count) {
    *count = num_read_chars;
    return read_chars.data();
}

bool textEnsureTemplates() {
    if (!chosen) {
        if (!told_no_file)
            printf_wrapped("No character file chosen\n");
        told_no_file = true;
        return false;
    }
    if (!num_read_chars || !loaded || loaded_path != chosen_path)
        loadCharacterFile(chosen_path.c_str());
    return true;
}
