// ARB assembly programs of the OpenGL 1.4 back end: one program per shader,
// taken from the "!!ARBvp1.0" or "!!ARBfp1.0" segment of a shader file, and
// the switching of programs through the shadow in gl_state.
#include "gl14.h"

#include "TarnShaderUtils.h"
#include "glShared/glShared.h"
#include "utilAssert.h"
#include "utilPerf.h"

#include <GL/glew.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Longest source line and widest caret indent printed under a compile error.
#define GL14_ERROR_LINE_MAX 1024

static Gl14RenderShader* body(TarnRenderShader* shader) {
    return (Gl14RenderShader*)shader;
}

TarnRenderShader* gl14ShaderAlloc() {
    Gl14RenderShader* shader = (Gl14RenderShader*)calloc(1, sizeof(Gl14RenderShader));
    shader->program_id = -1;
    if (rdr_caps.supports_fragment_program) {
        GLuint name = 0;
        glGenProgramsARB(1, &name);
        shader->program_id = (int)name;
    }
    return (TarnRenderShader*)shader;
}

bool gl14ShaderLoad(TarnRenderShader* shader, const char* text, const char* file_name) {
    if (body(shader)->program_id == -1)
        return false;
    return gl14ShaderLoadProgram(shader, text, file_name);
}

bool gl14ShaderLoadProgram(TarnRenderShader* shader, const char* text, const char* file_name) {
    Gl14RenderShader* s = body(shader);
    if (text && strstr(text, "!!ARBvp1.0")) {
        s->kind = GL14_VERTEX_PROGRAM;
    } else if (text && strstr(text, "!!ARBfp1.0")) {
        s->kind = GL14_FRAGMENT_PROGRAM;
    } else {
        tarnShaderUtilErrorf("Error loading shader(%s), expected to contain !!ARB[fv]p1.0", file_name);
        return false;
    }
    GLenum target = s->kind == GL14_FRAGMENT_PROGRAM ? GL_FRAGMENT_PROGRAM_ARB : GL_VERTEX_PROGRAM_ARB;
    return gl14CompileProgram(target, s->program_id, text, file_name);
}

void gl14ParseProgramError(const char* error, int* line, int* column) {
    *line = 0;
    *column = 0;
    const char* at = strstr(error, "line ");
    if (!at)
        return;
    // The driver may say "line L, column C" or, as Mesa does, "line L, char C".
    if (sscanf(at, "line %d, column %d", line, column) < 2)
        sscanf(at, "line %d, char %d", line, column);
    if (*column < 0)
        *column = 0;
    if (*column > GL14_ERROR_LINE_MAX)
        *column = GL14_ERROR_LINE_MAX;
}

void gl14PrintSourceLine(const char* source, int line, int column) {
    const char* start = source;
    for (int i = 1; i < line && start; i++) {
        start = strchr(start, '\n');
        if (start)
            start++;
    }
    if (!start || !*start)
        return;
    const char* end = strchr(start, '\n');
    int len = end ? (int)(end - start) : (int)strlen(start);
    if (len > GL14_ERROR_LINE_MAX)
        len = GL14_ERROR_LINE_MAX;
    printf("%.*s\n", len, start);
    printf("%*s ^", column + 1, "");
}

bool gl14CompileProgram(GLenum target, int program_id, const char* text, const char* file_name) {
    UTIL_CHECKF(text != nullptr, "input_data");
    int line_offset = 0;
    char* segment = tarnShaderUtilExtractRendererSegment(
        text, target == GL_FRAGMENT_PROGRAM_ARB ? "!!ARBfp1.0" : "!!ARBvp1.0", true, file_name, &line_offset);
    if (!segment)
        return false;
    GLsizei length = (GLsizei)strlen(segment);
    glBindProgramARB(target, (GLuint)program_id);
    glProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB, length, segment);
    if (glGetError() != GL_NO_ERROR) {
        glProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB, length, segment);
        if (glGetError() == GL_NO_ERROR) {
            free(segment);
            return true;
        }
    } else {
        free(segment);
        return true;
    }
    printf("Shader Compilation failure on %s\n", file_name);
    const char* error = (const char*)glGetString(GL_PROGRAM_ERROR_STRING_ARB);
    if (error && *error) {
        printf("%s", error);
        int line, column;
        gl14ParseProgramError(error, &line, &column);
        if (line != 0)
            gl14PrintSourceLine(segment, line, column);
    }
    printf("\n");
    tarnShaderUtilErrorf("Shader Compilation failure on %s", file_name);
    free(segment);
    return false;
}

// Switches one program kind on or off through the shadow; enabled holds the
// recorded state (1 on, 0 off, anything else unknown).
static void setProgramsEnabled(int* enabled, GLenum cap, bool on, const char* scope_name) {
    if (on ? *enabled == 1 : *enabled == 0)
        return;
    AutoTimer timer(scope_name);
    *enabled = on ? 1 : 0;
    if (on)
        glEnable(cap);
    else
        glDisable(cap);
}

static const char FRAGMENT_SCOPE[] = "enableFragmentShader: changed";
static const char VERTEX_SCOPE[] = "enableVertexShader: changed";

void gl14ShaderSet(TarnRenderShader* shader) {
    Gl14RenderShader* s = body(shader);
    if (s && s->program_id != -1) {
        bool fragment = s->kind == GL14_FRAGMENT_PROGRAM;
        GLenum target = fragment ? GL_FRAGMENT_PROGRAM_ARB : GL_VERTEX_PROGRAM_ARB;
        setProgramsEnabled(fragment ? &gl_state.fragment_program_enabled : &gl_state.vertex_program_enabled, target,
                           true, fragment ? FRAGMENT_SCOPE : VERTEX_SCOPE);
        u32* bound = fragment ? &gl_state.fragment_program : &gl_state.vertex_program;
        if (*bound != (u32)s->program_id && glBindProgramARB) {
            *bound = (u32)s->program_id;
            glBindProgramARB(target, (GLuint)s->program_id);
        }
        return;
    }
    if (!s || s->kind == GL14_FRAGMENT_PROGRAM)
        setProgramsEnabled(&gl_state.fragment_program_enabled, GL_FRAGMENT_PROGRAM_ARB, false, FRAGMENT_SCOPE);
    else
        gl14ShaderUnsetVertex();
}

void gl14ShaderUnsetVertex() {
    if (gl_state.vertex_program_enabled != 1)
        return;
    setProgramsEnabled(&gl_state.vertex_program_enabled, GL_VERTEX_PROGRAM_ARB, false, VERTEX_SCOPE);
}

void gl14ShaderFree(TarnRenderShader* shader) {
    Gl14RenderShader* s = body(shader);
    if (!s)
        return;
    if (s->program_id != -1) {
        GLuint name = (GLuint)s->program_id;
        glDeleteProgramsARB(1, &name);
    }
    free(s);
}

void gl14ShaderReloadAll() {}
