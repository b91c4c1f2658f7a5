// The selection box: an immediate-mode list of text entries with one selected
// entry, shown as an open list or as a drop-down (a one-row header that opens
// the list over what lies below). It takes keys, type-ahead and the mouse,
// keeps the selection on enabled entries, scrolls a long list in an embedded
// scroll area and draws the rows with the menu skin. Main thread only.
#pragma once

#include "TarnUIScrollArea.h"

struct TarnFontStyle;
struct TarnTile;

// The look of a box; caller-owned. Null in the box means the built-in look:
// entries 0xDFDFDFFF, the selected entry white, disabled entries 0x808080FF,
// every option off.
struct SelectionBoxDisplay {
    TarnFontStyle* entry_style;
    TarnFontStyle* selected_style;
    const char* sound_folder;  // one of its sounds plays when the selection changes; null for none
    bool no_frame;
    bool no_entry_images;
    bool center_all;
    bool flash_on_select;
    int tab_column;  // text after a tab starts here; 0 for none
    TarnFontStyle* disabled_style;
    bool markup_entries;            // entry texts are markup
    TarnTile* selection_highlight;  // drawn over the highlighted selected row; null for none
};

// What the caller gives the box: its entries and how it behaves.
struct SelectionBoxOptions {
    char** items;   // growable array of entry texts
    int* disabled;  // growable; non-zero = disabled (may be shorter than items)
    int* centered;  // growable; non-zero = text centred (may be shorter than items)
    bool drop_down;
    bool menu_behavior;  // hover selects without focus; the ends pass the focus on
    bool read_only;      // no mouse and no focus
    bool auto_height;    // the height limit follows the room left in the clip rectangle
    SelectionBoxDisplay* display;
    int height_limit;  // most height of the entries before the list scrolls; 0 = none
};

// What a call reports. The caller may set selected to choose an entry.
struct SelectionBoxResult {
    int selected;         // index into items
    bool clicked;         // an entry was left-clicked in this call
    bool right_clicked;   // an entry was right-clicked in this call
    bool mouse_selected;  // the last selection change came from the mouse
    bool focused;         // the box held the focus in its last call
};

// What the box keeps for itself from one frame to the next.
struct SelectionBoxState {
    bool open;  // the drop-down's list is shown
    int last_hover_x, last_hover_y;
    int flash_countdown;  // ms
    unsigned next_frame;  // the frame counter + 1 at the end of the last call
    ScrollArea scroll;
};

// A selection box: a plain record, zeroed by its owner before first use. The
// owner fills the item texts and, when done with the box, hands it to
// selectionBoxDestroy.
struct SelectionBox {
    SelectionBoxOptions options;
    SelectionBoxResult result;
    SelectionBoxState state;
};

// Frees the box's entries (each text through free_text when it is not null;
// null leaves texts the box does not own) and its disabled and centred flags,
// forgets its focus identities, and leaves the record zeroed, ready for reuse.
// A zeroed box, or one already destroyed, is fine.
void selectionBoxDestroy(SelectionBox* box, void (*free_text)(void*));
// Frees the entry texts through free_text (when not null) and the list of
// entries, leaving none; everything else stays.
void selectionBoxClearItems(SelectionBox* box, void (*free_text)(void*));

// Takes this frame's input, draws the box at (x, y, z), w wide, and returns
// the height it takes in the caller's layout (26 for a drop-down; an open list
// lies over what follows). box must not be null.
int doSelectionBox(SelectionBox* box, int x, int y, int z, int w);
// The height doSelectionBox returns: 26 for a drop-down, else the rows (24
// each, or the height limit when one is set and smaller), minus 2 without a
// frame, plus 7.
int selectionBoxGetHeight(const SelectionBox* box);
// The box's display, or the built-in one.
const SelectionBoxDisplay* selectionBoxGetDisplay(const SelectionBox* box);
// Sets whether entry index is disabled (or centred); a true flag grows the
// array with zeros up to the index, a false flag beyond it changes nothing.
void selectionBoxSetDisabledEntry(SelectionBox* box, int index, bool flag);
void selectionBoxSetCenteredEntry(SelectionBox* box, int index, bool flag);
