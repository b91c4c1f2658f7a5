// Shader text utilities.
#include "TarnShaderUtils.h"

#include "TarnShader.h"
#include "utilAssert.h"
#include "utilParser.h"
#include "utilSystem.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static const char PRAGMA_TAG[] = "#pragma tarn_param(";
// Longest pragma content read, plus its terminator.
#define PRAGMA_BUF_SIZE 1024

static int countLineBreaks(const char* start, const char* end) {
    int lines = 0;
    for (const char* c = start; c < end; c++)
        if (*c == '\n')
            lines++;
    return lines;
}

char* tarnShaderUtilExtractRendererSegment(const char* text, const char* start_tag, bool keep_end,
                                           const char* file_name, int* line_out) {
    *line_out = 0;
    const char* start = text ? strstr(text, start_tag) : nullptr;
    if (!start) {
        tarnShaderUtilErrorf("ERROR: Start tag '%s' not found in %s", start_tag, file_name);
        return nullptr;
    }
    *line_out = countLineBreaks(text, start);
    const char* end = strstr(start, "END");
    if (!end) {
        tarnShaderUtilErrorf("ERROR: End tag 'END' not found after '%s' in %s", start_tag, file_name);
        return nullptr;
    }
    size_t n = (size_t)(end - start);
    size_t size = keep_end ? n + 5 : n + 2;
    char* segment = (char*)calloc(size, 1);
    memcpy(segment, start, size - 2);
    segment[size - 2] = '\n';
    segment[size - 1] = '\0';
    return segment;
}

// Parses one pragma's content ("field value") into out when its first word is
// a field of fields; false when it is not.
static bool parsePragmaContent(char* content, void* out, ParseInfo* fields) {
    char* blank = strchr(content, ' ');
    if (!blank)
        return false;
    *blank = '\0';
    bool known = parseInfoFindIndex(fields, content) >= 0;
    *blank = ' ';
    if (!known)
        return false;
    parserLoadFromMem(content, out, fields, 0);
    return true;
}

void tarnShaderUtilExtractPragmas(char* text, void* out, ParseInfo* fields) {
    if (!text)
        return;
    const size_t tag_len = strlen(PRAGMA_TAG);
    char* pos = text;
    while ((pos = strstr(pos, PRAGMA_TAG)) != nullptr) {
        pos[0] = '/';
        pos[1] = '/';
        char* content = pos + tag_len;
        pos++;
        char* close = strchr(content, ')');
        if (!close) {
            printf("warning: unclosed #pragma tarn_param(\n");
            return;
        }
        size_t copy_len = (size_t)(close - content);
        char buf[PRAGMA_BUF_SIZE];
        // Shader files are outside input: an over-long pragma is skipped with
        // a warning rather than stopping the program.
        if (copy_len >= PRAGMA_BUF_SIZE - 1) {
            printf("warning: unhandled #pragma tarn_param(%.*s)\n", PRAGMA_BUF_SIZE - 2, content);
            continue;
        }
        memcpy(buf, content, copy_len);
        buf[copy_len] = '\0';
        if (!parsePragmaContent(buf, out, fields))
            printf("warning: unhandled #pragma tarn_param(%s)\n", buf);
    }
}

void tarnShaderUtilErrorf(const char* format, ...) {
    char small[2048];
    va_list args;
    va_start(args, format);
    int needed = vsnprintf(small, sizeof(small), format, args);
    va_end(args);
    char* message = small;
    if (needed >= (int)sizeof(small)) {
        message = (char*)malloc((size_t)needed + 1);
        va_start(args, format);
        vsnprintf(message, (size_t)needed + 1, format, args);
        va_end(args);
    }
    if (needed < 0)
        small[0] = '\0';
    printf("%s\n", message);
    if (isDebuggerPresent() && !TarnShader::shaders_reloading)
        Errorf("%s", message);
    if (message != small)
        free(message);
}
