// The vegetable bot's screens: the values of veg_state (vegbotConfig.h) and of
// the plant finder's copy of it (plantFinder.h).
#pragma once

enum VegScreen {
    VEG_SCREEN_JUGS = 0,              // the jugs question
    VEG_SCREEN_PLANTINGS = 1,         // the plantings question
    VEG_SCREEN_CHECKLIST = 2,         // the checklist
    VEG_SCREEN_LOOKING = 3,           // looking for the game's windows
    VEG_SCREEN_RUNNING = 4,           // running
    VEG_SCREEN_CALIBRATE_PROMPT = 5,  // the calibration prompt
    VEG_SCREEN_CALIBRATION = 6,       // the calibration view
    VEG_SCREEN_PAUSED = 7,            // paused
};
