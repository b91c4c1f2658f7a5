// The platform's part of the built-in command table.
#pragma once

// Registers the commands only this platform has, with the given priority
// (the built-in table's); called once, right after the built-in table.
// Linux has none.
void cmdAddPlatformBuiltins(int priority);
