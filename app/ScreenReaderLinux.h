// The X11 side of the screen reader that only Linux bodies and Linux tests
// reach: the display connection, the request groups, MIT-SHM and its test
// hooks (ScreenReaderCaptureLinux.cpp), and the key table of the XTest input
// (ScreenReaderInputLinux.cpp). Main thread only.
#pragma once

struct _XDisplay;

// The display connection; null when none could be opened.
extern struct _XDisplay* dpy;

// Ends a group of requests on dpy: waits for the server's answers; false when
// any request since the last check was refused (the error is then cleared).
// dpy must not be null.
bool screenReaderSync();
// Whether captures use MIT-SHM; false after a fall-back to XGetImage.
bool screenReaderShmActive();
// Turns MIT-SHM off (on = false) or back on where the display offers it.
void screenReaderSetShm(bool on);
// Test hook: the next grab through MIT-SHM asks for its band number band
// (the last one when there are fewer) outside the window, so the server
// refuses that band and the grab fails.
void screenReaderBreakBand(int band);
// How long a band grab polls for each band's reply before it sleeps, in
// microseconds, 0 for not at all; negative restores the default (500 for a
// grab of one band, else 0).
void screenReaderSetBandPoll(int microseconds);
// Gives back the shared-memory segment (test hook): the next grab reserves
// one for itself, as the first grab of a process does.
void screenReaderDropSegment();

// The X key symbol for a Windows virtual-key code (10 reads as 13); 0 for
// codes outside 3..165 and codes without one.
unsigned long vkToKeysym(int vk);
