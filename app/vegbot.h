// The vegetable bot (application state 3).
#pragma once

// The bot's frame. Placeholder until the bot lands: returns to the menu.
void vegDoFrame(unsigned frame_ms);
