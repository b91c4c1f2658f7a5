#include "utilAssert.h"

#include "utilAssertPlatform.h"
#include "utilStrSafe.h"
#include "utilSystem.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

int g_is_production_mode = 1;
int* volatile g_assert_nullptr = nullptr;
char* g_last_assert_msg = nullptr;
char last_error[1024];
char printf_history[128][128];
int printf_history_idx = 0;
LoadState load_state;

static UtilCrashHintHandler crash_hint_handler = nullptr;
static void (*progress_callback)(const char* line) = nullptr;
static bool progress_line_open = false;
// Worker threads print and report errors too: the history ring, its index and
// last_error are written under this lock.
static std::recursive_mutex output_mutex;

static const char indent_text[] = "                ";  // 16 blanks: 8 levels of 2

namespace {
// Formats into a 2,048-byte stack buffer, or a heap buffer of exactly the needed
// size when the text is longer.
struct FormattedText {
    char stack_buf[2048];
    char* heap_buf = nullptr;
    const char* text = stack_buf;
    int length = 0;

    FormattedText(const char* format, va_list args) UTIL_PRINTF(2, 0) {
        int len = _vscprintf(format, args);
        if (len < 0) {
            stack_buf[0] = '\0';
            return;
        }
        length = len;
        if (len + 1 < (int)sizeof(stack_buf)) {
            vsnprintf(stack_buf, sizeof(stack_buf), format, args);
        } else {
            heap_buf = (char*)malloc((size_t)len + 1);
            vsnprintf(heap_buf, (size_t)len + 1, format, args);
            text = heap_buf;
        }
    }
    ~FormattedText() { free(heap_buf); }
    FormattedText(const FormattedText&) = delete;
    FormattedText& operator=(const FormattedText&) = delete;
};

void endOpenProgressLine() {
    if (progress_line_open) {
        outputToDebugger("\n\n");
        fputs("\n\n", stdout);
        progress_line_open = false;
    }
}

// Copies as much of src as fits behind the current end of a 128-byte history line.
void appendCut(char* line, const char* src) {
    size_t len = strlen(line);
    size_t room = 128 - 1 - len;
    size_t n = strlen(src);
    if (n > room)
        n = room;
    memcpy(line + len, src, n);
    line[len + n] = '\0';
}

// Writes a progress line made of up to three pieces; with append set the pieces
// go behind the open start line instead of a new history line.
void writeProgressLine(bool append, const char* a, const char* b, const char* c) {
    outputToDebugger(a);
    outputToDebugger(b);
    if (c && !append)
        outputToDebugger(c);
    if (!append) {
        char* line = printf_history[printf_history_idx];
        line[0] = '\0';
        appendCut(line, a);
        appendCut(line, b);
        if (c)
            appendCut(line, c);
        printf_history_idx = (printf_history_idx + 1) % 128;
        fputs(line, stdout);
        if (progress_callback)
            progress_callback(line);
    } else {
        printf_history_idx = (printf_history_idx + 127) % 128;
        char* line = printf_history[printf_history_idx];
        size_t old_len = strlen(line);
        appendCut(line, a);
        appendCut(line, b);
        printf_history_idx = (printf_history_idx + 1) % 128;
        fputs(line + old_len, stdout);
        if (progress_callback)
            progress_callback(line);
    }
    fflush(stdout);
}
}  // namespace

bool utilAssertf(const char* file, int line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormattedText msg(format, args);
    va_end(args);
    g_last_assert_msg = strdup(msg.text);
    return utilAssert(g_last_assert_msg, file, (unsigned)line);
}

void utilAssertSetCrashHint(const char* expression, const wchar_t* file, int line) {
    if (crash_hint_handler)
        crash_hint_handler(expression, file, line);
}

void utilAssertSetCrashHintHandler(UtilCrashHintHandler handler) {
    crash_hint_handler = handler;
}

// The write through the null pointer is the production crash itself: the
// undefined-behaviour checker is told not to report it as a fault of its own.
__attribute__((no_sanitize("null"))) void utilAssertStop() {
    fflush(stdout);
    if (!g_is_production_mode) {
        // A trap, so that an attached debugger halts at the failed check.
        debugTrap();
    } else {
        *g_assert_nullptr = 0;
    }
    abort();  // reached only when the signal was ignored or handled
}

void Errorf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormattedText msg(format, args);
    va_end(args);
    {
        std::lock_guard<std::recursive_mutex> lock(output_mutex);
        strncpy_s(last_error, sizeof(last_error), msg.text, _TRUNCATE);
    }
    errorShow(msg.text);
}

int printf_wrapped(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormattedText msg(format, args);
    va_end(args);
    std::lock_guard<std::recursive_mutex> lock(output_mutex);
    endOpenProgressLine();
    outputToDebugger(msg.text);
    strncpy_s(printf_history[printf_history_idx], sizeof(printf_history[0]), msg.text, _TRUNCATE);
    printf_history_idx = (printf_history_idx + 1) % 128;
    int written = printf("%s", msg.text);
    fflush(stdout);
    return written;
}

int printf_raw(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int written = vprintf(format, args);
    va_end(args);
    fflush(stdout);
    return written;
}

void loadstartf(const char* format, ...) {
    std::lock_guard<std::recursive_mutex> lock(output_mutex);
    // Written out so that the report shows the condition without the cast the
    // signed/unsigned comparison needs.
    if (!(load_state.depth < (int)ARRAY_SIZE(load_state.timestamp))) {
        static const char expression[] = "load_state.depth < ARRAY_SIZE(load_state.timestamp)";
        if (!utilAssert(expression, __FILE__, __LINE__)) {
            utilAssertSetCrashHint(expression, UTIL_WIDEN(__FILE__), __LINE__);
            utilAssertStop();
        }
    }
    endOpenProgressLine();
    load_state.timestamp[load_state.depth] = timeGetMS();
    load_state.depth++;
    va_list args;
    va_start(args, format);
    FormattedText msg(format, args);
    va_end(args);
    writeProgressLine(false, indent_text + sizeof(indent_text) - 1 - 2 * (load_state.depth - 1), msg.text, " ");
    progress_line_open = true;
}

void loadupdatef(const char* format, ...) {
    std::lock_guard<std::recursive_mutex> lock(output_mutex);
    endOpenProgressLine();
    va_list args;
    va_start(args, format);
    FormattedText msg(format, args);
    va_end(args);
    int depth = load_state.depth < 8 ? load_state.depth : 8;
    writeProgressLine(false, indent_text + sizeof(indent_text) - 1 - 2 * depth, msg.text, "\n");
}

void loadendf(const char* format, ...) {
    std::lock_guard<std::recursive_mutex> lock(output_mutex);
    assert_util(load_state.depth);
    load_state.depth--;
    u64 elapsed = timeGetMS() - load_state.timestamp[load_state.depth];
    char time_text[20];
    sprintf_s(time_text, sizeof(time_text), " (%0.3fs)\n", (float)elapsed / 1000.0);
    va_list args;
    va_start(args, format);
    FormattedText msg(format, args);
    va_end(args);
    if (progress_line_open) {
        writeProgressLine(true, msg.text, time_text, nullptr);
        progress_line_open = false;
    } else {
        writeProgressLine(false, indent_text + sizeof(indent_text) - 1 - 2 * load_state.depth, msg.text, time_text);
    }
}

void loadcallback(void (*callback)(const char* line)) {
    progress_callback = callback;
}
