// The engine settings record and key mapping. The application owns one
// settings record that begins with TarnSettings and is described by a ParseInfo
// table (the engine part embedded under the token "tarn_settings"). This module
// installs it, loads it from the settings file at start-up with defaults and
// fix-ups, writes what it changed back into the key/value file (over the file
// as it is then, its other lines kept) whenever it differs from what was last
// read or written, and keeps the lookups for key remapping (a physical key that
// also triggers the bindings of a "mapped key") and controller-button
// remapping. Main thread only.
#pragma once

#include "utilParser.h"
#include "utilTypes.h"

#include <cstddef>

// A physical key that also fires as a mapped key (an action number).
struct MappedKey {
    int key;         // physical key code
    int mapped_key;  // 0 .. TARN_MAX_MAPPED_KEY - 1
};

// A controller button that fires as another one.
struct MappedControllerButton {
    int from;  // TarnControllerButton, 0 .. TARN_MAX_CONTROLLER_BUTTON - 1
    int to;
};

// Mapped keys are small action numbers below this bound.
#define TARN_MAX_MAPPED_KEY 1024
// Controller buttons are numbers below this bound.
#define TARN_MAX_CONTROLLER_BUTTON 256

// The engine's part of the settings record, at its very start.
struct TarnSettings {
    int version;       // format generation; 3 once saved
    int fullscreen;    // 0 windowed, 2 desktop full screen (1 means 2)
    int fullscreen_w;  // full-screen size; 0 means the default size
    int fullscreen_h;
    int vsync;           // 0 off, 1 on, 2 automatic
    float aspect;        // fixed aspect ratio, -1 = none
    float render_scale;  // 0.01 .. 1
    int no_high_dpi;
    float custom_dpi_scale;
    int music;                               // music on
    int sound_fx;                            // sound effects on
    float volume_music;                      // 0 .. 1
    float volume_sound;                      // 0 .. 1
    int special_effects;                     // special effects wanted
    MappedKey** keymapping;                  // growable array of owned records
    MappedControllerButton** buttonmapping;  // growable array of owned records
    int master_controller_mode;              // stored only
    float safe_area;                         // fraction of the window the camera uses, 0.5 .. 1
};

extern ParseInfo parse_MappedKey[];
extern ParseInfo parse_MappedControllerButton[];
extern ParseInfo parse_TarnSettings[];
// Table of the engine's own default record: only TarnSettings under the token
// "tarn_settings".
extern ParseInfo parse_DefaultCustomSettings[];

// The installed settings record (the engine's own default record until
// tarnSetSettingsData installs the application's).
extern TarnSettings* tarn_settings;

// Called with the record before and after the file is read.
typedef void (*TarnSettingsCallback)(TarnSettings* settings);

// Installs the application's record (size bytes, described by table, beginning
// with TarnSettings) and its callbacks (either may be null). Call before the
// engine's start-up loads it. table and record must not be null.
void tarnSetSettingsData(ParseInfo* table, size_t size, void* record, TarnSettingsCallback pre_load,
                         TarnSettingsCallback post_load);
// Sets the settings file name ("settings.txt" at start). name must not be null.
void tarnSettingsSetFilename(const char* name);
// When true, the load does not read the file and the save never writes.
void tarnSettingsNeverSaveSettings(bool never_save);
// Loads the installed record: engine defaults, the pre-load callback, the file
// where the save writes it (the working folder or its override folder, never a
// search folder; bad values reported and skipped; blanks before a line's first
// word and blank lines are no fault), fix-ups of out-of-range values, default
// key mappings unless the file has its own, duplicate keys removed, the
// post-load callback, the lookups rebuilt, then a save. Once at start-up.
// A file that is there but does not read whole (a line or pair refused, named
// by the line of its name or of its value; a "/*" never closed, by its line;
// a NUL byte; text saved as UTF-16; a
// folder, a special file, a file that cannot be opened; a link that leads
// nowhere) is left as it is: the load says why on the console (and
// tarnSettingsNotRead) and no save of this process writes it; the pairs it
// could read still apply.
void tarnSettingsLoad();
// Why the last load left the settings file alone ("line 3 was refused
// (Unknown setting ...)", "it is not a file ..."); null when the file read
// whole or is absent.
const char* tarnSettingsNotRead();
// Whether the last load used some values of a file that did not read whole
// (tarnSettingsNotRead); false when it used none of them or the file read whole.
bool tarnSettingsNotReadUsed();
// Sets version to 3 and, when the record differs (letter case included) from
// what was last read or written, writes the settings it changed over the file
// as it is on disk at that moment (a value written into the file meanwhile, by
// its user or a second copy of the program, stays unless this process changed
// that setting): only their lines change, or blocks are appended for them, and
// every other byte of a file of the key/value form stays (settingsKVPairMergeToMem);
// a missing or blank file gets every setting. A lock held from the read to the
// replacement keeps copies of the program saving at once from losing each
// other's changes; the file is replaced only once the whole text is on disk.
// Writes nothing, and says why on the console and through
// tarnSettingsTakeNotSaved, when the file does not read whole now, when the
// changes cannot be written into its text in place (it is never written anew
// whole then), when it is read-only (no write permission bit; told once a
// run), or when the write fails; a later save tries again. Never writes a file the load left alone
// (tarnSettingsNotRead).
void tarnSettingsSave();
// At the program's end: when the last save that found a change wrote
// nothing (another copy held the lock, the write failed), saves once more, as
// any save, so that the change is not lost when no later change saved it.
// Nothing otherwise: a change no save was asked for stays unsaved.
void tarnSettingsSaveAtExit();
// Why a save wrote nothing, once for each new problem (a problem other than
// the last one told, or the same one after a save that wrote); null when there
// is nothing new to tell.
const char* tarnSettingsTakeNotSaved();

// Maps key to mapped_key, replacing every earlier mapping of key. mapped_key
// must be 0 .. TARN_MAX_MAPPED_KEY - 1 (check).
void tarnSettingsMapKey(int key, int mapped_key);
// Removes every mapping of key.
void tarnSettingsUnmapKey(int key);
// The i-th physical key mapped to mapped_key (in the order added), 0 when
// there is none (also for any value out of range).
int tarnSettingsGetMappedKey(int mapped_key, int i);

// Stores a mapping of from to to (when to is not 0) and sets the lookup: from
// fires as to, or is not remapped when from equals to. Both must be 0 ..
// TARN_MAX_CONTROLLER_BUTTON - 1 (check).
void tarnSettingsMapControllerButton(int from, int to);
// Removes every stored mapping with that from or that to, and clears the
// lookup of from and every lookup entry whose value is to.
void tarnSettingsUnmapControllerButton(int from, int to);
// Empties the lookup and frees all stored button mappings.
void tarnSettingsResetControllerButtonMappings();
// The lowest button that fires as button; when none, 0 if button itself is
// remapped, else button.
int tarnSettingsGetMappedControllerButtonTo(int button);
// The button that button fires as: its lookup entry when set, else button.
int tarnInputControllerMap(int button);

// Sets the option flag of special effects (true at start).
void tarnSetSpecialEffects(bool on);
// Marks special effects as impossible with this renderer.
void tarnDisableSpecialEffects();
// True when the option flag is set, the setting special_effects is not 0, the
// renderer can do them and they are not paused.
bool tarnUseSpecialEffects();
