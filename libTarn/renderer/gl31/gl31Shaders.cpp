// GLSL shaders of the OpenGL 3.1 back end: the "#version 140" segment of a
// fragment-shader file linked with the shared vertex shader its pragma names,
// and uniform uploads only for values a program has not seen yet.
#include "gl31.h"

#include "TarnShaderUtils.h"
#include "glShared/glShared.h"
#include "utilAssert.h"
#include "utilFile.h"
#include "utilHashTable.h"
#include "utilParser.h"

#include <GL/glew.h>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static const char GLSL_TAG[] = "#version 140";

ParseInfo parse_GL31ShaderPragmas[] = {
    {"vertex_shader", PARSER_STRING, offsetof(GL31ShaderPragmas, vertex_shader), 0, nullptr, 0, {}},
#define PARAM_FIELD(n)                                                                                       \
    {                                                                                                        \
        "param" #n, PARSER_STRING, offsetof(GL31ShaderPragmas, param) + n * sizeof(char*), 0, nullptr, 0, {} \
    }
    PARAM_FIELD(0),
    PARAM_FIELD(1),
    PARAM_FIELD(2),
    PARAM_FIELD(3),
    PARAM_FIELD(4),
    PARAM_FIELD(5),
    PARAM_FIELD(6),
    PARAM_FIELD(7),
    PARAM_FIELD(8),
    PARAM_FIELD(9),
    PARAM_FIELD(10),
    PARAM_FIELD(11),
#undef PARAM_FIELD
    {"End", PARSER_END, 0, 0, nullptr, 0, {}},
    {nullptr, 0, 0, 0, nullptr, 0, {}},
};

// File name -> GL vertex shader name (stored in the value pointer).
static HashTable* vertex_shader_cache;
// Program last handed to glUseProgram; -1 when unknown.
static int current_program = -1;

static Gl31RenderShader* body(TarnRenderShader* shader) {
    return (Gl31RenderShader*)shader;
}

TarnRenderShader* gl31ShaderAlloc() {
    return (TarnRenderShader*)calloc(1, sizeof(Gl31RenderShader));
}

const char* gl31LogLineRest(const char* line, int* number) {
    *number = 0;
    const char* digits = nullptr;
    char close = 0;
    if (!strncmp(line, "0(", 2)) {
        digits = line + 2;  // "0(12) : error ..."
        close = ')';
    } else if (!strncmp(line, "ERROR: 0:", 9)) {
        digits = line + 9;  // "ERROR: 0:12: ..."
        close = ':';
    } else if (!strncmp(line, "0:", 2)) {
        digits = line + 2;  // Mesa: "0:12(5): error: ..."
        close = '(';
    } else {
        return nullptr;
    }
    const char* end = digits;
    while (*end >= '0' && *end <= '9')
        end++;
    if (end == digits || end - digits > 9 || *end != close)
        return nullptr;
    *number = atoi(digits);
    // "0(N)" drops its closing parenthesis; the other two keep what follows N.
    return close == ')' ? end + 1 : end;
}

void gl31PrintLogLine(const char* line, const char* file_name, int line_offset) {
    int number;
    const char* rest = gl31LogLineRest(line, &number);
    if (rest)
        printf_wrapped("%s(%d)%s\n", file_name, number + line_offset, rest);
    else
        printf_wrapped("%s\n", line);
}

void gl31PrintShaderLog(unsigned shader, const char* file_name, int line_offset) {
    if (!glIsShader(shader)) {
        printf_wrapped("Name %d is not a shader\n", (int)shader);
        return;
    }
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0)
        return;
    char* log = (char*)calloc((size_t)length + 1, 1);
    GLsizei got = 0;
    glGetShaderInfoLog(shader, length, &got, log);
    char* line = log;
    while (got > 0 && *line) {
        size_t len = strcspn(line, "\r\n");
        char saved = line[len];
        line[len] = '\0';
        if (len)
            gl31PrintLogLine(line, file_name, line_offset);
        if (!saved)
            break;
        line += len + 1;
    }
    free(log);
}

static void printProgramLog(GLuint program) {
    if (!glIsProgram(program)) {
        printf_wrapped("Name %d is not a program\n", (int)program);
        return;
    }
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0)
        return;
    char* log = (char*)calloc((size_t)length + 1, 1);
    glGetProgramInfoLog(program, length, nullptr, log);
    printf_wrapped("%s\n", log);
    free(log);
}

static bool compileShader(GLuint shader, const char* segment, const char* file_name, int line_offset) {
    glShaderSource(shader, 1, &segment, nullptr);
    glCompileShader(shader);
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == 1)
        return true;
    gl31PrintShaderLog(shader, file_name, line_offset);
    tarnShaderUtilErrorf("Unable to compile shader %s", file_name);
    return false;
}

bool gl31VertexShaderNameAllowed(const char* name) {
    if (!name || !*name || name[0] == '/' || name[0] == '\\' || strchr(name, ':'))
        return false;
    for (const char* c = name; (c = strstr(c, "..")) != nullptr; c++) {
        bool starts = c == name || c[-1] == '/' || c[-1] == '\\';
        bool ends = c[2] == '\0' || c[2] == '/' || c[2] == '\\';
        if (starts && ends)
            return false;
    }
    return true;
}

// The cached vertex shader of file, compiling it on first use; 0 on failure.
static GLuint getVertexShader(const char* file) {
    if (!vertex_shader_cache)
        vertex_shader_cache = hashtableCreate(8, 0);
    void* cached;
    if (hashtableFind(vertex_shader_cache, file, &cached))
        return (GLuint)(uintptr_t)cached;
    char* text = fload_commented(file, "rt", nullptr, false, true);
    if (!text) {
        tarnShaderUtilErrorf("Error loading shader %s: File not found", file);
        return 0;
    }
    int line_offset;
    char* segment = tarnShaderUtilExtractRendererSegment(text, GLSL_TAG, false, file, &line_offset);
    free(text);
    if (!segment)
        return 0;
    GLuint shader = glCreateShader(GL_VERTEX_SHADER);
    bool ok = shader && compileShader(shader, segment, file, line_offset);
    free(segment);
    if (!ok) {
        if (shader)
            glDeleteShader(shader);
        return 0;
    }
    hashtableAdd(vertex_shader_cache, file, (void*)(uintptr_t)shader);
    return shader;
}

static void storeLocations(Gl31RenderShader* s, const GL31ShaderPragmas& pragmas) {
    s->screen_transform_location = glGetUniformLocation(s->program, "screen_transform");
    s->mvp_location = glGetUniformLocation(s->program, "mvp");
    s->mv_inv_trans_location = glGetUniformLocation(s->program, "mv_inv_trans");
    s->highest_param = 0;
    for (int n = 0; n < GL31_SHADER_PARAMS; n++) {
        char name[16];
        snprintf(name, sizeof(name), "param%d", n);
        s->param_locations[n] = glGetUniformLocation(s->program, pragmas.param[n] ? pragmas.param[n] : name);
        if (s->param_locations[n] != -1)
            s->highest_param = n;
    }
    memset(s->last_screen_transform, 0, sizeof(s->last_screen_transform));
    memset(s->last_mvp, 0, sizeof(s->last_mvp));
    memset(s->last_mv_inv_trans, 0, sizeof(s->last_mv_inv_trans));
    memset(s->last_params, 0, sizeof(s->last_params));
    glUseProgram(s->program);
    for (int unit = 0; unit < 8; unit++) {
        char name[8];
        snprintf(name, sizeof(name), "tex%d", unit);
        GLint location = glGetUniformLocation(s->program, name);
        if (location != -1)
            glUniform1i(location, unit);
    }
    glUseProgram(0);
    current_program = 0;
}

// Compiles and links segment with the pragmas' vertex shader; stores the new
// program in s on success.
static bool buildProgram(Gl31RenderShader* s, const char* segment, int line_offset, const GL31ShaderPragmas& pragmas,
                         const char* file_name) {
    if (!pragmas.vertex_shader) {
        tarnShaderUtilErrorf("Missing #pragma tarn_param(vertex_shader file.vp) in fragment shader %s", file_name);
        return false;
    }
    if (!gl31VertexShaderNameAllowed(pragmas.vertex_shader)) {
        tarnShaderUtilErrorf("Refused vertex shader %s named in %s: only relative names without ..",
                             pragmas.vertex_shader, file_name);
        return false;
    }
    GLuint vertex = getVertexShader(pragmas.vertex_shader);
    if (!vertex)
        return false;
    GLuint fragment = glCreateShader(GL_FRAGMENT_SHADER);
    UTIL_CHECKF(fragment, "fragment_shader");
    if (!compileShader(fragment, segment, file_name, line_offset)) {
        glDeleteShader(fragment);
        return false;
    }
    GLuint program = glCreateProgram();
    UTIL_CHECKF(program, "prog_id");
    glBindAttribLocation(program, 0, "vpos");
    glBindAttribLocation(program, 1, "vuvs");
    glBindAttribLocation(program, 2, "vcolor");
    glBindAttribLocation(program, 3, "vnormal");
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != 1) {
        printProgramLog(program);
        tarnShaderUtilErrorf("Error linking %s + %s!", file_name, pragmas.vertex_shader);
        glDeleteShader(fragment);
        glDeleteProgram(program);
        return false;
    }
    if (s->program)
        glDeleteProgram(s->program);
    if (s->fragment_shader)
        glDeleteShader(s->fragment_shader);
    s->program = program;
    s->fragment_shader = fragment;
    storeLocations(s, pragmas);
    return true;
}

bool gl31ShaderLoad(TarnRenderShader* shader, const char* text, const char* file_name) {
    UTIL_CHECKF(text != nullptr, "input_data");
    int line_offset;
    char* segment = tarnShaderUtilExtractRendererSegment(text, GLSL_TAG, false, file_name, &line_offset);
    if (!segment)
        return false;
    GL31ShaderPragmas pragmas = {};
    tarnShaderUtilExtractPragmas(segment, &pragmas, parse_GL31ShaderPragmas);
    bool ok = buildProgram(body(shader), segment, line_offset, pragmas, file_name);
    parserDestroy(&pragmas, parse_GL31ShaderPragmas, false);
    free(segment);
    return ok;
}

static bool vec4Differs(const float* a, const float* b) {
    return a[0] != b[0] || a[1] != b[1] || a[2] != b[2] || a[3] != b[3];
}

void gl31ShaderSet(TarnRenderShader* shader) {
    Gl31RenderShader* s = body(shader);
    int program = s ? (int)s->program : 0;
    if (program != current_program) {
        current_program = program;
        glUseProgram((GLuint)program);
    }
    if (!s)
        return;
    if (s->screen_transform_location != -1 && vec4Differs(gl31_state.screen_transform, s->last_screen_transform)) {
        memcpy(s->last_screen_transform, gl31_state.screen_transform, sizeof(s->last_screen_transform));
        glUniform4fv(s->screen_transform_location, 1, s->last_screen_transform);
    }
    for (int n = 0; n <= s->highest_param; n++) {
        if (s->param_locations[n] != -1 && vec4Differs(gl_state.shader_params[n], s->last_params[n])) {
            memcpy(s->last_params[n], gl_state.shader_params[n], sizeof(s->last_params[n]));
            glUniform4fv(s->param_locations[n], 1, s->last_params[n]);
        }
    }
    if (s->mvp_location != -1 && memcmp(gl31_state.mvp, s->last_mvp, sizeof(s->last_mvp))) {
        memcpy(s->last_mvp, gl31_state.mvp, sizeof(s->last_mvp));
        glUniformMatrix4fv(s->mvp_location, 1, GL_FALSE, s->last_mvp);
    }
    if (s->mv_inv_trans_location != -1 &&
        memcmp(gl31_state.mv_inv_trans, s->last_mv_inv_trans, sizeof(s->last_mv_inv_trans))) {
        memcpy(s->last_mv_inv_trans, gl31_state.mv_inv_trans, sizeof(s->last_mv_inv_trans));
        glUniformMatrix3fv(s->mv_inv_trans_location, 1, GL_FALSE, s->last_mv_inv_trans);
    }
}

void gl31ShaderFree(TarnRenderShader* shader) {
    Gl31RenderShader* s = body(shader);
    if (!s)
        return;
    if (s->program)
        glDeleteProgram(s->program);
    if (s->fragment_shader)
        glDeleteShader(s->fragment_shader);
    free(s);
}

void gl31ShaderReloadAll() {
    hashtableDestroy(&vertex_shader_cache);
    current_program = -1;
}
