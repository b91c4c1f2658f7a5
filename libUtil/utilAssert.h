// Checks (assertions), the production-mode switch, error reports, console output
// with history, and nested progress lines.
#pragma once

#include "utilTypes.h"

#include <cwchar>

// Production-mode flag: 1 at load. Outside production mode development checks
// run and a failed check traps (for an attached debugger); in production mode
// development checks are skipped and a failed check stops through a null write.
extern int g_is_production_mode;
// Always null; the production-mode stop writes through it.
extern int* volatile g_assert_nullptr;
// Heap copy of the text of the last formatted check; never freed.
extern char* g_last_assert_msg;
// Text of the last Errorf, at most 1,023 characters.
extern char last_error[1024];
// Ring of the last 128 console lines (each cut to 127 characters) and the
// index of the next line to write.
extern char printf_history[128][128];
extern int printf_history_idx;

struct LoadState {
    int depth;         // open progress levels, 0..8
    u64 timestamp[8];  // timeGetMS at the start of each level
};
extern LoadState load_state;

typedef void (*UtilCrashHintHandler)(const char* expression, const wchar_t* file, int line);

// Reports a failed check: prints "ASSERTION FAILED: %s at %s(%d)\n" and, outside
// production mode, the three-line "Assertion failed" block. Returns false; the
// caller (the check site) must then stop the program.
bool utilAssert(const char* expression, const char* file, unsigned line);
// Formats the message, keeps a heap copy in g_last_assert_msg and reports it
// through utilAssert. Returns utilAssert's result.
bool utilAssertf(const char* file, int line, const char* format, ...) UTIL_PRINTF(3, 4);
// Calls the crash-hint handler when one is installed; otherwise does nothing.
void utilAssertSetCrashHint(const char* expression, const wchar_t* file, int line);
// Installs the crash-hint handler (null removes it).
void utilAssertSetCrashHintHandler(UtilCrashHintHandler handler);
// Stops the program at once: a trap outside production mode, a null write in it.
[[noreturn]] void utilAssertStop();

// Reports an error to the user: keeps the first 1,023 characters in last_error
// and shows it through msgBox with the title "Error" (Linux prints "Error: text").
void Errorf(const char* format, ...) UTIL_PRINTF(1, 2);
// Console output with history; returns the number of characters written.
int printf_wrapped(const char* format, ...) UTIL_PRINTF(1, 2);
// An engine failure report meant for developers: printed like printf_wrapped on
// Linux; on Windows it goes to the debugger output only (printf_debugger).
void engineReportf(const char* format, ...) UTIL_PRINTF(1, 2);
// Formats and writes to standard output only: no history, no progress-line effect.
int printf_raw(const char* format, ...) UTIL_PRINTF(1, 2);
// Opens a progress level (at most 8) and prints its start line without ending it.
void loadstartf(const char* format, ...) UTIL_PRINTF(1, 2);
// Prints a line one level deeper than the innermost open level.
void loadupdatef(const char* format, ...) UTIL_PRINTF(1, 2);
// Closes the innermost level and prints its end text with the elapsed seconds.
void loadendf(const char* format, ...) UTIL_PRINTF(1, 2);
// Installs the callback that receives each progress line (null removes it).
void loadcallback(void (*callback)(const char* line));
// Opens a separate console window; does nothing on Linux.
void newConsoleWindow();

#define UTIL_WIDEN2(x) L##x
#define UTIL_WIDEN(x) UTIL_WIDEN2(x)

// A check: when cond is false, reports it, hands the crash hint over and stops.
#define assert_util(cond)                                                      \
    do {                                                                       \
        if (!(cond)) {                                                         \
            if (!utilAssert(#cond, __FILE__, __LINE__)) {                      \
                utilAssertSetCrashHint(#cond, UTIL_WIDEN(__FILE__), __LINE__); \
                utilAssertStop();                                              \
            }                                                                  \
        }                                                                      \
    } while (0)

// A formatted check: the message, not the condition, is reported.
#define assertf_util(cond, ...)                                                            \
    do {                                                                                   \
        if (!(cond)) {                                                                     \
            if (!utilAssertf(__FILE__, __LINE__, __VA_ARGS__)) {                           \
                utilAssertSetCrashHint(g_last_assert_msg, UTIL_WIDEN(__FILE__), __LINE__); \
                utilAssertStop();                                                          \
            }                                                                              \
        }                                                                                  \
    } while (0)

// Development checks: tested only while production mode is off.
#define devassert_util(cond)         \
    do {                             \
        if (!g_is_production_mode) { \
            assert_util(cond);       \
        }                            \
    } while (0)
#define devassertf_util(cond, ...)           \
    do {                                     \
        if (!g_is_production_mode) {         \
            assertf_util(cond, __VA_ARGS__); \
        }                                    \
    } while (0)

// Short names used throughout the code base.
#define UTIL_CHECK(cond) assert_util(cond)
#define UTIL_CHECKF(cond, ...) assertf_util(cond, __VA_ARGS__)
#define UTIL_DEVCHECK(cond) devassert_util(cond)
#define UTIL_DEVCHECKF(cond, ...) devassertf_util(cond, __VA_ARGS__)
