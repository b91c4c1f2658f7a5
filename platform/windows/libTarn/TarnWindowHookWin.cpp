// The engine window's message hook on Windows: a subclass of SDL's window
// procedure, the engine's hook, the candidate page of the input method, and
// the candidates handed to the engine's composition record.
#include "TarnWindowHookWin.h"

#include "TarnDPIWin.h"
#include "TarnRawMouseWin.h"

#include <imm.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

static HWND hooked_window;
static WNDPROC sdl_procedure;
static TarnIMECandidatePage candidate_page;

int tarnGraphicsWindowHook(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    int result = rawMouseHandleMessage(message, wParam, lParam);
    if (result < 0)
        result = tarnGraphicsHandleDPIChanged(message, wParam, lParam);
    return result;
}

bool tarnIMECopyCandidateList(const void* record, size_t size, TarnIMECandidatePage* page) {
    bool open = page->open;
    memset(page, 0, sizeof(*page));
    page->open = open;
    page->selected = -1;
    const size_t header = offsetof(CANDIDATELIST, dwOffset);
    if (size < header)
        return false;
    CANDIDATELIST list;
    memcpy(&list, record, header);
    if (list.dwSize < header || list.dwSize > size)
        return false;
    size = list.dwSize;
    const unsigned char* bytes = (const unsigned char*)record;
    size_t page_size =
        list.dwPageSize == 0 || list.dwPageSize > TARN_IME_CANDIDATES ? TARN_IME_CANDIDATES : list.dwPageSize;
    // The offsets table holds dwCount entries: only the ones inside the record count.
    size_t offsets_in_record = (size - header) / sizeof(DWORD);
    size_t count = list.dwCount < offsets_in_record ? list.dwCount : offsets_in_record;
    for (size_t i = list.dwPageStart; i < count && (size_t)page->count < page_size; i++) {
        DWORD offset;
        memcpy(&offset, bytes + header + i * sizeof(DWORD), sizeof(offset));
        if (offset < header || offset >= size)
            break;
        wchar_t* out = page->candidates[page->count];
        size_t units = 0;
        for (size_t at = offset; at + sizeof(wchar_t) <= size && units < TARN_IME_CANDIDATE_CHARS - 1;
             at += sizeof(wchar_t)) {
            wchar_t unit;
            memcpy(&unit, bytes + at, sizeof(unit));
            if (unit == 0)
                break;
            out[units++] = unit;
        }
        out[units] = 0;
        page->count++;
    }
    page->reference = (int)list.dwPageStart;
    if (list.dwSelection >= list.dwPageStart && list.dwSelection - list.dwPageStart < (DWORD)page->count)
        page->selected = (int)(list.dwSelection - list.dwPageStart);
    return true;
}

const TarnIMECandidatePage* tarnIMECandidatePage() {
    return &candidate_page;
}

void tarnInputReadIMECandidates(TarnIMEState* state) {
    state->candidates_shown = candidate_page.open;
    memcpy(state->candidates, candidate_page.candidates, sizeof(state->candidates));
    state->candidate_count = candidate_page.count;
    state->candidate_reference = candidate_page.reference;
    state->candidate_selected = candidate_page.selected;
}

// Reads the candidate page of the window's input context after SDL has seen
// the notification.
static void readCandidates(HWND window, WPARAM notification) {
    if (notification == IMN_CLOSECANDIDATE) {
        candidate_page.open = false;
        candidate_page.count = 0;
        return;
    }
    if (notification != IMN_OPENCANDIDATE && notification != IMN_CHANGECANDIDATE)
        return;
    HIMC context = ImmGetContext(window);
    if (!context)
        return;
    DWORD size = ImmGetCandidateListW(context, 0, nullptr, 0);
    if (size > 0) {
        void* record = malloc(size);
        if (record && ImmGetCandidateListW(context, 0, (CANDIDATELIST*)record, size) == size) {
            candidate_page.open = true;
            tarnIMECopyCandidateList(record, size, &candidate_page);
        }
        free(record);
    }
    ImmReleaseContext(window, context);
}

static LRESULT CALLBACK subclassProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC sdl = sdl_procedure;
    if (message == WM_DPICHANGED) {
        int result = tarnGraphicsWindowHook(window, message, wParam, lParam);
        return result >= 0 ? result : DefWindowProcW(window, message, wParam, lParam);
    }
    if (message == WM_NCDESTROY)
        tarnWindowHookRemove(window);
    LRESULT sdl_result = CallWindowProcW(sdl, window, message, wParam, lParam);
    if (message == WM_NCDESTROY)
        return sdl_result;
    if (message == WM_IME_NOTIFY)
        readCandidates(window, wParam);
    int result = tarnGraphicsWindowHook(window, message, wParam, lParam);
    return result >= 0 ? result : sdl_result;
}

bool tarnWindowHookInstall(HWND window) {
    if (hooked_window || !window)
        return false;
    SetLastError(0);
    LONG_PTR old = SetWindowLongPtrW(window, GWLP_WNDPROC, (LONG_PTR)subclassProcedure);
    if (!old)
        return false;
    sdl_procedure = (WNDPROC)old;
    hooked_window = window;
    return true;
}

void tarnWindowHookRemove(HWND window) {
    if (!window || window != hooked_window)
        return;
    SetWindowLongPtrW(window, GWLP_WNDPROC, (LONG_PTR)sdl_procedure);
    hooked_window = nullptr;
}
