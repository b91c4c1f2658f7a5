// Shader file text from outside: segment extraction for both back ends'
// tags, the parameter pragmas and the compiler log-line reader. No read or
// write outside the text, and every segment ends with a line break.
#include "TarnShaderUtils.h"
#include "gl31/gl31.h"
#include "utilParser.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    std::string text((const char*)data, size);
    const char* tags[] = {"!!ARBfp1.0", "!!ARBvp1.0", "#version 140"};
    for (const char* tag : tags) {
        int line = -1;
        char* segment = tarnShaderUtilExtractRendererSegment(text.c_str(), tag, tag[0] == '!', "fuzz.fp", &line);
        if (segment) {
            size_t len = strlen(segment);
            if (!len || segment[len - 1] != '\n' || strncmp(segment, tag, strlen(tag)) || line < 0)
                abort();
            GL31ShaderPragmas pragmas = {};
            tarnShaderUtilExtractPragmas(segment, &pragmas, parse_GL31ShaderPragmas);
            // Every pragma is commented out, except those after an unclosed one.
            const char* left = strstr(segment, "#pragma tarn_param(");
            if (left && strchr(left, ')'))
                abort();
            parserDestroy(&pragmas, parse_GL31ShaderPragmas, false);
            free(segment);
        }
    }
    std::vector<char> line(text.c_str(), text.c_str() + strlen(text.c_str()) + 1);
    int number;
    const char* rest = gl31LogLineRest(line.data(), &number);
    if (rest && (rest < line.data() || rest > line.data() + line.size() - 1))
        abort();
    return 0;
}
