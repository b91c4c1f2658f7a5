// Text reading over the capture (ScreenReaderText*.cpp). Main thread only.
//
// A strip turns a region of the capture into the stripped buffer (background
// white, dark windows inverted, the rest kept); a parse finds text lines in the
// stripped buffer and reads them column by column against the templates of the
// chosen character file. Every reader goes by the buffers' own sizes: pixels
// outside the stripped buffer read blank (0xFFFFFFFF), a stripped buffer that
// is missing or of another size than the capture reads as zeros (solid ink)
// inside the capture.
#pragma once

#include "ScreenReaderCapture.h"
#include "utilTypes.h"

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
