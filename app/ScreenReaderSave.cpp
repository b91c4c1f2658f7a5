// Debug saves of the capture and of search images as PNG files under the
// chosen game's folder.
#include "ScreenReaderCapture.h"
#include "ScreenReaderSave.h"

#include "TarnImageHandler.h"
#include "luaDrivenFiles.h"
#include "scriptContext.h"
#include "scriptPaths.h"
#include "utilFile.h"
#include "utilStrSafe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Writes image as PNG to folder + "/" + name. With in_game the file is opened
// through scriptOpenInsideGame, so that a link in the game's folder cannot
// take the file, or the folders made for it, anywhere else, even one swapped
// in while the save runs.
static ScriptSaveResult writePNG(const char* folder, const char* name, TarnImage* image, bool in_game, char* error,
                                 size_t error_size) {
    char path[4096];
    int n = snprintf(path, sizeof(path), "%s/%s", folder ? folder : "", name ? name : "");
    if (!folder || !name || n < 0 || (size_t)n >= sizeof(path) ||
        scriptFileNameProblem(name, strlen(name), ScriptNameUse::PngWrite)) {
        snprintf(error, error_size, "Attempt to write to invalid path %s", path);
        return SCRIPT_SAVE_PATH_REFUSED;
    }
    bool ok = false;
    if (in_game) {
        u8* bytes = nullptr;
        int size = 0;
        bool outside = false;
        FILE* f = pngWriteToMem(bytes, size, image) ? scriptOpenInsideGame(path, "wb", true, &outside) : nullptr;
        if (f) {
            ok = fwrite(bytes, 1, (size_t)size, f) == (size_t)size;
            ok = fclose(f) == 0 && ok;
        }
        free(bytes);
        if (outside) {
            snprintf(error, error_size, "Attempt to write to invalid path %s: %s", path, SCRIPT_PATH_OUTSIDE);
            return SCRIPT_SAVE_PATH_REFUSED;
        }
    } else {
        makeDirsForFile(path);
        ok = pngWrite(path, image);
    }
    if (!ok) {
        snprintf(error, error_size, "Error writing to file");
        return SCRIPT_SAVE_WRITE_FAILED;
    }
    if (error_size)
        error[0] = 0;
    return SCRIPT_SAVED;
}

ScriptSaveResult writePNGSafe(const char* name, TarnImage* image, char* error, size_t error_size) {
    return writePNG(luaDrivenGameFolder(), name, image, true, error, error_size);
}

ScriptSaveResult writePNGInFolder(const char* folder, const char* name, TarnImage* image, char* error,
                                  size_t error_size) {
    return writePNG(folder, name, image, false, error, error_size);
}

ScriptSaveResult saveLastReadScreen(const char* name, char* error, size_t error_size) {
    CaptureView v = captureView();
    if (!v.px || v.w <= 0 || v.h <= 0) {
        snprintf(error, error_size, "Error writing to file");
        return SCRIPT_SAVE_WRITE_FAILED;
    }
    TarnImage* img = tarnImageCreate(v.w, v.h, TextureFormat_RGBA);
    for (size_t i = 0; i < (size_t)v.w * (size_t)v.h; i++) {
        u32 word = v.px[i];
        u8* p = img->data + i * 4;
        p[0] = (u8)(word >> 16);
        p[1] = (u8)(word >> 8);
        p[2] = (u8)word;
        p[3] = (u8)(word >> 24);
    }
    flipImage(img);
    ScriptSaveResult result = writePNGSafe(name, img, error, error_size);
    tarnImageFree(img);
    return result;
}

ScriptSaveResult saveImageDebug(const char* path, const TarnImage* image, char* error, size_t error_size) {
    // Written from a turned copy: the caller's image, often a cached search
    // image, is never touched, whatever happens to the write.
    TarnImage* upright = tarnImageDup(image);
    if (!upright) {
        snprintf(error, error_size, "Error writing to file");
        return SCRIPT_SAVE_WRITE_FAILED;
    }
    flipImage(upright);
    ScriptSaveResult result = writePNGSafe(path, upright, error, error_size);
    tarnImageFree(upright);
    return result;
}
