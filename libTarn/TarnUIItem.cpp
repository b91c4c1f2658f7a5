// The widget skeleton: one item's presses, hold, hover and focus on press,
// and sub-item identities.
#include "TarnInput.h"
#include "TarnUI.h"

#include <climits>
#include <cstdint>
#include <map>
#include <utility>

namespace {

// A release anywhere ends a hold.
const int EVERYWHERE = -500000000, EVERYWHERE_SIZE = 1000000000;
const int BUTTON_LEFT = 1, BUTTON_RIGHT = 3;

// Sub-item identities: the address of a byte of their own in a node of this
// map, which no widget record can share and which stays put while the entry
// lives.
// Keyed by the owner's address as a number, which orders any two owners.
using SubItemKey = std::pair<uintptr_t, int>;
std::map<SubItemKey, char>& subItems() {
    static std::map<SubItemKey, char> ids;
    return ids;
}

}  // namespace

TarnUIItem tarnUIItemBehavior(int x, int y, int w, int h, const void* id, int flags, bool* held) {
    TarnUIItem item = {};
    item.disabled = (flags & TARN_ITEM_DISABLED) != 0;
    // Asked even when disabled, so the press goes no further.
    int px = 0, py = 0;
    if (tarnMouseClick(x, y, w, h, BUTTON_LEFT, &px, &py) && !item.disabled) {
        item.pressed = true;
        item.press_x = px;
        item.press_y = py;
        if (flags & TARN_ITEM_FOCUS_ON_PRESS)
            tarnUITextFocusSteal(id);
    }
    if ((flags & TARN_ITEM_RIGHT_BUTTON) && tarnMouseClick(x, y, w, h, BUTTON_RIGHT, nullptr, nullptr) &&
        !item.disabled) {
        item.right_pressed = true;
        if (flags & TARN_ITEM_FOCUS_ON_PRESS)
            tarnUITextFocusSteal(id);
    }
    if (held) {
        if (item.pressed)
            *held = true;
        if (*held &&
            tarnMouseRelease(EVERYWHERE, EVERYWHERE, EVERYWHERE_SIZE, EVERYWHERE_SIZE, BUTTON_LEFT, &px, &py)) {
            *held = false;
            item.released = true;
            item.release_x = px;
            item.release_y = py;
        }
        if (*held && !tarnMouseButtonDown(BUTTON_LEFT))
            *held = false;
        item.held = *held;
    }
    const bool active = item.pressed || item.held || item.released;
    if (!(flags & TARN_ITEM_NO_HOVER) && (!active || (flags & TARN_ITEM_HOVER_WHEN_PRESSED))) {
        int mx, my;
        if (tarnMouseOver(x, y, w, h, &mx, &my)) {
            item.hovered = true;
            item.mouse_x = mx;
            item.mouse_y = my;
        }
    }
    return item;
}

const void* tarnUISubItemId(const void* owner, int index) {
    return &subItems()[{(uintptr_t)owner, index}];
}

void tarnUISubItemRelease(const void* owner) {
    auto& ids = subItems();
    const uintptr_t key = (uintptr_t)owner;
    ids.erase(ids.lower_bound({key, INT_MIN}), ids.upper_bound({key, INT_MAX}));
}
