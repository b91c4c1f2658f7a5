// The vegetable bot's actions on the game window: finding the game's windows,
// walking, reading each scan into the run state, planting, watering and
// harvesting, picking up seeds and refilling water. Each works through veg_io
// (vegbotConfig.h) and blocks the frame while the game reacts. Failures the
// game's screen can cause are interventions (a sound and a message) after
// which the step ends and a later frame tries again.
#pragma once

struct Cluster;

// Reads the screen geometry from the capture size, then finds the aqueduct
// (unless no_aqueduct), the seeds button and the chat window with its rows of
// tabs in the current capture. False, after a printed line or an
// intervention, when one is missing.
bool findWindows();
// Walks to bot position (x, y): clicks there, refreshes the pinned windows,
// sleeps 300 ms plus 5 ms per pixel of distance; (x, y) becomes the position
// and the estimate.
void moveTo(int x, int y);
// Clicks every pinned slot's window, slots in order.
void updatePinnedWindows();
// Right-clicks every pinned slot's window and clears pinned.
void unpinAllPlants();
// Matches the count clusters of a scan (null when count is 0) to the slots in
// use and updates each slot's size class, water ticket, misses and the
// position estimate.
void updateState(const Cluster* found, int count);
// Plants slot subindex (or takes over the plant its pinned window shows).
void plantSeeds(int subindex);
// Waters or harvests slot runstate.subindex through its pinned window,
// opening and pinning the window first when needed.
void harvest();
// Right-clicks a grid around the slot's last cluster until the game offers to
// pick up the seeds, then picks them up. Nothing when the slot's pixels is 0.
// Steps at least one pixel, so the grid is finite at every capture size.
void pickUpSeeds(int slot);
// Refills water from the aqueduct (or the jugs icon with no_aqueduct), up to
// five attempts. True when refilled. Without retry gives up after the first
// failed attempt; with retry, after five an intervention asks the user to
// make the button visible and false lets the next frame try again.
bool refillWater(bool retry);
// Dismisses the overwater message at (x, y): true, marking the current slot
// back to seed, when it went away; false after a printed line when not.
bool recoverFromOverwater(int x, int y);
