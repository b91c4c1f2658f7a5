// The edit box: a one-line UTF-8 text field of the immediate-mode UI. The
// caller keeps a TarnEditBox and calls doEditBox every frame with the field's
// rectangle; while the field holds the text focus it takes the typed keys,
// edits the text, shows a blinking caret (shared by all fields), scrolls a
// long text with fades on the cut sides, shows the input method's composition
// and places the caret on a click. Two wrappers bind the field to an int or a
// float. The text is always valid UTF-8 and the caret on a character
// boundary. Main thread only.
#pragma once

// A list of earlier entries that Up and Down walk through. The box neither
// owns nor frees it.
class TarnEditBoxHistory {
public:
    virtual ~TarnEditBoxHistory() {}
    // Remembers an entered text (never null or empty).
    virtual void add(const char* text) = 0;
    // The entry shown now; never null.
    virtual const char* current() = 0;
    // Goes back to the state before any walk.
    virtual void reset() = 0;
    // Steps to the older entry given the text and caret being edited; true when
    // the entry shown changed.
    virtual bool previous(const char* text, int caret) = 0;
    // Steps to the newer entry; true when the entry shown changed.
    virtual bool next(const char* text, int caret) = 0;
};

// What doEditBox reports for a frame.
enum TarnEditBoxResult : int {
    EDITBOX_NONE = 0,
    EDITBOX_ENTER = 1,
    EDITBOX_ESCAPE = 2,
};

// State of one field; owns its text buffer, so it can be moved but not copied.
class TarnEditBox {
public:
    char* text = nullptr;                                // UTF-8, zero-terminated; null until the first text
    int text_len = 0;                                    // bytes used
    int size = 0;                                        // buffer capacity in bytes
    int cur_idx = 0;                                     // caret: byte index on a character boundary, 0..text_len
    int max_length = 0;                                  // most bytes the text may hold; 0 = no limit
    int last_synced_int = 0;                             // value doEditBoxInt last wrote or read
    float last_synced_float = 0;                         // value doEditBoxFloat last wrote or read
    int step = 0;                                        // Up adds it to an integer text, Down subtracts; 0 = none
    int big_step = 0;                                    // used instead while Shift or a pad trigger is held; 0 = none
    bool controller_keys_off = false;                    // the pad keys A, B, Up, Down do not edit
    TarnEditBoxHistory* history = nullptr;               // optional, not owned
    bool (*history_filter)(const char* text) = nullptr;  // texts the history takes; null = all

    // An empty field without a buffer.
    TarnEditBox() = default;
    // A field holding initial (null: none), caret at its end.
    explicit TarnEditBox(const char* initial);
    // Frees the text.
    ~TarnEditBox();
    TarnEditBox(const TarnEditBox&) = delete;
    TarnEditBox& operator=(const TarnEditBox&) = delete;
    // Takes other's text; other is left empty without a buffer.
    TarnEditBox(TarnEditBox&& other) noexcept;
    TarnEditBox& operator=(TarnEditBox&& other) noexcept;

    // Replaces the text, cut to the max length on a character boundary, caret
    // at its end. Malformed UTF-8 becomes U+FFFD first. Null empties it (and
    // makes no buffer).
    void editBoxSetText(const char* s);
    // Inserts one character at the caret. Codes below 32 are ignored; codes
    // above U+10FFFE and surrogates become U+FFFD; a character that would take
    // the text past the max length is refused.
    void editBoxAddChar(unsigned code);
    // Inserts the characters of a UTF-8 text as editBoxAddChar would one by
    // one (malformed bytes as U+FFFD), moving the tail once. Null does nothing.
    void editBoxAddString(const char* s);
    // Sets the byte limit (0 = none); the current text is not cut.
    void editBoxSetMaxLength(int bytes);
    // Puts the caret at the end and takes the text focus at once.
    void editBoxSetFocused();
    // Asks for the text focus this frame (tarnUITextFocused): true when the
    // field holds it, which it then claims when free.
    bool editBoxIsFocused();
    // The text; "" when there is none. Valid until the next edit.
    const char* getText() const;

    // Draws the field at (x, y, z), w x h (the text at pixel size h), takes
    // this frame's keys while focused and a left click inside it. Returns
    // EDITBOX_ENTER or EDITBOX_ESCAPE when that key came this frame (the later
    // one wins), else EDITBOX_NONE.
    int doEditBox(int x, int y, int z, int w, int h, int colour);
    // doEditBox bound to value: the text shows value when value changed
    // elsewhere or the field has no buffer yet; the text is drawn in red while
    // it is not exactly one integer; a text that reads wholly as an int is
    // stored into value. An emptied field stays empty and leaves value alone.
    int doEditBoxInt(int& value, int x, int y, int z, int w, int h, int colour);
    // The same for a float shown with the printf format (one float
    // conversion); value is set only from a text read wholly as a number.
    int doEditBoxFloat(const char* format, float& value, int x, int y, int z, int w, int h, int colour);
};

// Deletes the character before cur_idx in text (text_len bytes): the caret
// moves back over it. False when text is null or the caret is at 0.
bool delBackwards(char* text, int& cur_idx, int& text_len);
// Deletes the character at cur_idx; the caret stays. False when text is null
// or the caret is at the end.
bool delForwards(char* text, int& cur_idx, int& text_len);
