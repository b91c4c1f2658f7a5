// The UI style: every widget's colours, feedback factors and sizes, and the
// colour an item's state gives it.
#include "TarnUI.h"

#include "utilColor.h"

const TarnUIStyle tarn_ui_style = {
    // button: half when disabled; a quarter when pressed and half again
    // while hovered, so a click frame under the mouse shows an eighth
    {0.5f, 0.25f, 0.5f, TARN_FEEDBACK_STACK},
    {1.0f, 0.75f, 0.75f, 0},  // image_button
    {1.0f, 0.6f, 0.6f, 0},    // check_box
    {1.0f, 0.5f, 0.5f, 0},    // scroll_arrow
    {1.0f, 0.75f, 0.5f, 0},   // scroll_handle
    {1.0f, 0.5f, 0.5f, 0},    // scroll_idle

    0xFFFFFFFF,  // text
    0x000000FF,  // text_shadow
    0x808080FF,  // disabled_text
    0x000000FF,  // dark_text
    0xDFDFDFFF,  // entry_text
    0x505050FF,  // list_frame
    0xD0D0D0FF,  // header_active
    0x808080FF,  // drop_active
    0x202020FF,  // scroll_background
    0x000000C8,  // window_frame
    0xFFFFFFC8,  // window_inside
    0xFFFFFFFF,  // field
    0xFFFFFF00,  // field_fade
    0xFF0000FF,  // field_invalid
    0x445599FF,  // composition_frame
    0xFFF7F7FF,  // composition_text
    0x001010FF,  // candidate_selected_text
    0xFF00FFFF,  // composition_debug

    22,  // text_size
    24,  // row_height
    26,  // header_height
    2,   // list_frame_width
    5,   // list_gap_below
    26,  // scroll_line_step
    50,  // scroll_overshoot
};

namespace {

u32 scaled(u32 colour, float factor) {
    return factor == 1.0f ? colour : colorIntDarken(colour, factor);
}

}  // namespace

u32 tarnUIItemColour(u32 base, const TarnUIItem& item, const TarnUIFeedback& fb) {
    u32 c = item.disabled ? scaled(base, fb.disabled) : base;
    const bool pressed = (item.pressed || item.held || item.released) && !item.disabled;
    const bool hovered = item.hovered && !item.disabled;
    if (fb.flags & TARN_FEEDBACK_STACK) {
        if (pressed)
            c = scaled(c, fb.pressed);
        if (hovered)
            c = scaled(c, fb.hovered);
    } else if (pressed) {
        c = scaled(c, fb.pressed);
    } else if (hovered) {
        c = scaled(c, fb.hovered);
    }
    return c;
}
