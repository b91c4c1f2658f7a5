// Modal dialogs: a message box with up to four buttons, a one-line text or
// number prompt, and a file picker. Each blocks the caller and runs the
// engine's whole frame in its own loop inside a pushed engine state, so the
// caller's widgets, focus, camera and key bindings are untouched and come back
// when it ends; main-thread callbacks, timers and input keep being served
// meanwhile. Main thread only.
#pragma once

#include "TarnEditBox.h"

// One button of the message box.
struct TarnModalButton {
    const char* label;
    int bit;             // what the box returns for it
    int hot_key;         // answers when hit
    int accept_key;      // answers when hit; 0 = none
    int controller_key;  // answers when hit
};
// "Ok" 1, "Yes" 2, "No" 4, "Cancel" 8, in this order.
extern const TarnModalButton tarn_ui_modal_buttons[4];

// Shows title (null: none) and text (null: none, wrapped to the window) at
// scale, with the buttons whose bits are set in buttons (only bits 1 to 8
// count; none of them shows "Ok"), and waits for a click, a button's key, or
// a quit request (which answers for the last button shown). Returns the bit
// of the button that answered.
int tarnUIModalMessageBox(const char* title, const char* text, int buttons, float scale);

// How long a question box is on screen before a key or click can answer it.
#define TARN_UI_QUESTION_ARM_MS 1000
// The message box for a question that grants rights, which a person must have
// seen before answering: as tarnUIModalMessageBox, but its buttons are drawn
// disabled and no key or click answers it until it has been on screen for
// TARN_UI_QUESTION_ARM_MS (a quit request answers at once); a key pressed
// meanwhile counts only once it is released and pressed again.
int tarnUIModalQuestionBox(const char* title, const char* text, int buttons, float scale);

// Asks for one line of text in a box of size - 1 bytes at most, starting from
// buffer's text. Returns 1 when Enter ended it, 8 on Escape. buffer receives
// the answer, and is emptied on Escape. unused is accepted and not shown.
// buffer must not be null and size must be at least 1.
int tarnUIModalTextEntry(const char* prompt, const char* unused, char* buffer, int size);

// Flags of the file picker.
enum TarnFilePickerFlags : int {
    FILEPICKER_NEW_NAME = 1,  // an edit box for typing a new name
};
// Lists the files under folder whose names end with extension and waits for
// Ok (1) or Cancel (8, also on Escape or a quit request). On Ok, out receives
// the typed name (FILEPICKER_NEW_NAME) or the chosen file's name relative to
// folder, "" with an empty list, cut to size - 1 bytes on a character
// boundary. A key released in the dialog answers only when it was pressed in
// the dialog. out must not be null and size must be at least 1.
int tarnUIModalFilePicker(const char* title, const char* text, const char* folder, const char* extension, char* out,
                          int size, int flags);

// What a text prompt asks for.
enum TarnModalTextEntryMode : int {
    MTE_String = 0,
    MTE_Int = 1,
};

// A modal prompt for a text or a number: run draws it and takes its input for
// one frame. Made through a replaceable factory by create; the caller deletes
// it.
class TarnModalTextEntry {
public:
    // Makes an entry for prompt (copied; null: none), initial text and mode,
    // with a byte limit (0: none).
    typedef TarnModalTextEntry* (*Factory)(const char* prompt, const char* initial, TarnModalTextEntryMode mode,
                                           int max_length);

    int mode;
    char* prompt = nullptr;       // own copy; may be null
    char* result_text = nullptr;  // null until an answer is stored
    int result_value = 0;
    int max_length = 0;

    virtual ~TarnModalTextEntry();
    // One frame at depth z: 0 while running, 1 when done, 8 when cancelled.
    virtual int run(float z) = 0;
    // The number answered; the entry must be MTE_Int (check "mode == MTE_Int").
    virtual int getInt();
    // The text answered, "" when none; the entry must be MTE_String (check).
    virtual const char* getStringRef();
    // Copies the text answered ("" when none) into out, cut to size - 1 bytes on
    // a character boundary; MTE_String only (check). Nothing for a null out or
    // a size below 1.
    virtual void getString(char* out, int size);

    // An entry from the factory: for MTE_Int the initial text is value and the
    // limit none, and the entry's value starts as value; otherwise prompt,
    // initial text and max_length go to the factory as they are.
    static TarnModalTextEntry* create(const char* prompt, const char* initial, int value, TarnModalTextEntryMode mode,
                                      int max_length);
    // Replaces the factory; null brings the default one back.
    static void setFactory(Factory factory);

protected:
    TarnModalTextEntry(const char* prompt, TarnModalTextEntryMode mode, int max_length);
    TarnModalTextEntry(const TarnModalTextEntry&) = delete;
    TarnModalTextEntry& operator=(const TarnModalTextEntry&) = delete;
};

// The built-in prompt: the prompt line over a 300 x 24 edit box in the middle
// of the view, focused from the start; Enter answers, Escape cancels.
class TarnDefaultModalTextEntry : public TarnModalTextEntry {
public:
    ~TarnDefaultModalTextEntry() override;
    int run(float z) override;
    // The default factory: a new TarnDefaultModalTextEntry whose box holds
    // initial (null: empty) whole, with the limit applying to later typing.
    static TarnModalTextEntry* factory(const char* prompt, const char* initial, TarnModalTextEntryMode mode,
                                       int max_length);

private:
    TarnDefaultModalTextEntry(const char* prompt, const char* initial, TarnModalTextEntryMode mode, int max_length);
    TarnEditBox edit;
};
