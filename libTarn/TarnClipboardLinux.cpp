// The system clipboard as text, through SDL (the Linux body).
#include "TarnClipboard.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

// The copy handed out by the last clipboardGet.
static char* clipboard_copy;

const char* clipboardGet() {
    free(clipboard_copy);
    clipboard_copy = nullptr;
    if (SDL_HasClipboardText()) {
        char* text = SDL_GetClipboardText();
        if (text)
            clipboard_copy = strdup(text);
        SDL_free(text);
    }
    if (!clipboard_copy)
        clipboard_copy = strdup("");
    return clipboard_copy;
}

void clipboardSet(const char* text) {
    SDL_SetClipboardText(text ? text : "");
}
