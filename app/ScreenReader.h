// The screen reader: one capture of the game window in memory (X11, MIT-SHM
// with an XGetImage fall-back; on Windows GDI), image and pixel searches over
// it, and synthesized mouse and key input (XTest; on Windows SendInput and
// posted messages). Positions called "window"
// positions are pixels from the capture rectangle's top-left corner, y
// downwards; "screen" positions are desktop pixels. Main thread only; nothing
// locks the capture buffer.
//
// On Linux, X errors never end the process: every group of requests ends with XSync and
// a check of the recorded error (requests sent through XCB find theirs in
// their replies), and the operation fails. With no display every operation
// fails or does nothing.
#pragma once

#include "utilTypes.h"

#include <cstddef>
#include <cstdint>

struct _XDisplay;
struct TarnImage;

// ---------------------------------------------------------------------------
// Capture state (ScreenReaderCapture.cpp)

// The display connection (Linux build); null when none could be opened.
extern struct _XDisplay* dpy;
// Root window of the display's default screen (Windows: the desktop window).
extern uintptr_t root_window;
// The capture target (an X window or a window handle); 0 until
// setCaptureWindow finds one.
extern uintptr_t windowToGrab;
// Capture rectangle in screen coordinates: left, top, bottom, right.
extern int window_info[4];
// Size of the capture rectangle after the latest geometry update. The buffer
// may still have an older size: readers use CaptureView, never these.
extern int screen_w, screen_h;
// The capture buffer: cap_w by cap_h words 0xF0RRGGBB, rows bottom-up; null
// before the first capture. screen_image_size is its byte size.
extern u32* screen_image;
extern int cap_w, cap_h;
extern s64 screen_image_size;
// Starts at 1; every capture adds 1.
extern int screen_image_version;
// Whether the stripped buffer of text reading matches the current capture.
extern bool stripped_image_valid;
// Capture method; only the Windows capture reads it: 1 copies what the screen
// shows, any other value lets the target print its client area (a covering
// window is then not seen). Console variable "mode".
extern int capture_mode;
// DPI scale of the capture window; 1.0 on Linux.
extern double scaleFactor;

// Why the last capture or target query failed.
enum CaptureStatus {
    CAPTURE_OK = 0,
    CAPTURE_NO_DISPLAY,  // no display connection
    CAPTURE_NO_WINDOW,   // no target chosen, or the pointer was over no window
    CAPTURE_GONE,        // the target window no longer exists
    CAPTURE_X_ERROR,     // the display server refused a request
};

// A read-only view of a 32-bit pixel buffer in the capture's layout.
struct CaptureView {
    const u32* px;  // null when there is no buffer
    int w, h;
    // The word at window position (x, y); the caller keeps it inside.
    u32 at(int x, int y) const { return px[(size_t)(h - 1 - y) * (size_t)w + (size_t)x]; }
    bool contains(s64 x, s64 y) const { return px && x >= 0 && y >= 0 && x < w && y < h; }
};

// The capture buffer with its own size (0 by 0 and null before any capture).
CaptureView captureView();
// Status of the last capture, target query or XOR.
CaptureStatus screenReaderLastStatus();

// Opens the display named by DISPLAY, installs the error handlers and keeps
// the root window ("mode" is registered before main). Prints "unable to
// open display" and the reason when it fails; dpy then stays null. A second
// call does nothing. PICKWELL_NO_SHM=1 in the environment turns MIT-SHM off.
void screenReaderInit();
// Frees the capture buffer, zeroes its sizes, marks the strip stale and drops
// the target. Called before each script.
void resetScreenReaderGlobals();
// Makes the top-level window under the pointer the target and computes the
// capture rectangle from its attributes and the settings' insets (sizes may
// come out 0 or negative). False, with no target, when the pointer is over no
// window, the window is gone or there is no display. Windows takes the
// innermost window under the pointer (else the foreground window), climbs to
// its owners that have a client area (at most 64 steps), reads scaleFactor
// from the monitor's DPI, and the capture rectangle is the client area; the
// insets play no part there.
bool setCaptureWindow();
// Sets capture_mode.
void setCaptureMode(int mode);
// Captures a rectangle of at most 2*half by 2*half centred in the capture
// rectangle; half is clamped to 0 .. 2^29 (0 captures nothing but counts).
// False when there is no target, it is gone or the server refused; the buffer
// is then left as it was.
bool readScreen(int half);
// Captures the window rectangle (x, y, w, h). w and h at least the capture
// size capture the whole window whatever x and y are; otherwise the rectangle
// is intersected with the capture rectangle in 64 bits (an empty intersection
// captures nothing but counts as a capture). False as for readScreen(half).
bool readScreen(int x, int y, int w, int h);
// The shared step of both readScreen forms; sx, sy are screen coordinates.
// A rectangle equal to the capture size replaces the buffer; any other is
// clipped to the capture rectangle and copied into a buffer of the capture
// size (kept when its size matches, else new and zeroed). Adds 1 to the
// version and marks the strip stale on success only.
bool readScreenRegion(int sx, int sy, int w, int h);
// Grabs w by h pixels at screen (sx, sy) of the target into a new malloc'd
// array in the buffer's layout (bottom-up rows, words 0xF0RRGGBB); the caller
// frees it. Parts off the window or off the screen read 0. Null on failure
// (no display, no target, gone, server error) or when w or h is not positive.
u32* grabScreenRegion(int sx, int sy, int w, int h);
// Re-reads the target's geometry into window_info, screen_w and screen_h,
// raising the sizes to at least 1 when raise is set. False when the target
// cannot be read (the values are then unchanged).
bool updateCaptureGeometry(bool raise);
// The target's style and extended style words (Windows; 0 without a target).
// On Linux the getters return 0 and the setters do nothing.
unsigned getWindowStyle();
unsigned getWindowStyleEx();
void setWindowStyle(unsigned style);
void setWindowStyleEx(unsigned style);
// Sets scaleFactor to 1.0 when it is 0.
void getWindowDPIScale();
// Does nothing; the vegetable bot calls it between steps.
void checkBreak();
// X11's request groups and MIT-SHM. On Windows, where every call answers
// when it returns and no shared memory is used, the sync returns true, MIT-SHM
// is never active and the other two do nothing.
//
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
// grab of one band, else 0). The Windows capture has no bands and ignores it.
void screenReaderSetBandPoll(int microseconds);
// Gives back the shared-memory segment (test hook): the next grab reserves
// one for itself, as the first grab of a process does. The Windows capture
// has none and ignores it.
void screenReaderDropSegment();

// ---------------------------------------------------------------------------
// Image and pixel search (ScreenReaderSearch.cpp)

// A search image: RGBA bytes, rows bottom-up, alpha ignored.
struct NeedleView {
    const u8* rgba;
    int w, h;
};

// RGB and hue distance between a capture word and a colour 0x..RRGGBB.
int rgbDistance(u32 screen_word, u32 rgb);
int hueDistance(u32 screen_word, u32 rgb);
// The largest difference in any one channel that a pixel within RGB distance
// tol can have: floor(sqrt(tol)), at most 255; 0 for tol 0 or less. The
// vector scans reject on it before computing distances.
int rgbChannelBound(int tol);

// Whether the needle matches with its top-left corner at (x, y): false when it
// does not lie inside view (negative x or y included), true when its height is
// 0 or less, else every pixel's RGB distance is at most tol.
bool needleMatchesAt(const CaptureView& view, const NeedleView& n, int x, int y, int tol);
// First match in row-major order from the top-left over the whole view; false
// when none (an empty view or a needle larger than it).
bool needleFind(const CaptureView& view, const NeedleView& n, int* x, int* y, int tol);
// First match lying wholly inside the range (rx, ry, rw, rh), row-major from
// the top; negative corners are repaired with the printed warning.
bool needleFindInRange(const CaptureView& view, const NeedleView& n, int* x, int* y, int rx, int ry, int rw, int rh,
                       int tol);
// Forces the scalar search and the capture's plain row conversion (also
// PICKWELL_SCALAR=1 at start); false restores the vector paths where the
// processor has them.
void searchForceScalar(bool scalar);
// Whether the vector paths are in use.
bool searchVectorActive();

// The TarnImage forms of the searches; the image must be RGBA (check).
bool imageMatchesAt(const TarnImage* img, int x, int y, int tolerance);
bool findImage(const TarnImage* img, int* x, int* y, int tolerance);
bool findImageInRange(const TarnImage* img, int* x, int* y, int rx, int ry, int rw, int rh, int tolerance);
// Whether every pixel matches at (x, y). With best non-null every pixel is
// compared and *best is lowered to the largest distance when that is smaller.
bool diffScreen(const TarnImage* img, int x, int y, int tolerance, int* best = nullptr);
// A new RGBA image w by h of the capture (or stripped) region at (x, y);
// pixels outside the capture stay 0. Null when w or h is negative or w*h
// exceeds 2^26.
TarnImage* makeImage(int x, int y, int w, int h, bool fromStripped);

// The display's pixel at screen (x, y) as 0xRRGGBBFF; 0 when it cannot be
// read (off the screen, no display).
u32 readPixel(int x, int y);
// The same at the capture rectangle's corner plus (x, y).
u32 readPixelWindowPos(int x, int y);
// The capture word at (x, y) clamped into the buffer, as 0xRRGGBBFF; 0 when
// there is no buffer.
u32 readPixelFromBuffer(int x, int y);
// Whether the capture pixel at (x, y) is within tolerance of colour
// (0xRRGGBBAA) by RGB or hue distance; false outside the capture.
bool rgbMatch(u32 colour, int x, int y, int tolerance);
bool hueMatch(u32 colour, int x, int y, int tolerance);
// First hue match in the square of the radius around (x, y), clamped into the
// capture, rows from the top; it replaces (x, y). False leaves them.
bool hueMatchInRadius(u32 colour, int* x, int* y, int radius, int tolerance);
// Keeps candidate (px, py) when its squared distance to (cx, cy) is within
// radius squared and below *best.
void foundIt(int cx, int cy, int px, int py, s64* best, int* bx, int* by, bool* found, int radius);
// Nearest pixel to (x, y) within radius matching the enabled tests (both off:
// any pixel); ties go to the first visited on the ring. False when none; on
// success (x, y) receive it.
bool findNearestPixel(u32 colour, int* x, int* y, bool useRgb, bool useHue, int radius, int rgbTolerance,
                      int hueTolerance);
// XORs a fresh grab of window rectangle (x, y, w, h) into the colour bytes of
// the buffer. Reports "Screen resized between xor and last readscreen." or
// "Rectangle extends beyond screen." (negative values too) through Errorf and
// returns false with the buffer unchanged; false also when the grab fails.
bool xorScreenRegion(int x, int y, int w, int h);

// ---------------------------------------------------------------------------
// Debug saves (ScreenReaderSave.cpp). Each returns false with the reason in
// error (error_size bytes; the caller raises it as the script's error):
// "Attempt to write to invalid path %s" for a name holding ':', ".." or two
// backslashes, a path over 4,095 characters or no chosen game, and "Error
// writing to file" when the write fails. Folders are made only under the
// game's folder.

// Writes image as PNG to the game's folder, "/" and name.
bool writePNGSafe(const char* name, TarnImage* image, char* error, size_t error_size);
// writePNGSafe under folder (null: no game chosen) in place of the game's.
bool writePNGInFolder(const char* folder, const char* name, TarnImage* image, char* error, size_t error_size);
// Saves the capture buffer the right way up, the top byte as alpha.
bool saveLastReadScreen(const char* name, char* error, size_t error_size);
// Saves a search image (rows bottom-up) the right way up; the image itself is
// never changed.
bool saveImageDebug(const char* path, const TarnImage* image, char* error, size_t error_size);

// ---------------------------------------------------------------------------
// Image scaling (ScreenReaderScale.cpp); nothing in the program calls these.

// Cubic convolution kernel at x >= 0 with parameter a.
double bicubicWeight(double x, double a);
// The 4 x 4 weights (row-major, weights[4 * row + column]) for the fractional
// parts of (x, y), with a = -0.5.
void bicubicCoeffMatrix(double x, double y, double weights[16]);
// Samples src (width x height, channels bytes per pixel, at most 8) at (x, y)
// from the 4 x 4 neighbourhood, positions clamped to the image, and stores
// each channel clamped to 0..255 in dst.
void bicubicFilter(u8* dst, const u8* src, int height, int width, int channels, double x, double y);
// Refills dst (its size kept, made RGBA) with src scaled bicubically; alpha 255.
void scaleBicubic(const TarnImage* src, TarnImage* dst);
// Refills dst (its size kept, same format as src) with src scaled bilinearly.
void scaleBilinear(const TarnImage* src, TarnImage* dst);
// Returns image unchanged.
TarnImage* matchScaling(TarnImage* image);

// ---------------------------------------------------------------------------
// Text reading (ScreenReaderText*.cpp)
//
// A strip turns a region of the capture into the stripped buffer (background
// white, dark windows inverted, the rest kept); a parse finds text lines in the
// stripped buffer and reads them column by column against the templates of the
// chosen character file. Every reader goes by the buffers' own sizes: pixels
// outside the stripped buffer read blank (0xFFFFFFFF), a stripped buffer that
// is missing or of another size than the capture reads as zeros (solid ink)
// inside the capture.

// Widest glyph a template can describe, in columns.
static const int TEXT_MAX_GLYPH_COLUMNS = 20;
// Longest text a template may read as, in bytes.
static const int TEXT_MAX_TEMPLATE_TEXT = 10;

// One template of the character file: width columns, each described by a
// 13-bit solid mask and a 13-bit edge mask (bit j is row top + j), and the
// text the glyph reads as (NUL-terminated).
struct CharTemplate {
    int width;
    int solid[TEXT_MAX_GLYPH_COLUMNS];
    int edge[TEXT_MAX_GLYPH_COLUMNS];
    char text[TEXT_MAX_TEMPLATE_TEXT + 1];
};

// Where a parsed line starts: its first glyph's first column and its top row.
struct location {
    int x, y;
};

// Colour ranges. Colours here are 0xRRGGBB (the capture's form, not the
// 0xRRGGBBAA form of other calls); bounds are inclusive, channel by channel.
// Defaults: invert 0x1E2E31..0x263539, background 0xE7D2AB..0xFFFFF2, border
// entry 0 0x6A4529..0x6D472A with entries 1..7 disabled.
void setWindowInvertColorRange(u32 min, u32 max);
void setWindowBackgroundColorRange(u32 min, u32 max);
// Number of border colour entries.
static const int TEXT_BORDER_COLOR_ENTRIES = 8;
// Sets border entry index (0..7; the caller checks, others are ignored) to the
// range min..max, or disables it when both are 0.
void setWindowBorderColorRange(int index, u32 min, u32 max);
// Whether a capture word lies in the range of at least one enabled border
// entry (the top byte is ignored).
bool isBorderColor(u32 word);
// isBorderColor of the word at (x, y) of view; false outside view.
bool borderColorAt(const CaptureView& view, s64 x, s64 y);

// The stripped buffer with its own size; empty (null, 0 by 0) until the first
// strip.
CaptureView strippedView();
// Makes the stripped buffer as large as the capture, fills it with 0 and marks
// it valid (stripped_image_valid). Does nothing without a capture.
void initStrippedBuffer();
// Strips window region (x, y, w, h) of the capture into the stripped buffer;
// the first strip after a capture clears the buffer first. A region whose
// pixel at (x + 5, y + 5) lies in the invert range is inverted. False, with
// nothing changed, when there is no capture, x or y or w or h is negative, or
// the region reaches past the capture.
bool stripRegion(int x, int y, int w, int h);
// Strips the whole capture; false without a capture.
bool stripScreen();

// Finds a rectangle framed by border colours in the capture: the range
// (rx, ry, rw, rh) (rw or rh 0: up to the capture's edge) scanned from row
// max(ry, sy), column max(rx, sx) on that first row. True with the inside of
// the first frame found (its right edge at *x + *w, its bottom at *y + *h);
// false when none or without a capture. Outputs are left alone on false.
bool findNextTextRegionInRange(int rx, int ry, int rw, int rh, int sx, int sy, int* x, int* y, int* w, int* h);
// The inventory-like area at the capture's bottom left; false when none or the
// capture is too small for its start point (narrower than 9 or lower than 10).
bool findInvRegion(int* x, int* y, int* w, int* h);
// The chat area at the capture's bottom right; false when none or the capture
// is smaller than 27 by 34.
bool findChatRegion(int* x, int* y, int* w, int* h);

// Reads the text lines of window region (x, y, w, h) of the stripped buffer.
// The region is clipped to the stripped buffer; the chosen character file is
// loaded first when it is not the loaded one. *count receives the number of
// lines; *texts (malloc'd strings) and *locations receive one entry each, in
// arrays sized from the clipped region. With no line found, or no character
// file chosen (printed once: "No character file chosen\n"), *count is 0 and
// both arrays are null. The caller frees the results with freeParsedText.
void parseTextRegion(int x, int y, int w, int h, int* count, char*** texts, location** locations);
// Frees what parseTextRegion returned; null arrays are fine.
void freeParsedText(int count, char** texts, location* locations);
// Reads one line of glyphs whose top row is top, from column *x over width
// columns, against the loaded templates (it loads none). *x moves to the first
// glyph's first column. Returns the malloc'd text, trailing spaces cut, or
// null when nothing was read. May cut the top-row pixel after an "f" glyph.
char* parseTextLine(int* x, int top, int width);
// The character-file line ("N,s1,..,sN,e1,..,eN,c") of the glyph whose top row
// is y, found from column x rightwards, at most min(maxColumns, 20) columns
// wide; the glyph ends at a blank column or the stripped buffer's edge. A
// glyph exactly that many columns wide trains. "0,c" when the limit is 0 or
// less, or a smaller limit is exceeded. Null when the limit of 20 is exceeded
// (prints "Too much Stuff Found\n") or no ink lies right of x before the
// edge. The line is printed and returned in a static buffer that the next
// call overwrites.
const char* trainTextReader(int x, int y, int maxColumns, char character);

// Chooses the character file the next parse loads (a copy of path is kept;
// null or the current choice changes nothing). A game_file is read through
// the game-folder check made where it is opened (scriptReadInsideGame) at
// every load.
void atitdSetCharacterFile(const char* path, bool game_file = false);
// A character file changed on disk: when it is the loaded one, the templates
// are dropped so that the next parse reloads them.
void atitdReloadCharacterFile(const char* path);
// The loaded templates in file order and their number (0 before a load).
const CharTemplate* textTemplates(int* count);

// Text helpers. addChar appends c to a malloc'd text of *len bytes (null: a
// new text) and returns it with *len updated; addChars appends str likewise.
// stripTrailingSpaces cuts the trailing spaces of a non-null text.
char* addChar(char* text, char c, int* len);
char* addChars(char* text, const char* str, int* len);
void stripTrailingSpaces(char* text);

// ---------------------------------------------------------------------------
// Input synthesis (ScreenReaderInput.cpp; the platform bodies in
// ScreenReaderInputLinux.cpp and platform/windows/app/ScreenReaderInputWin.cpp).
// Linux sends everything through XTest like a user's input. Windows sends
// the desktop operations (moves, clicks at the pointer, keyDown2 and the like)
// through SendInput, and the target operations (mouseDownWindowPos,
// clickMouse2WindowPos, keyEvent, charEvent, sendKey, functionKeyEvent,
// keyDown, keyUp) as messages posted to windowToGrab, which need neither the
// pointer nor the focus.

// Linux build: the X key symbol for a Windows virtual-key code (10 reads as
// 13); 0 for codes outside 3..165 and codes without one.
unsigned long vkToKeysym(int vk);

// Move, wait delay1 ms, press, wait delay2, release, wait delay3.
void clickMouse(int x, int y, bool right, int delay1, int delay2, int delay3);
void clickMouseWindowPos(int x, int y, bool right, int delay1, int delay2, int delay3);
// Clicks at the window position without leaving the pointer there: Linux
// clicks with 100, 50, 50 ms and puts the pointer back; Windows posts the
// button-down and button-up there to the target, no delay.
void clickMouse2WindowPos(int x, int y, bool right);
// Linux: clicks at the window position with 100, 50, 50 ms. Windows: presses,
// 15 ms, releases where the pointer is (x and y have no effect).
void clickMouse3WindowPos(int x, int y, bool right);
void setMousePos(int x, int y);
void setMouseWindowPos(int x, int y);
// Press or release where the pointer is; x and y have no effect.
void mouseDown(int x, int y, bool right);
void mouseUp(int x, int y, bool right);
// Press or release for the target: Linux where the pointer is, Windows a
// button message at window position (x, y) posted to the target.
void mouseDownWindowPos(int x, int y, bool right);
void mouseUpWindowPos(int x, int y, bool right);
// |clicks| wheel steps (at most 20), up for positive, where the pointer is.
void mouseWheel(int clicks);
// Moves to the window position when the pointer is elsewhere, then wheel
// steps. Positions outside the capture rectangle do nothing.
void scrollWindowPos(int x, int y, int clicks);
void scrollWindowPos(int clicks);
// Drags from (x0, y0) to (x1, y1), releasing once the pixel at the end point
// changed or after 2 seconds.
void dragScreenPos(int x0, int y0, int x1, int y1, bool right);
// The same between window positions with the left button; positions outside
// the capture rectangle do nothing.
void dragWindowPos(int x0, int y0, int x1, int y1, bool right);
// The pointer's screen or window position; false (outputs 0) without display.
bool mousePos(int* x, int* y);
bool mouseWindowPos(int* x, int* y);
// Whether button 1, 2 or 3 is held; false for any other on Linux. Windows
// follows swapped buttons (1 and 3 exchange), then 3 asks for the right
// button, 2 the middle one and any other value the left one.
bool mouseButtonDown(int button);
// Presses a button of a virtual joystick through the outside program
// vJoyClient.exe. Windows: starts it from the executable's own folder (by its
// absolute path) with the button number as its argument, minimised and not
// activated, without waiting; prints one line and returns false when it cannot
// be started. Linux: does nothing and returns false.
bool joyPress(int button);
// Press or release the key of a virtual-key code; keys without a keycode send
// nothing.
void keyDown2(int vk);
void keyUp2(int vk);
// Press, 10 ms, release.
void keyEvent2(int vk);
// Types the key of a character (upper-cased, newline as Return); bytes 0x80
// and above send nothing.
void keyEvent(char ch);
// Types a character (newline as 13): Linux as keyEvent, Windows as a
// character message.
void charEvent(char ch);
// Arrow key 0 Left, 1 Right, 2 Up, 3 Down: press, 50 ms, release.
void sendKey(int direction);
// Function key Fn: press, 50 ms, release. Reports n outside 1..12; sends only
// for 1..24.
void functionKeyEvent(int n);
// Presses a key and counts it (saturating at 255); false outside 1..255.
// Windows posts the key-down with lParam 0 for the first press, else the
// count before the call OR 0x20000000.
bool keyDown(int vk);
// Releases a counted key (-1: every counted key, ascending); false outside
// 1..255 and -1.
bool keyUp(int vk);
