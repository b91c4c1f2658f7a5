// The system clipboard as text.
#pragma once

// The clipboard text: "" (never null) when there is none. The copy stays
// valid until the next clipboardGet; callers must not free it.
const char* clipboardGet();
// Puts text on the clipboard; null is taken as "".
void clipboardSet(const char* text);
