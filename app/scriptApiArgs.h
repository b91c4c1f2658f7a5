// Conventions shared by every entry point of the scripting API: reading
// arguments by position, the checks that refuse a call, and pushing results.
//
// An entry point follows one order, because Lua errors unwind with longjmp
// and run no C++ destructor:
//   1. read and check every argument, and raise any error (the capture check
//      first of all: it is raised before the operation does anything);
//   2. only then make objects that own memory, change state or call the
//      operation;
//   3. push the results and return their count (ScriptResults).
// Form tests on a slot (argIsString, argIsNumber) come before any text read of
// that slot: reading a number as text converts the slot in place.
//
// Main thread only, on the script's Lua state.
#pragma once

#include "scriptPaths.h"
#include "utilTypes.h"

#include <lua.hpp>

#include <cstddef>

// ---------------------------------------------------------------------------
// Readers. Positions count from 1; a missing argument reads like nil. None of
// them raises.

// An integer: Lua integers and integral numbers (also as digit text) keep their
// low 32 bits, other numbers are truncated toward zero; anything else gives 0.
int argInt(lua_State* L, int index);
// argInt, with 0 selecting def (a missing argument reads as 0 too).
int argIntOr(lua_State* L, int index, int def);
// A number as a float; anything that does not read as a number gives 0.
float argNum(lua_State* L, int index);
// A Lua boolean as it is; any other value is true when its argInt is not 0.
bool argFlag(lua_State* L, int index);
// The text of a string, or the decimal text of a number (the slot is converted
// in place); null for nil, missing, booleans, tables and every other type. len
// (when not null) receives the length, which counts embedded NUL bytes.
const char* argText(lua_State* L, int index, size_t* len = nullptr);
// Form tests that read nothing: whether the slot holds a Lua string (a number
// is not one), or a Lua number (a digit string is not one).
bool argIsString(lua_State* L, int index);
bool argIsNumber(lua_State* L, int index);
// The longest text (in bytes) a scripting function takes to draw, show, keep,
// type, print, copy or send: far below what the engine's int lengths count
// (an edit box, the formatting of drawn and printed text), so that no text a
// script hands over can overflow them; the longest message the scripts'
// server carries too.
#define SCRIPT_TEXT_MAX 0x100000
// argText for such a text: raises SCRIPT_ERR_TEXT_TOO_LONG with function's
// name when it is longer than SCRIPT_TEXT_MAX bytes.
const char* argTextLimited(lua_State* L, int index, const char* function, size_t* len = nullptr);
// The largest distance (either sign) a position, size or depth in the
// program's window may be, in camera units: what the engine's int and float
// arithmetic on it (sums, a size times a scale, a float cast back to int)
// carries without overflow. Far outside any window.
#define SCRIPT_COORD_MAX (1 << 24)
// The largest scale (either sign) of text and widgets: 22-unit text at 64
// times is larger than any screen.
#define SCRIPT_SCALE_MAX 64
// argInt and argNum for a position, size or depth of the program's window,
// and argNum for a scale: each raises SCRIPT_ERR_OUT_OF_RANGE with
// function's name and the argument's position when the script's number (before
// it is cut to 32 bits or rounded to a float) lies outside -SCRIPT_COORD_MAX ..
// SCRIPT_COORD_MAX (-SCRIPT_SCALE_MAX .. SCRIPT_SCALE_MAX), or is NaN. A
// missing argument reads as 0.
int argCoord(lua_State* L, int index, const char* function);
float argCoordNum(lua_State* L, int index, const char* function);
float argScale(lua_State* L, int index, const char* function);
// argInt for an index into count things: raises SCRIPT_ERR_OUT_OF_RANGE as
// above unless the script's number lies within 0 .. count - 1.
int argIndex(lua_State* L, int index, int count, const char* function);
// Whether a call was made in the long form of a function with an optional
// number in the middle of its list (a scale, a column count). label_index is
// where the short form has its label (or character) and the long form a
// number, long_count the long form's argument count, and scale_index (0 for
// none) where the long form has its scale and the short form its colour. The
// form is told by what only one form can hold in a place, never by the truth
// of a value, and no slot is read as text:
// - a string at label_index is the short form's label: the short form;
// - without a scale, the long form when the call has long_count arguments
//   (nil, false and true count as given);
// - a Lua number within -SCRIPT_SCALE_MAX .. SCRIPT_SCALE_MAX at scale_index
//   is a scale, where a colour such as 0xFFFFFFFF lies outside: the long form,
//   when the call has long_count arguments or a string at label_index + 1,
//   where the long form has its label; a shorter call is the short form's,
//   whose colour may lie within that range too (-1 is white);
// - any other value there is the short form's colour, unless argument
//   long_count, which the short form does not have, is a string or true: such
//   a call fits neither form and is read as the long one, so that its scale
//   is refused.
bool argLongForm(lua_State* L, int label_index, int long_count, int scale_index = 0);
// A colour 0xRRGGBBAA: the argument's text parsed as a base-10 signed 64-bit
// integer (stopping at the first character that is not a digit), low 32 bits
// kept, so 4294967295 and -1 are both 0xFFFFFFFF and the text "0xFF" is 0. The
// slot itself is left as it was. False, with *colour 0, when the argument gives
// no text.
bool argColour(lua_State* L, int index, u32* colour);
// argColour for a colour the function needs: raises ":Missing 'color'
// parameter to <function>" when the argument gives no text.
u32 argColourNeeded(lua_State* L, int index, const char* function);

// ---------------------------------------------------------------------------
// Rectangles. Scripts give x, y, w, h as wrapping 32-bit integers; sums are
// made in 64 bits and the rectangle is cut to what exists.

struct ScriptRect {
    int x, y, w, h;
};

// The four integers at index .. index + 3.
ScriptRect argRect(lua_State* L, int index);
// r intersected with 0 .. width - 1 by 0 .. height - 1, in 64-bit arithmetic
// (a negative w or h is empty). False, with *out all 0, when nothing is left.
bool scriptRectClip(const ScriptRect& r, int width, int height, ScriptRect* out);

// ---------------------------------------------------------------------------
// Checks that refuse a call. Each raises (does not return) when it fails.

// Raises ":srReadScreen must be called before using <function>" when no
// capture was made in this run (the capture buffer is dropped at every run's
// start).
void scriptNeedCapture(lua_State* L, const char* function);
// Raises ":srStripRegion must be called before using <function>" when the
// stripped buffer does not belong to the current capture.
void scriptNeedStrip(lua_State* L, const char* function);

// Raises SCRIPT_ERR_IMAGE_SIZE with function's name unless w and h are 0 or
// more and w * h is at most MAKE_IMAGE_MAX_PIXELS: the size of an image the
// function makes.
void scriptNeedImageSize(lua_State* L, int w, int h, const char* function);

// The argument's text when scriptFileNameProblem (scriptPaths.h) finds
// nothing wrong with it for use; null otherwise (also for no text).
const char* argFileName(lua_State* L, int index, ScriptNameUse use);

// ---------------------------------------------------------------------------
// Results.

// Counts the results an entry point pushed: made first thing on entry,
// count() is the stack top now less the top then, whatever path was taken.
// It owns nothing, so a raised error may pass over it.
struct ScriptResults {
    lua_State* L;
    int top;
    explicit ScriptResults(lua_State* state) : L(state), top(lua_gettop(state)) {}
    int count() const { return lua_gettop(L) - top; }
};

// true for yes, nil for no (never false).
void pushYes(lua_State* L, bool yes);
// A colour as an unsigned Lua integer 0 .. 2^32 - 1, so that a script's
// comparison with 0xFF0000FF holds; it reads back as the same colour.
void pushColour(lua_State* L, u32 colour);
// New tables keyed from 0: {x, y} and {a, b, c, d}.
void pushPoint(lua_State* L, int x, int y);
void pushRect(lua_State* L, int a, int b, int c, int d);
