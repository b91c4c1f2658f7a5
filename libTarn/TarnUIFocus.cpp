// Keyboard text focus: which widget takes the typed keys, kept in the engine
// state so a state push starts without focus. A widget asks every frame it is
// drawn; the focused one keeps the focus while it asks, and when it stops the
// first asker one frame later takes it.
#include "TarnInput.h"
#include "TarnState.h"
#include "TarnUI.h"

namespace {

const int KEY_TAB = 9;

// Drops this frame's key hits and typed keys, so the widget the focus leaves
// does not act on them.
void dropKeys() {
    tarnInputStealKeyEvents();
    tarnInputQueueClear();
}

}  // namespace

bool tarnUITextFocused(const void* widget) {
    TarnState& s = tarn_state;
    if (widget != s.ui.text_focus_last_asker) {
        s.ui.text_focus_prev_asker = s.ui.text_focus_last_asker;
        s.ui.text_focus_last_asker = widget;
    }
    if (widget != s.ui.text_focus &&
        (widget == s.ui.text_focus_released_by || s.ui.text_focus_stolen || s.ui.text_focus_stolen_last_frame))
        return false;
    s.ui.text_focus = widget;
    s.ui.text_focus_stolen = true;
    return true;
}

void tarnUITextFocusSteal(const void* widget) {
    tarn_state.ui.text_focus = widget;
    tarn_state.ui.text_focus_stolen = true;
}

void tarnUITextFocusNext(const void* widget) {
    TarnState& s = tarn_state;
    s.ui.text_focus = nullptr;
    s.ui.text_focus_stolen = false;
    s.ui.text_focus_stolen_last_frame = false;
    s.ui.text_focus_released_by = widget;
    dropKeys();
}

void tarnUITextFocusPrev(const void* widget) {
    TarnState& s = tarn_state;
    tarnUITextFocusSteal(widget == s.ui.text_focus_last_asker ? s.ui.text_focus_prev_asker
                                                              : s.ui.text_focus_last_asker);
    dropKeys();
}

bool tarnUICheckFocus(const void* widget) {
    bool focused = tarnUITextFocused(widget);
    if (!focused)
        return false;
    if (tarnInputKeyDownHit(KEY_TAB)) {
        if (tarnInputKeyDown(TARN_KEY_SHIFT)) {
            tarnUITextFocusPrev(widget);
        } else {
            tarnUITextFocusNext(widget);
            focused = false;
        }
    }
    if (tarnInputKeyDownHit(TARN_PAD_RIGHT_SHOULDER)) {
        tarnUITextFocusNext(widget);
        focused = false;
    }
    if (tarnInputKeyDownHit(TARN_PAD_LEFT_SHOULDER))
        tarnUITextFocusPrev(widget);
    return focused;
}

bool tarnUIOncePerFrame() {
    TarnState& s = tarn_state;
    bool claimed_last_frame = s.ui.text_focus_stolen_last_frame;
    s.ui.text_focus_stolen_last_frame = s.ui.text_focus_stolen;
    s.ui.text_focus_stolen = false;
    s.ui.text_focus_released_by = nullptr;
    return claimed_last_frame;
}

TarnUIFocusArrival tarnUIFocusArrival(const void* id, bool had_focus) {
    TarnUIFocusArrival f = {};
    if (!had_focus && tarnUICheckFocus(tarnUISubItemId(id, 0))) {
        tarnUITextFocusSteal(id);
        f.forward = true;
    }
    f.focused = tarnUICheckFocus(id);
    f.arrived = f.focused && !had_focus;
    return f;
}
