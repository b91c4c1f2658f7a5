// The system clipboard as text on Windows: CF_UNICODETEXT, converted from and
// to UTF-8 as it is (line ends stay as the text has them, so a text put on
// the clipboard reads back unchanged).
#include "TarnClipboard.h"

#include "utilUTF8.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

// The copy handed out by the last clipboardGet.
static char* clipboard_copy;

const char* clipboardGet() {
    free(clipboard_copy);
    clipboard_copy = nullptr;
    if (OpenClipboard(nullptr)) {
        HANDLE data = GetClipboardData(CF_UNICODETEXT);
        const wchar_t* wide = data ? (const wchar_t*)GlobalLock(data) : nullptr;
        if (wide) {
            size_t size = utf8WideToUTF8Len(wide) + 1;
            clipboard_copy = (char*)malloc(size);
            if (clipboard_copy)
                utf8WideToUTF8(clipboard_copy, size, wide);
            GlobalUnlock(data);
        }
        CloseClipboard();
    }
    if (!clipboard_copy)
        clipboard_copy = strdup("");
    return clipboard_copy;
}

void clipboardSet(const char* text) {
    if (!text)
        text = "";
    if (!OpenClipboard(nullptr))
        return;
    EmptyClipboard();
    // A UTF-16 text never has more units than its UTF-8 form has bytes.
    size_t units = strlen(text) + 1;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, units * sizeof(wchar_t));
    wchar_t* wide = block ? (wchar_t*)GlobalLock(block) : nullptr;
    if (wide) {
        utf8ToWide(wide, units, text);
        GlobalUnlock(block);
        // The system owns the block once it is set; it is freed here only when it was not taken.
        if (!SetClipboardData(CF_UNICODETEXT, block))
            GlobalFree(block);
    } else if (block) {
        GlobalFree(block);
    }
    CloseClipboard();
}
