// Shader objects.
#include "TarnShader.h"

#include "TarnRenderer.h"
#include "utilArray.h"
#include "utilAssert.h"
#include "utilFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

static const char ERROR_SHADER_FILE[] = "data/shaders/error.fp";

TarnShader** TarnShader::all_shaders = nullptr;
bool TarnShader::shaders_reloading = false;

TarnShader::TarnShader(const char* file) {
    render_shader = grShaderAlloc();
    file_name = strdup(file);
    reload();
    _arrayAdd(&all_shaders, this);
}

TarnShader::~TarnShader() {
    free(file_name);
    grShaderFree(render_shader);
    _arrayRemove(&all_shaders, this);
}

static char* loadShaderText(const char* name) {
    return fload_commented(name, "rt", nullptr, false, true);
}

void TarnShader::reload() {
    error = false;
    if (!rdr_caps.supports_fragment_program) {
        error = true;
        return;
    }
    char* text = loadShaderText(file_name);
    if (!text) {
        printf("Error loading shader %s: File not found\n", file_name);
        // Callers that check error must never draw with an empty program.
        error = true;
        return;
    }
    if (grShaderLoad(render_shader, text, file_name) || grShaderLoad(render_shader, text, file_name)) {
        free(text);
        return;
    }
    printf("Error loading shader %s\n", file_name);
    printf(
        "  File exists, but shader failed to load, probably unsupported on this hardware or compilation "
        "failure - check the debug output for details.\n");
    error = true;
    free(text);
    text = loadShaderText(ERROR_SHADER_FILE);
    if (!text || !grShaderLoad(render_shader, text, ERROR_SHADER_FILE))
        Errorf("Error loading ERROR shader!");
    free(text);
}

void TarnShader::reloadAllShaders() {
    shaders_reloading = true;
    grShaderReloadAll();
    for (int i = 0; i < _arrayGetSize(&all_shaders); i++)
        all_shaders[i]->reload();
    shaders_reloading = false;
}
