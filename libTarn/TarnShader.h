// Shader objects: the engine's handle for one shader file. Each owns the back
// end's render shader, loads the file into it, falls back to the error shader
// when loading fails, and is reloaded with all others when shader files
// change. Main thread only; the renderer must be started first.
#pragma once

struct TarnRenderShader;

class TarnShader {
public:
    // Allocates the render shader, keeps a copy of file (a path from the data
    // root), loads it and registers the shader in all_shaders. file must not be null.
    explicit TarnShader(const char* file);
    // Frees the render shader and the name and leaves all_shaders.
    virtual ~TarnShader();
    TarnShader(const TarnShader&) = delete;
    TarnShader& operator=(const TarnShader&) = delete;

    // Loads the file into the same render shader again. A missing file leaves
    // the shader as it was; a file that fails twice is replaced by
    // "data/shaders/error.fp" and sets error. Without fragment programs only
    // error is set.
    void reload();
    // Lets the back end drop its caches, then reloads every live shader in
    // order, with shaders_reloading set (so no error box appears).
    static void reloadAllShaders();

    bool error = false;               // the last load failed, or no fragment programs
    TarnRenderShader* render_shader;  // the back end's shader
    char* file_name;                  // heap copy of the path

    static TarnShader** all_shaders;  // growable array of every live shader
    static bool shaders_reloading;    // true while reloadAllShaders runs
};
