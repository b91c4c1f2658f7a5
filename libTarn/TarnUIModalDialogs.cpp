// Modal dialogs: the frame loop they share, the message box, the text prompt
// and the file picker.
#include "TarnUIModalDialogs.h"

#include "TarnCamera.h"
#include "TarnFrame.h"
#include "TarnGraphics.h"
#include "TarnInput.h"
#include "TarnState.h"
#include "TarnUI.h"
#include "TarnUISelectionBox.h"
#include "utilArray.h"
#include "utilAssert.h"
#include "utilFile.h"
#include "utilSystem.h"
#include "utilUTF8.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const TarnModalButton tarn_ui_modal_buttons[4] = {
    {"Ok", 1, 'o', TARN_KEY_ENTER, TARN_PAD_A},
    {"Yes", 2, 'y', TARN_KEY_ENTER, TARN_PAD_A},
    {"No", 4, 'n', 0, TARN_PAD_B},
    {"Cancel", 8, 27, 0, TARN_PAD_B},
};

namespace {

const int WHITE = (int)tarn_ui_style.text;
const int BLACK_TEXT = (int)tarn_ui_style.dark_text;
const int KEY_ESCAPE = 27;
const int ANSWER_OK = 1, ANSWER_CANCEL = 8;

// The start of one dialog frame: the engine's frame begin, the top of frame
// and the window camera.
void modalFrameBegin() {
    tarnOncePerFrame();
    tarnGraphicsTopOfFrame();
}

void modalCamera() {
    tarnCameraSet2DScreenDPIAware();
}

float viewWidth() {
    const TarnCamera2D* cam = tarnCameraGet2D();
    return cam->x1 - cam->x0;
}

float viewHeight() {
    const TarnCamera2D* cam = tarnCameraGet2D();
    return cam->y1 - cam->y0;
}

// Copies text into out (size bytes), cut on a character boundary.
void copyAnswer(char* out, int size, const char* text) {
    if (!out || size < 1)
        return;
    size_t n = std::min(strlen(text), (size_t)size - 1);
    utf8Truncate(out, (size_t)size, text, n);
}

bool hit(int key) {
    return key && tarnInputKeyDownHit(key);
}

// Whether row answers this frame (the keys are taken in this order).
bool rowAnswers(const TarnModalButton& row, bool clicked, bool only_button) {
    if (clicked || hit(row.hot_key))
        return true;
    if (hit(row.accept_key) || hit(row.controller_key))
        return true;
    if (only_button && (hit(KEY_ESCAPE) || hit(TARN_PAD_B)))
        return true;
    return tarnShouldQuit();
}

// A key whose release answers the picker only when its press came inside it.
struct ReleaseGate {
    int key;
    bool held_from_before;

    explicit ReleaseGate(int k) : key(k), held_from_before(tarnInputKeyDown(k)) {}
    // Takes a pending release; true when it counts.
    bool released() {
        bool up = tarnInputKeyUpHit(key);
        bool counts = up && !held_from_before;
        if (!tarnInputKeyDown(key))
            held_from_before = false;
        return counts;
    }
};

TarnModalTextEntry::Factory entry_factory = TarnDefaultModalTextEntry::factory;

char* copyOrNull(const char* s) {
    return s ? strdup(s) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Message box

// The message box; until it has been on screen for arm_ms only a quit request
// answers it.
static int messageBox(const char* title, const char* text, int buttons, float scale, unsigned arm_ms) {
    // Only the four known bits name a button; without any the box could
    // never be answered, so it shows Ok.
    buttons &= 15;
    if (!buttons)
        buttons = 1;
    int count = 0;
    for (const TarnModalButton& row : tarn_ui_modal_buttons)
        count += (buttons & row.bit) != 0;

    tarnStatePush(TARN_STATE_PUSH_FRESH);
    int answer = 0;
    u64 shown_at = 0;  // when the first frame was shown; 0 before it
    while (!answer) {
        modalFrameBegin();
        bool live = !arm_ms || (shown_at && timeGetMS() - shown_at >= arm_ms);
        // Keys pressed before the box can be answered are let go: held on,
        // they count only once pressed anew.
        if (!live)
            tarnInputReleaseAll(false);
        tarnGraphicsSetClearColor(0.1f, 0.1f, 0.1f);
        modalCamera();
        float view_w = viewWidth();
        int y = 10;
        if (title) {
            prnt(nullptr, 10, 10, 1, scale, scale, WHITE, "%s", title);
            y = 40;
        }
        if (text)
            y += prntWrapped(nullptr, 10, y, 1, (int)view_w - 20, scale, scale, WHITE, "%s", text) + 10;
        int button_w = 150;
        if ((float)(count * 160 + 20) > view_w)
            button_w = (int)((view_w - 20) / (float)count - 10);
        int x = 10;
        for (const TarnModalButton& row : tarn_ui_modal_buttons) {
            if (!(buttons & row.bit))
                continue;
            bool clicked =
                tarnUIButtonText(x, y, 1, button_w, 1.0f, WHITE, row.label, live ? TARN_UI_NONE : TARN_UI_DISABLED);
            if (live ? rowAnswers(row, clicked, count == 1) : tarnShouldQuit())
                answer = row.bit;
            x += button_w + 10;
        }
        tarnRenderFrame(true);
        if (!shown_at)
            shown_at = timeGetMS();
    }
    tarnStatePop();
    return answer;
}

int tarnUIModalMessageBox(const char* title, const char* text, int buttons, float scale) {
    return messageBox(title, text, buttons, scale, 0);
}

int tarnUIModalQuestionBox(const char* title, const char* text, int buttons, float scale) {
    return messageBox(title, text, buttons, scale, TARN_UI_QUESTION_ARM_MS);
}

// ---------------------------------------------------------------------------
// Text prompt

TarnModalTextEntry::TarnModalTextEntry(const char* prompt_text, TarnModalTextEntryMode entry_mode, int max_len)
    : mode(entry_mode), prompt(copyOrNull(prompt_text)), max_length(max_len) {}

TarnModalTextEntry::~TarnModalTextEntry() {
    free(prompt);
    free(result_text);
}

int TarnModalTextEntry::getInt() {
    assert_util(mode == MTE_Int);
    return result_value;
}

const char* TarnModalTextEntry::getStringRef() {
    assert_util(mode == MTE_String);
    return result_text ? result_text : "";
}

void TarnModalTextEntry::getString(char* out, int size) {
    assert_util(mode == MTE_String);
    copyAnswer(out, size, result_text ? result_text : "");
}

TarnModalTextEntry* TarnModalTextEntry::create(const char* prompt_text, const char* initial, int value,
                                               TarnModalTextEntryMode entry_mode, int max_len) {
    if (entry_mode == MTE_Int) {
        char number[16];
        snprintf(number, sizeof(number), "%d", value);
        TarnModalTextEntry* entry = entry_factory(prompt_text, number, MTE_Int, 0);
        entry->result_value = value;
        return entry;
    }
    return entry_factory(prompt_text, initial, MTE_String, max_len);
}

void TarnModalTextEntry::setFactory(Factory factory) {
    entry_factory = factory ? factory : TarnDefaultModalTextEntry::factory;
}

TarnDefaultModalTextEntry::TarnDefaultModalTextEntry(const char* prompt_text, const char* initial,
                                                     TarnModalTextEntryMode entry_mode, int max_len)
    : TarnModalTextEntry(prompt_text, entry_mode, max_len) {
    edit.editBoxSetText(initial);
    edit.editBoxSetFocused();
    // The limit comes after the text, so a longer initial text stays whole.
    edit.editBoxSetMaxLength(max_len);
}

TarnDefaultModalTextEntry::~TarnDefaultModalTextEntry() {}

TarnModalTextEntry* TarnDefaultModalTextEntry::factory(const char* prompt_text, const char* initial,
                                                       TarnModalTextEntryMode entry_mode, int max_len) {
    return new TarnDefaultModalTextEntry(prompt_text, initial, entry_mode, max_len);
}

int TarnDefaultModalTextEntry::run(float z) {
    const TarnCamera2D* cam = tarnCameraGet2D();
    int bx = (int)((cam->x0 + cam->x1) / 2 - 150);
    int by = (int)((cam->y0 + cam->y1) / 2 - 12);
    if (prompt)
        prnt(nullptr, bx, by - 28, (int)z, 1, 1, WHITE, "%s", prompt);
    int result = mode == MTE_Int ? edit.doEditBoxInt(result_value, bx, by, (int)z, 300, 24, BLACK_TEXT)
                                 : edit.doEditBox(bx, by, (int)z, 300, 24, BLACK_TEXT);
    if (result == EDITBOX_ESCAPE)
        return ANSWER_CANCEL;
    if (result != EDITBOX_ENTER)
        return 0;
    if (mode == MTE_String) {
        free(result_text);
        result_text = strdup(edit.getText());
    }
    return ANSWER_OK;
}

int tarnUIModalTextEntry(const char* prompt, const char*, char* buffer, int size) {
    // The entry takes the text focus when made: made inside the pushed state,
    // it leaves the caller's focus alone.
    tarnStatePush(TARN_STATE_PUSH_FRESH);
    TarnModalTextEntry* entry = TarnModalTextEntry::create(prompt, buffer, 0, MTE_String, size - 1);
    tarnGraphicsSetClearColor(0.1f, 0.1f, 0.1f);
    int result = 0;
    while (!result) {
        modalFrameBegin();
        modalCamera();
        result = entry->run(1.0f);
        tarnRenderFrame(true);
    }
    // Whatever the outcome: a cancelled prompt leaves the buffer empty.
    entry->getString(buffer, size);
    tarnStatePop();
    delete entry;
    return result;
}

// ---------------------------------------------------------------------------
// File picker

int tarnUIModalFilePicker(const char* title, const char* text, const char* folder, const char* extension, char* out,
                          int size, int flags) {
    bool new_name = (flags & FILEPICKER_NEW_NAME) != 0;
    tarnStatePush(TARN_STATE_PUSH_FRESH);
    SelectionBox list = {};
    list.options.items = enumFileNames(folder, extension);
    TarnEditBox edit;
    if (new_name)
        edit.editBoxSetFocused();
    ReleaseGate enter(TARN_KEY_ENTER), pad_a(TARN_PAD_A), escape(KEY_ESCAPE), pad_b(TARN_PAD_B);

    int answer = 0;
    while (!answer) {
        modalFrameBegin();
        tarnGraphicsSetClearColor(0, 0, 0);
        modalCamera();
        bool enter_up = enter.released(), pad_a_up = pad_a.released();
        bool escape_up = escape.released(), pad_b_up = pad_b.released();
        bool accept_released = enter_up || pad_a_up;
        bool cancel_released = escape_up || pad_b_up;
        int y = 10;
        for (const char* line : {title, text}) {
            if (line) {
                prnt(nullptr, 10, y, 1, 1, 1, WHITE, "%s", line);
                y += 30;
            }
        }
        list.options.height_limit = (int)viewHeight() - y - 50 - (new_name ? 30 : 0);
        int list_w = std::min(600, (int)viewWidth() - 20);
        y += doSelectionBox(&list, 10, y, 1, list_w);
        if (new_name) {
            int count = _arrayGetSize(&list.options.items);
            if ((list.result.clicked || (list.result.focused && accept_released)) && list.result.selected < count) {
                edit.editBoxSetText(list.options.items[list.result.selected]);
                edit.editBoxSetFocused();
            }
            int result = edit.doEditBox(10, y, 1, 310, 24, BLACK_TEXT);
            if (result == EDITBOX_ENTER)
                answer = ANSWER_OK;
            else if (result == EDITBOX_ESCAPE)
                answer = ANSWER_CANCEL;
            y += 30;
        }
        if (tarnUIButtonText(10, y, 1, 150, WHITE, "Ok", TARN_UI_NONE) || accept_released ||
            (!new_name && list.result.clicked))
            answer = ANSWER_OK;
        if (tarnUIButtonText(170, y, 1, 150, WHITE, "Cancel", TARN_UI_NONE) || cancel_released || tarnShouldQuit())
            answer = ANSWER_CANCEL;
        tarnRenderFrame(true);
    }
    if (answer == ANSWER_OK) {
        int count = _arrayGetSize(&list.options.items);
        const char* chosen = "";
        if (new_name)
            chosen = edit.getText();
        else if (list.result.selected >= 0 && list.result.selected < count)
            chosen = list.options.items[list.result.selected];
        copyAnswer(out, size, chosen);
    }
    selectionBoxDestroy(&list, free);
    tarnStatePop();
    return answer;
}
