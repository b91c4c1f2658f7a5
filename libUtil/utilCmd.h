// Console commands and command-line parsing. Modules declare static tables of
// Cmd records (commands with typed arguments, and int, float or string
// variables) and register them by name; a command line such as
// "-fullscreen -screen 800 600" is split into dash-led pieces and each piece is
// executed as one command. Names are looked up without regard to case or
// underscores. Main thread only.
#pragma once

#include "utilTypes.h"

#include <functional>

// Record kinds (Cmd::type).
enum CmdType {
    CMDTYPE_COMMAND = 0,
    CMDTYPE_INT = 1,
    CMDTYPE_FLOAT = 2,
    CMDTYPE_STRING = 3,
};

// Argument kinds: one 4-bit nibble per argument in Cmd::args, the first
// argument in the lowest nibble (0x21: an int, then a float).
enum CmdArgType {
    CMDARG_INT = 1,
    CMDARG_FLOAT = 2,
    CMDARG_STRING = 3,
};

#define CMD_MAX_ARGS 4
#define CMDARG_Mask 0xF

// Cmd::flags bits.
enum CmdFlags {
    // Visible to cmdFind only while cmdParseCommandLine runs.
    CMDFLAG_COMMAND_LINE_ONLY = 1 << 0,
};

// A command's function. It is stored under this type and called through the
// exact signature its args describe: void f(), void f(int), void f(float,
// const char*) ... (ints as int, floats as float, strings as const char*
// valid only during the call). It must return void. Declare it with CMD_FN.
typedef void (*CmdFunc)();
#define CMD_FN(f) (reinterpret_cast<CmdFunc>(f))

// One command or variable. Declared by its owner in a static array, registered
// by address with cmdAddList, never copied.
struct Cmd {
    const char* name;  // as declared, e.g. "render_scale"
    int type;          // CmdType
    u32 flags;         // CmdFlags
    int priority;      // written by cmdAddList
    CmdFunc fn;        // called after the arguments are converted; null for plain variables
    int args;          // argument nibbles; a variable leaves it 0 or equal to its type
    void* data;        // int*, float* or char** (heap string or null); non-null exactly when type != 0
};

struct CmdParseOptions {
    // An unknown command fails without a message.
    bool fail_silently;
};

// Receives the result of one command: its success and its output lines joined
// with "\n" (empty text when there is none). The text is valid only during the
// call.
typedef std::function<void(bool success, const char* output)> CmdDoneFunc;

// Set by the notimeout command: 259200000 (72 hours in ms) or 0.
extern int tarn_net2_timeout_override;

// Registers count records of list with the given priority (written into each
// record). A name already registered with a higher priority keeps the old
// record; a lower priority is replaced. Checks: data must be non-null exactly
// when type is not 0; equal priorities under one name fail. list must stay
// alive for the process's life.
void cmdAddList(Cmd* list, int count, int priority);

// The record registered under name (compared canonically); null when absent,
// and null for a command-line-only record while no command line is parsed.
// name must not be null.
Cmd* cmdFind(const char* name);

// Executes one command line: the first blank-separated word names the command,
// the following words are its arguments. done (may be empty) is called exactly
// once, before this returns, with the success and the output. A null options
// pointer means default options. Must not be called from inside a command.
// line must not be null.
void cmdParse(const char* line, CmdParseOptions* options, const CmdDoneFunc& done);

// Splits text into pieces that each begin with a dash standing at the start of
// the text or after white space, and runs cmdParse on each piece (without its
// dash) in text order; done is called once per piece. A dash inside a word
// ("data-1.pack") or starting a number ("-1", "-.5": a negative argument)
// neither starts nor ends a piece. Text before the first such dash is not
// executed. text must not be null.
void cmdParseCommandLine(const char* text, CmdParseOptions* options, const CmdDoneFunc& done);

// The same split over a program's arguments read whole: a piece begins at an
// argument whose first character is such a dash and takes the arguments that
// follow it up to the next one; a dash inside an argument ("a -b" as one
// argument) starts nothing. The piece runs as cmdParse runs a line whose
// words are its arguments, each whole (blanks, tabs and all): the argument
// behind the dash names the command, each later one is one argument, and a
// last string argument takes the rest of them joined with blanks. Arguments
// before the first such dash are not executed. argv holds argc non-null
// texts.
void cmdParseArguments(int argc, const char* const* argv, CmdParseOptions* options, const CmdDoneFunc& done);

// True while cmdParseCommandLine or cmdParseArguments runs.
bool cmdIsCommandLine();

// Adds one formatted output line to the command being executed. Only inside a
// command (check "in_cmd_processor").
void cmdPrintf(const char* format, ...) UTIL_PRINTF(1, 2);

// Sets the success of the command being executed. Only inside a command.
void cmdSuccess(bool ok);

// Writes the canonical form of name into out (size bytes, at least 1): every
// '_' removed, every ASCII letter lower-cased, cut to size - 1 characters.
// name must not be null.
void cmdCanonical(char* out, int size, const char* name);

// Whether the first blank-separated word of text names a command visible to
// cmdFind. Null or empty text gives false.
bool cmdExists(const char* text);

// Would let a command finish later: sets the asynchronous flag and then fails
// its check, since it is not implemented.
CmdDoneFunc cmdAsync();
