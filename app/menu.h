// The main menu (APP_STATE_MENU): the way to the script host, the
// project's links, the program's version check with its update button, and the
// scrolling message of the day. Main thread only.
#pragma once

// Loads the menu's pictures and starts the version check and the message of
// the day. Once, after the window exists.
void menuInit();
// The menu's frame; frame_ms is this frame's time. A stored last game sends
// the program to the script host (APP_STATE_SCRIPT_HOST).
void menuDoFrame(unsigned frame_ms);
// The menu's background alone, stretched over the DPI-aware camera.
void drawBG();
// The version-check block and the links, starting at y.
void displayContactInfo(int y);
// The message of the day, moving left by 100 units a second along the bottom.
void displayMOTD(unsigned frame_ms);
