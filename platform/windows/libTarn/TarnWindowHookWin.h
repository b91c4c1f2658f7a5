// The engine window's message hook on Windows, over stock SDL: one
// window-procedure subclass in front of SDL's procedure. WM_DPICHANGED goes
// to the engine only (SDL would resize the window by its own rule); after SDL
// has handled WM_IME_NOTIFY the input method's candidate page is read; every
// other message goes to SDL, and SDL's answer stands unless the engine's hook
// handled the message (a result >= 0). So what SDL answers itself, such as
// WM_CLOSE, never reaches the default procedure a second time. Main thread only.
#pragma once

#include "TarnInput.h"

#include <windows.h>

// The engine's hook for one message: the raw mouse's WM_INPUT first, then
// WM_DPICHANGED. Returns the message's result (>= 0) when it handled it, else -1.
int tarnGraphicsWindowHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Puts the subclass in front of the window's procedure (one window at a time:
// a second window replaces nothing and returns false). window is SDL's.
bool tarnWindowHookInstall(HWND window);
// Gives the window its old procedure back; nothing when it is not hooked.
// Called before the window is destroyed (and by the subclass itself when the
// window is destroyed first).
void tarnWindowHookRemove(HWND window);

// The input method's candidate page, as the last WM_IME_NOTIFY left it.
struct TarnIMECandidatePage {
    bool open;  // the input method shows its candidate list
    wchar_t candidates[TARN_IME_CANDIDATES][TARN_IME_CANDIDATE_CHARS];
    int count;      // candidates on the page
    int reference;  // index of the page's first candidate in the whole list
    int selected;   // selected candidate on the page; -1 when not on it
};
// Copies the page of a CANDIDATELIST record of size bytes (as
// ImmGetCandidateListW fills it) into page: the candidates from the page start,
// at most TARN_IME_CANDIDATES (or the record's page size when smaller), each
// cut to TARN_IME_CANDIDATE_CHARS - 1 units. A candidate whose offset lies
// outside the record ends the page; a string that runs to the record's end is
// cut there. False, with an empty page, when the record is shorter than its
// header or its own size field says. open is left to the caller.
bool tarnIMECopyCandidateList(const void* record, size_t size, TarnIMECandidatePage* page);
// The page the hook read last.
const TarnIMECandidatePage* tarnIMECandidatePage();
