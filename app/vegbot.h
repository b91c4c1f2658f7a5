// The vegetable bot's screens (APP_STATE_VEGBOT) and its run cycle. The
// screen is veg_state (vegbotConfig.h, its values in vegbotScreen.h). vegInit
// starts it; nothing in the program does so yet.
#pragma once

// One frame of the bot: Alt+Shift (except in the calibration view) returns
// to the jugs question, then the current screen is drawn and acted on.
void vegDoFrame(unsigned frame_ms);

// Status lines of the slots and size thresholds from y; returns the next free y.
float displayPlantState(float y);
// Pointer positions and the clusters of the last analysis from y; returns the
// next free y.
float displayClusters(float y);

// The pieces of the frame, apart from drawing.

// Places the slots around the player for slots slots (4, 6, anything else:
// all at 0) with spacing d, sets home, and puts slot i's window at
// (screen_w - 194, 85 * i).
void vegLayoutSlots(int slots, int d);
// Alt+Shift held outside the calibration view: prints the cancel line and
// returns to the jugs question (true).
bool vegCancelHeld();
// The pause toggle: true once Ctrl and Shift are both held after having been
// seen not both held (the latch), which it then clears.
bool vegPauseToggled();
// The running screen's first step: with no plantings left and every slot
// empty, unpins the windows, plays "Complete.wav" and goes to the plantings
// question (true).
bool vegRunComplete();
// The running screen's work for a frame: lowers the slots' timers by frame_ms
// and runs the pending action or the scan with its decision.
void vegRunCycle(unsigned frame_ms);
