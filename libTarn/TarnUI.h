// The immediate-mode UI core: the style every widget draws with, the default
// font and the prnt text calls, the skin images and the three-piece image
// sets drawn from them, the widget skeleton (one call for an item's presses,
// hover and focus), text and image buttons, check boxes, menu entries, the
// keyboard text-focus rules every text-taking widget obeys, small callback
// windows, and opening web addresses. Every widget is a function called once
// per frame with its rectangle: it reads this frame's input, queues sprites
// and returns what happened. Coordinates are 2D camera units, colours
// 0xRRGGBBAA, a larger z is drawn on top. Main thread only.
#pragma once

#include "utilTypes.h"

class TarnFont;
struct TarnFontStyle;
struct TarnTile;

// ---------------------------------------------------------------------------
// Style: the widgets' colours, feedback factors and sizes by name, in one
// place. Colours are 0xRRGGBBAA; a factor scales a colour's red, green and
// blue (colorIntDarken) and keeps its alpha.

// How an item's colour answers its state (tarnUIItemColour).
enum TarnUIFeedbackFlags : int {
    // The pressed and hovered factors both apply in a frame that has both;
    // without it the first that holds (pressed, then hovered) applies alone.
    TARN_FEEDBACK_STACK = 1,
};

// One widget's feedback; a factor of 1 leaves the colour as it is.
struct TarnUIFeedback {
    float disabled;  // a disabled item, before anything else
    float pressed;   // pressed, held or just released
    float hovered;   // the mouse over an enabled item
    int flags;       // TarnUIFeedbackFlags
};

struct TarnUIStyle {
    TarnUIFeedback button;         // text buttons
    TarnUIFeedback image_button;   // image buttons
    TarnUIFeedback check_box;      // the box of a check box (its label keeps the caller's colour)
    TarnUIFeedback scroll_arrow;   // a scroll bar's arrows (a press looks like hover)
    TarnUIFeedback scroll_handle;  // a scroll bar's handle
    TarnUIFeedback scroll_idle;    // every part of a scroll bar whose content fits

    u32 text;                         // white: prnt's style, button labels, dialog texts
    u32 text_shadow;                  // the glow of button labels
    u32 disabled_text;                // labels of disabled buttons and disabled list entries
    u32 dark_text;                    // text on light bars and fields: drop-down header, dialog edit boxes
    u32 entry_text;                   // list entries
    u32 list_frame;                   // the frame around a list
    u32 header_active;                // a pressed or hovered drop-down header
    u32 drop_active;                  // its drop button then
    u32 scroll_background;            // behind a scroll area
    u32 window_frame, window_inside;  // tarnUIDrawFrame's dark frame and light inside
    u32 field;                        // an edit box's background and its caret while composing
    u32 field_fade;                   // the clear end of an edit box's overflow fade
    u32 field_invalid;                // the text of a number field that holds no number
    u32 composition_frame;            // the input method's composition and candidate frames
    u32 composition_text;
    u32 candidate_selected_text;
    u32 composition_debug;  // the input method's candidate counters

    float text_size;       // text height at scale 1
    int row_height;        // a list entry
    int header_height;     // a drop-down in the caller's layout
    int list_frame_width;  // the list frame on each side
    int list_gap_below;    // added below a list's entries
    int scroll_line_step;  // an arrow click, unless the area sets its own
    int scroll_overshoot;  // farthest the content is pulled past an end
};

// The one style every widget draws with.
extern const TarnUIStyle tarn_ui_style;

// The colour of an item in the state item (see TarnUIItem) with the feedback
// fb, from base.
struct TarnUIItem;
u32 tarnUIItemColour(u32 base, const TarnUIItem& item, const TarnUIFeedback& fb);

// ---------------------------------------------------------------------------
// Font and text

// The default font, "data/fonts/palanquin32.txt"; null until first use, never
// freed.
extern TarnFont* DefaultFont;
// Style of prnt, prntWrapped and drawMenuEntry when the caller passes none:
// plain white.
extern TarnFontStyle UIFontStyle;
// Style of button labels: white with a soft black drop shadow; its colour is
// rewritten by every text button.
extern TarnFontStyle UIButtonTextStyle;

// Creates DefaultFont when it is null. A font that does not load is reported
// once ("Could not create font") and kept empty, so drawing goes on.
void tarnUIInitFont();
// DefaultFont, created first when null; never null.
TarnFont* tarnDefaultFont();
// Makes a new font loaded from path (with the oversized flag) the default.
// There must be no default font yet (check); reports "Error loading Font
// <path>" when it does not load.
void tarnInitDefaultFont(const char* path, bool oversized);
// Makes a new oversized font from path the default without releasing the old
// one; reports "Error loading Font <path>" when it does not load.
void tarnSwapDefaultFontDebug(const char* path);

// Formats printf-style and draws one line with the default font at (x, y, z),
// 22 times scale_x by 22 times scale_y pixels, in colour (a null style means
// UIFontStyle). Returns the drawn width. Outside text must come in through
// "%s", never as the format.
int prnt(const TarnFontStyle* style, int x, int y, int z, float scale_x, float scale_y, int colour, const char* format,
         ...) UTIL_PRINTF(8, 9);
// The same, wrapped at wrap_width (continuation lines not indented); returns
// the height used. Has its own buffer, apart from prnt's.
int prntWrapped(const TarnFontStyle* style, int x, int y, int z, int wrap_width, float scale_x, float scale_y,
                int colour, const char* format, ...) UTIL_PRINTF(9, 10);

// ---------------------------------------------------------------------------
// Skin and image sets

// A horizontal bar of three tiles: the end pieces at their own size (times a
// scale), the middle one stretched between them. Three consecutive sets make a
// box (top, middle and bottom rows).
struct TarnImageSet {
    TarnTile* left;
    TarnTile* middle;
    TarnTile* right;
};

// Bits of the pieces argument of the image-set draws.
enum TarnImageSetPieces : int {
    IMAGESET_LEFT = 1,
    IMAGESET_MIDDLE = 2,
    IMAGESET_RIGHT = 4,
    IMAGESET_ALL = 7,
};

// The skin, filled by tarnUIInitTextures from "data/graphics/ui/". A file that
// does not load is reported once and a 1 x 1 white placeholder takes its slot,
// so after the load no slot is null.
extern TarnImageSet tarn_ui_menu;  // MenuLeft, MenuMid, MenuRight: drawMenuEntry's bar
extern TarnTile* tarn_ui_menu_right_expandable;
extern TarnImageSet tarn_ui_buttons;        // ButtonLeft, ButtonMid, ButtonRight
extern TarnImageSet tarn_ui_menu_entry;     // selection-box rows
extern TarnImageSet tarn_ui_menu_selected;  // the selected row
extern TarnImageSet tarn_ui_menu_rollover;  // loaded, drawn by nothing
extern TarnImageSet tarn_ui_menu_header;    // drop-down header; the right piece is the drop button
extern TarnTile* tarn_ui_check[2];          // check box off and on
extern TarnTile* tarn_ui_scrollbar_top;     // up arrow: its width is the bar width
extern TarnTile* tarn_ui_scrollbar_bottom;
extern TarnTile* tarn_ui_scrollbar_trough;
extern TarnTile* tarn_ui_scrollbar_handle_top;
extern TarnTile* tarn_ui_scrollbar_handle_bottom;
extern TarnTile* tarn_ui_scrollbar_handle_mid;       // grip, centred on the handle
extern TarnTile* tarn_ui_scrollbar_handle_mid_base;  // handle body
extern TarnImageSet tarn_ui_slider;                  // loaded, drawn by nothing
extern TarnTile* tarn_ui_slider_handle;
extern TarnTile* tarn_ui_slider_notch;

// Scales every scroll-bar piece (1.0).
extern float tarn_scrollbar_scale;
// When true the scroll bar's arrows take no room in the handle's travel (false).
extern bool tarn_scrollbar_no_top_pad;

// Loads the 33 skin images once; a no-op once the first slot is filled.
void tarnUIInitTextures();
// The tile of any image file, loaded once with the skin's options and cached
// by path (case-sensitive); null when it did not load, and a failed path is not
// tried again. path must not be null.
TarnTile* tarnUIGetTexture(const char* path);
// Fills set from three image files unless its left tile is already set; a
// file that does not load leaves its piece null.
void tarnImageSetLoad(TarnImageSet* set, const char* left, const char* middle, const char* right);
// Draws the bar at (x, y, z), w wide. height -1 draws the pieces at their own
// size; any other height scales them by height / left piece's height. The
// middle piece fills what the end pieces leave (nothing when that is not
// positive). pieces is a mask of TarnImageSetPieces; the pen moves over a
// piece that is not drawn. set and its three pieces must not be null.
void tarnImageSetDraw(float x, float y, float z, float w, const TarnImageSet* set, int colour, float height,
                      int pieces);
// As tarnImageSetDraw, but every piece is stretched to height h and the end
// pieces keep their own width.
void tarnImageSetDrawStretched(const TarnImageSet* set, float x, float y, float z, float w, float h, int colour,
                               int pieces);
// A nine-piece box of w x h from sets[0..2] (top, middle and bottom rows),
// the corner pieces scaled by scale. A middle piece without positive width is
// skipped.
void tarnImageSetDrawBox(const TarnImageSet* sets, float x, float y, float z, float w, float h, int colour,
                         float scale);

// Flags of drawMenuEntry.
enum MenuEntryFlags : int {
    MENU_ENTRY_EXPANDABLE = 1,  // the right piece shows a sub-menu mark
};
// Height of a menu entry (the menu bar's left piece); loads the skin.
int getMenuEntryHeight();
// A menu bar w wide with a left-aligned label in UIFontStyle; flags from
// MenuEntryFlags. text must not be null.
void drawMenuEntry(int x, int y, int z, int w, int colour, const char* text, int flags);

// ---------------------------------------------------------------------------
// Buttons and check boxes

// Flags of the buttons.
enum TarnUIFlags : int {
    TARN_UI_NONE = 0,
    TARN_UI_DISABLED = 1,
};

// A text button of w x the button height, both times scale, with a centred
// label. True in the frame it is clicked with the left button. A disabled
// button is drawn at half its colour, never reports a click, and still takes
// the press so widgets drawn after it do not get it. Hovering darkens it to
// half, a click to a quarter (an eighth in the click frame, with the hover).
bool tarnUIButtonText(int x, int y, int z, int w, float scale, int colour, const char* text, int flags);
bool tarnUIButtonText(int x, int y, int z, int w, int colour, const char* text, int flags);
// A button showing frame of tile at its size times scale; darkened to 0.75
// while hovered or clicked. True when clicked. flags are accepted and unused.
// tile must not be null.
bool tarnUIButtonImg(int x, int y, int z, float scale, int colour, TarnTile* tile, int frame, int flags);
// Whether the last button drawn had the mouse over it, with the mouse position
// then (either pointer may be null).
bool tarnUIButtonWasMouseOver(int* x, int* y);
// Height of a check box: the larger of the box image's height and 22, times
// scale, truncated.
int tarnUICheckBoxGetHeight(float scale);
// A check box with its label to the right; a left click on either flips
// *value. The box darkens to 0.6 while hovered or clicked, the label keeps
// colour. Returns the width used (box, 2-unit gap, label). value must not be
// null; a null label draws none.
int tarnUICheckBox(int x, int y, int z, float scale, int colour, const char* label, bool* value);
int tarnUICheckBox(int x, int y, int z, int colour, const char* label, bool* value);

// ---------------------------------------------------------------------------
// Widget skeleton: what every widget asks of the mouse and the focus for one
// of its items (a button, a row, an arrow), in one call.

// Options of tarnUIItemBehavior.
enum TarnUIItemFlags : int {
    TARN_ITEM_NONE = 0,
    // The press is taken, so nothing drawn later gets it, but not reported.
    TARN_ITEM_DISABLED = 1,
    // Ask for the hover also in a frame with a press; otherwise a press (or a
    // hold) stands for it and the hover is not asked, leaving it to a later
    // widget.
    TARN_ITEM_HOVER_WHEN_PRESSED = 2,
    // Never ask for the hover (the item leaves it to others).
    TARN_ITEM_NO_HOVER = 4,
    // Take a right-button press as well (right_pressed).
    TARN_ITEM_RIGHT_BUTTON = 8,
    // A press, left or right, takes the keyboard focus for the id.
    TARN_ITEM_FOCUS_ON_PRESS = 16,
};

// What one item saw this frame.
struct TarnUIItem {
    bool hovered;              // the mouse is over it (asked per the flags)
    bool held;                 // a press that began on it is still down (only with a held record)
    bool pressed;              // a left press landed on it this frame (not when disabled)
    bool right_pressed;        // a right press landed on it (TARN_ITEM_RIGHT_BUTTON)
    bool released;             // the hold ended with a release this frame
    bool disabled;             // TARN_ITEM_DISABLED was given
    int press_x, press_y;      // the left press
    int release_x, release_y;  // the release that ended the hold
    int mouse_x, mouse_y;      // the mouse when hovered
};

// Takes this frame's input for the item at (x, y), w x h, identified by id:
// one left press (consumed), a right press with TARN_ITEM_RIGHT_BUTTON, the
// focus on a press with TARN_ITEM_FOCUS_ON_PRESS, then the hover per the
// flags. held, when not null, is the caller's record of a hold: a press sets
// it, a left release anywhere or the button found up clears it. id may be null
// when no focus is asked for.
TarnUIItem tarnUIItemBehavior(int x, int y, int w, int h, const void* id, int flags, bool* held = nullptr);

// A stable identity for sub-item index of the widget owner, distinct from
// every widget record and from every other (owner, index); the same pair
// always gives the same identity. Identities are kept until released.
const void* tarnUISubItemId(const void* owner, int index);
// Forgets owner's sub-item identities (when its record goes away).
void tarnUISubItemRelease(const void* owner);

// How the focus stands for a widget after tarnUIFocusArrival.
struct TarnUIFocusArrival {
    bool focused;  // the widget holds the focus this frame
    bool arrived;  // it did not hold it in its last call
    bool forward;  // it arrived going forward (Tab, the next shoulder) or was free
};
// Asks for the focus for id (tarnUICheckFocus), first, when it did not hold
// the focus in its last call (had_focus), under a sub-item identity, so that
// a focus coming forward or free is told from one coming back.
TarnUIFocusArrival tarnUIFocusArrival(const void* id, bool had_focus);

// ---------------------------------------------------------------------------
// Keyboard text focus. A widget identifies itself by a stable pointer (the
// address of its record). One frame is the calls between two
// tarnUIOncePerFrame; the fields live in the engine state, so a state push
// starts without a focused widget and a pop brings the old focus back.

// Asks for the focus this frame: true for the focused widget, or for the
// first asker of a frame when nobody holds it (it then takes it). A widget that
// stops asking loses it; the first asker one frame later takes it.
bool tarnUITextFocused(const void* widget);
// tarnUITextFocused plus the focus-moving keys (Tab, Shift+Tab, the pad
// shoulders); the call widgets use.
bool tarnUICheckFocus(const void* widget);
// Takes the focus at once.
void tarnUITextFocusSteal(const void* widget);
// Gives the focus to the next widget that asks (later this frame, or the
// first one next frame) and drops this frame's key hits and typed keys.
void tarnUITextFocusNext(const void* widget);
// Gives the focus to the widget that asked before this one (wrapping to the
// last widget of the previous frame) and drops this frame's keys.
void tarnUITextFocusPrev(const void* widget);
// Rolls the focus flags over to a new frame; called by the frame driver.
// Returns whether the focus was claimed in the frame that just ended (the
// caller may ignore it).
bool tarnUIOncePerFrame();

// ---------------------------------------------------------------------------
// Windows: callback-driven rectangles kept in the engine state's window list.

// A UI rectangle.
struct TarnUIBase {
    int x, y, z, w, h;
};

// What a window's callback is asked to do.
enum TarnWindowAction : int {
    TARN_WINDOW_RUN = 0,
    TARN_WINDOW_DESTROY = 1,
};

struct TarnWindow;
typedef bool (*TarnWindowCallback)(TarnWindow* window, TarnWindowAction action);

// A window: its rectangle and callback; heap-allocated zeroed, owned by the
// window list.
struct TarnWindow : TarnUIBase {
    TarnWindowCallback callback;
};

// A new window appended to the list; callback must not be null.
TarnWindow* tarnUIWindowAddGeneric(int x, int y, int z, int w, int h, TarnWindowCallback callback);
// Centres the window in the current 2D camera's view (positions truncated).
void tarnUIWindowCenter(TarnWindow* window);
// Runs the callback; true when it answered true or the mouse is over the
// window, and then this frame's keys are dropped so what lies under the
// window gets none.
bool tarnUIWindowRun(TarnWindow* window);
// Calls the callback to destroy, removes the window from the list (the others
// keep their order), frees it and nulls the caller's pointer. A null window
// does nothing.
void tarnUIWindowDestroy(TarnWindow*& window);
// Destroys every window of the list.
void tarnUIDestroyAllWindows();
// A dark frame with a light inside, inset by 5, over the rectangle.
void tarnUIDrawFrame(const TarnUIBase* base);
// Whether the mouse is over the rectangle (tarnMouseOver).
bool tarnUIMouseOver(const TarnUIBase* base, int* x, int* y);

// ---------------------------------------------------------------------------
// Web addresses

// Opens the address with the desktop's handler ("xdg-open" on the search
// path, started with an argument vector, never through a shell). An address
// that starts with none of "http://", "https://" and "steam://" (any case)
// gets "http://" in front. Refused (a printed line, -1) when null, longer than
// 2,048 bytes, or holding a control character or a blank. The child gets
// /dev/null as input and no descriptor above 2, and is reaped. Returns the
// spawn's result: 0 when started, else an error number or -1.
int tarnUIOpenURL(const char* url);
// Starts the handler on an address already checked and prefixed; the
// platform's body of tarnUIOpenURL.
int tarnUILaunchURL(const char* url);
