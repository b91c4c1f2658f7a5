// Console commands: registration, lookup, argument conversion, dispatch and
// command-line splitting, plus the built-in commands.
#include "utilCmd.h"
#include "utilCmdPlatform.h"

#include "TarnNet.h"
#include "utilArray.h"
#include "utilAssert.h"
#include "utilHashTable.h"
#include "utilHashTable2.h"
#include "utilStrSafe.h"
#include "utilString.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int tarn_net2_timeout_override;

// The links' simulated delay, set by the "netdelay" command (read by TarnNet).
bool tarn_net_delay_simulate;
int tarn_net_delay_min;
int tarn_net_delay_rand;

void tarnNetSimulateDelay(bool on, int min_ms, int rand_ms) {
    tarn_net_delay_simulate = on;
    tarn_net_delay_min = min_ms;
    tarn_net_delay_rand = rand_ms;
}

// Module state. Plain zero-initialised data only: static initialisers of other
// files register their tables before main, in no fixed order.
static HashTable2<const char*, Cmd*>* cmd_table;
static bool in_cmd_processor;
static bool cmd_success = true;
static bool cmd_async;
static bool cmd_command_line;
static char** cmd_messages;

static const int CMD_NAME_MAX = 1024;

void cmdCanonical(char* out, int size, const char* name) {
    assert_util(out && size > 0 && name);
    int n = 0;
    for (const char* p = name; *p && n < size - 1; p++) {
        if (*p == '_')
            continue;
        out[n++] = (char)tolower((unsigned char)*p);
    }
    out[n] = 0;
}

static const char* cmdCanonicalPooled(const char* name) {
    char canonical[CMD_NAME_MAX];
    cmdCanonical(canonical, sizeof(canonical), name);
    return poolString(canonical);
}

void cmdAddList(Cmd* list, int count, int priority) {
    if (!cmd_table)
        cmd_table = new HashTable2<const char*, Cmd*>(16, hashString, cmpString);
    for (int i = 0; i < count; i++) {
        Cmd* cmd = &list[i];
        cmd->priority = priority;
        const char* key = cmdCanonicalPooled(cmd->name);
        assertf_util((cmd->data != nullptr) == (cmd->type != CMDTYPE_COMMAND),
                     "Commands must have data pointers iff they have a type");
        Cmd* old = nullptr;
        if (cmd_table->find(key, &old)) {
            assertf_util(old->priority != priority, "Duplicate commands, with the same priority, named %s", key);
            if (old->priority > priority)
                continue;
        }
        cmd_table->add(key, cmd, true);
    }
}

Cmd* cmdFind(const char* name) {
    assert_util(name);
    if (!cmd_table)
        return nullptr;
    Cmd* cmd = nullptr;
    if (!cmd_table->find(cmdCanonicalPooled(name), &cmd))
        return nullptr;
    if ((cmd->flags & CMDFLAG_COMMAND_LINE_ONLY) && !cmd_command_line)
        return nullptr;
    return cmd;
}

bool cmdIsCommandLine() {
    return cmd_command_line;
}

void cmdPrintf(const char* format, ...) {
    assertf_util(in_cmd_processor, "in_cmd_processor");
    char stack_buf[2048];
    va_list args;
    va_start(args, format);
    va_list args_copy;
    va_copy(args_copy, args);
    int len = vsnprintf(stack_buf, sizeof(stack_buf), format, args);
    va_end(args);
    char* text;
    if (len < 0) {
        text = strdup("");
    } else if (len < (int)sizeof(stack_buf)) {
        text = strdup(stack_buf);
    } else {
        text = (char*)malloc((size_t)len + 1);
        if (text)
            vsnprintf(text, (size_t)len + 1, format, args_copy);
    }
    va_end(args_copy);
    assert_util(text);
    _arrayAdd(&cmd_messages, text);
}

void cmdSuccess(bool ok) {
    assertf_util(in_cmd_processor, "in_cmd_processor");
    cmd_success = ok;
}

bool cmdExists(const char* text) {
    if (!text)
        return false;
    const char* start = text + strspn(text, " \t\r\n");
    size_t len = strcspn(start, " \t\r\n");
    if (!len)
        return false;
    char word[CMD_NAME_MAX];
    if (len >= sizeof(word))
        len = sizeof(word) - 1;
    memcpy(word, start, len);
    word[len] = 0;
    return cmdFind(word) != nullptr;
}

CmdDoneFunc cmdAsync() {
    cmd_async = true;
    assert_util(!"not implemented");
    return CmdDoneFunc();
}

// ---- Dispatch ---------------------------------------------------------------

// One converted argument.
union CmdArgValue {
    int i;
    float f;
    const char* s;
};

// Calls fn through the exact signature spelled by the nibbles of sig, passing
// the converted values in order. Instantiated for every signature of 0 to 4
// arguments over the three kinds (121 in all); any other sig fails "0".
template <typename... Ts>
struct CmdDispatch {
    static void call(CmdFunc fn, unsigned sig, const CmdArgValue* values, Ts... got) {
        if (sig == 0) {
            reinterpret_cast<void (*)(Ts...)>(fn)(got...);
            return;
        }
        if constexpr (sizeof...(Ts) < CMD_MAX_ARGS) {
            switch (sig & CMDARG_Mask) {
            case CMDARG_INT: CmdDispatch<Ts..., int>::call(fn, sig >> 4, values + 1, got..., values->i); return;
            case CMDARG_FLOAT: CmdDispatch<Ts..., float>::call(fn, sig >> 4, values + 1, got..., values->f); return;
            case CMDARG_STRING:
                CmdDispatch<Ts..., const char*>::call(fn, sig >> 4, values + 1, got..., values->s);
                return;
            default: break;
            }
        }
        assert_util(0);
    }
};

// ---- Executing one command --------------------------------------------------

static const char* const CMD_SEPARATORS = " \t\r\n";

// Runs the command of the tokenized line; reports through cmdPrintf and
// cmdSuccess. tokens[0] is the name. With one_buffer every token points into
// one buffer in which each separator character has become a NUL; otherwise
// each token is an argument of its own, read whole.
static void cmdExecute(char** tokens, int token_count, const CmdParseOptions* options, bool one_buffer) {
    Cmd* cmd = cmdFind(tokens[0]);
    if (!cmd) {
        if (!options->fail_silently)
            cmdPrintf("Unknown command: \"%s\"", tokens[0]);
        cmdSuccess(false);
        return;
    }

    unsigned sig = (unsigned)cmd->args;
    if (cmd->type != CMDTYPE_COMMAND) {
        unsigned auto_param = (unsigned)cmd->type;
        assertf_util((sig & CMDARG_Mask) == 0 || (sig & CMDARG_Mask) == auto_param,
                     "(cmd->args & CMDARG_Mask) == 0 || (cmd->args & CMDARG_Mask) == auto_param");
        sig |= auto_param;
    }

    CmdArgValue values[CMD_MAX_ARGS] = {};
    std::string rest;  // the last string's arguments joined, when they are separate
    int next = 1;      // next unused token
    int arg_idx = 0;
    for (unsigned remaining = sig; remaining; remaining >>= 4, arg_idx++) {
        assertf_util(arg_idx < CMD_MAX_ARGS, "arg_idx < CMD_MAX_ARGS");
        unsigned kind = remaining & CMDARG_Mask;
        const char* text;
        if (next < token_count) {
            text = tokens[next++];
        } else if (arg_idx == 0 && (sig == CMDARG_INT || sig == CMDARG_FLOAT) && cmd_command_line) {
            // A bare flag such as -fullscreen means 1.
            text = "1";
        } else if (arg_idx == 0 && cmd->type != CMDTYPE_COMMAND && !cmd_command_line) {
            // A variable named without a value reports its value.
            switch (cmd->type) {
            case CMDTYPE_INT: cmdPrintf("%s: %d", cmd->name, *(int*)cmd->data); break;
            case CMDTYPE_FLOAT: cmdPrintf("%s: %f", cmd->name, *(float*)cmd->data); break;
            case CMDTYPE_STRING: {
                const char* value = *(char**)cmd->data;
                cmdPrintf("%s: \"%s\"", cmd->name, value ? value : "");
                break;
            }
            default: cmdPrintf("%s: unknown_type", cmd->name); break;
            }
            return;
        } else {
            cmdPrintf("Insufficient parameters for command %s", cmd->name);
            cmdSuccess(false);
            return;
        }

        switch (kind) {
        case CMDARG_INT:
            if (!strAtoi(text, &values[arg_idx].i)) {
                cmdPrintf("Unable to parse parameter as integer: \"%s\"", text);
                cmdSuccess(false);
                return;
            }
            break;
        case CMDARG_FLOAT:
            if (!strAtof(text, &values[arg_idx].f)) {
                cmdPrintf("Unable to parse parameter as float: \"%s\"", text);
                cmdSuccess(false);
                return;
            }
            break;
        case CMDARG_STRING:
            if (remaining == CMDARG_STRING && next < token_count && one_buffer) {
                // The last string takes the rest of the line: every separator
                // character up to the end of the last token becomes a blank.
                char* end = tokens[token_count - 1] + strlen(tokens[token_count - 1]);
                for (char* p = tokens[next - 1]; p < end; p++) {
                    if (!*p)
                        *p = ' ';
                }
                next = token_count;
            } else if (remaining == CMDARG_STRING && next < token_count) {
                // Of whole arguments it takes the rest joined with blanks.
                rest = text;
                for (; next < token_count; next++)
                    rest += std::string(" ") + tokens[next];
                text = rest.c_str();
            }
            values[arg_idx].s = text;
            break;
        default: assert_util(0);
        }
    }

    if (next < token_count) {
        int flag = 0;
        if (sig == 0 && token_count - next == 1 && strAtoi(tokens[next], &flag) && (flag == 0 || flag == 1)) {
            if (flag == 0)
                return;  // "-quit 0": do nothing, successfully
        } else {
            cmdPrintf("Too many parameters for command %s", cmd->name);
            cmdSuccess(false);
            return;
        }
    }

    switch (cmd->type) {
    case CMDTYPE_INT: *(int*)cmd->data = values[0].i; break;
    case CMDTYPE_FLOAT: *(float*)cmd->data = values[0].f; break;
    case CMDTYPE_STRING: {
        char** str = (char**)cmd->data;
        free(*str);
        *str = nullptr;
        const char* value = values[0].s;
        if (value[0] && strcmp(value, "0") != 0)
            *str = strdup(value);
        break;
    }
    default: break;
    }

    if (cmd->fn)
        CmdDispatch<>::call(cmd->fn, (unsigned)cmd->args, values);
}

static CmdParseOptions cmd_default_options;

// Runs the command of tokens (cmdExecute's) and reports its end to done, as
// cmdParse describes.
static void cmdRun(char** tokens, int token_count, bool one_buffer, CmdParseOptions* options, const CmdDoneFunc& done) {
    assertf_util(!in_cmd_processor, "!in_cmd_processor");
    if (!options)
        options = &cmd_default_options;
    cmd_success = true;
    cmd_async = false;
    in_cmd_processor = true;
    _arrayDestroyEx(&cmd_messages, free);

    cmdExecute(tokens, token_count, options, one_buffer);

    if (!cmd_async) {
        int count = _arrayGetSize(&cmd_messages);
        size_t total = 1;
        for (int i = 0; i < count; i++)
            total += strlen(cmd_messages[i]) + 1;
        char* joined = (char*)malloc(total);
        assert_util(joined);
        size_t pos = 0;
        for (int i = 0; i < count; i++) {
            if (i)
                joined[pos++] = '\n';
            size_t len = strlen(cmd_messages[i]);
            memcpy(joined + pos, cmd_messages[i], len);
            pos += len;
        }
        joined[pos] = 0;
        // done may run another command line only after this one is finished.
        bool success = cmd_success;
        _arrayDestroyEx(&cmd_messages, free);
        in_cmd_processor = false;
        if (done)
            done(success, joined);
        free(joined);
        return;
    }
    assertf_util(!_arrayGetSize(&cmd_messages), "!arraySize(&cmd_messages)");
    _arrayDestroyEx(&cmd_messages, free);
    in_cmd_processor = false;
}

void cmdParse(const char* line, CmdParseOptions* options, const CmdDoneFunc& done) {
    assertf_util(!in_cmd_processor, "!in_cmd_processor");
    assert_util(line);
    char* copy = strdup(line);
    assert_util(copy);
    char** tokens = nullptr;
    int token_count = tokenizeStringAlloc(copy, CMD_SEPARATORS, &tokens);
    cmdRun(tokens, token_count, true, options, done);
    _arrayDestroy(&tokens);
    free(copy);
}

// ---- Command line -----------------------------------------------------------

static bool cmdIsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// A dash begins an option when it is the first character or follows white
// space, and does not start a number: "-np2 -1" and "-render_scale -.5" pass
// their negative argument instead of running "1" or ".5" as an option.
static bool cmdOptionDashAt(const char* text, const char* p) {
    if (*p != '-' || (p != text && !cmdIsSpace(p[-1])))
        return false;
    return !isdigit((unsigned char)p[1]) && p[1] != '.';
}

void cmdParseCommandLine(const char* text, CmdParseOptions* options, const CmdDoneFunc& done) {
    assert_util(text);
    bool was_command_line = cmd_command_line;
    cmd_command_line = true;
    char* copy = strdup(text);
    assert_util(copy);

    char* p = copy;
    while (*p && !cmdOptionDashAt(copy, p))
        p++;
    while (*p) {
        char* piece = p + 1;
        char* end = piece;
        while (*end && !cmdOptionDashAt(copy, end))
            end++;
        bool more = *end != 0;
        *end = 0;
        cmdParse(piece, options, done);
        if (!more)
            break;
        // The NUL replaced a dash that followed white space; the next piece
        // starts there.
        *end = '-';
        p = end;
    }

    free(copy);
    cmd_command_line = was_command_line;
}

void cmdParseArguments(int argc, const char* const* argv, CmdParseOptions* options, const CmdDoneFunc& done) {
    bool was_command_line = cmd_command_line;
    cmd_command_line = true;
    int i = 0;
    while (i < argc && !cmdOptionDashAt(argv[i], argv[i]))
        i++;
    while (i < argc) {
        // The option's name without its dash, then its arguments, each whole.
        std::vector<std::string> words{argv[i] + 1};
        for (i++; i < argc && !cmdOptionDashAt(argv[i], argv[i]); i++)
            words.push_back(argv[i]);
        std::vector<char*> tokens;
        for (std::string& word : words)
            tokens.push_back(&word[0]);
        cmdRun(tokens.data(), (int)tokens.size(), false, options, done);
    }
    cmd_command_line = was_command_line;
}

// ---- Built-in commands ------------------------------------------------------

static void cmdEcho(const char* text) {
    cmdPrintf("%s", text);
}

static void cmdNoTimeout(int on) {
    tarn_net2_timeout_override = on ? 259200000 : 0;
}

static void cmdNetDelay() {
    tarnNetSimulateDelay(true, 50, 250);
}

static void cmdCrashNow() {
    volatile int* volatile null_ptr = nullptr;
    *null_ptr = 1;
}

static void cmdAssertNow() {
    assert_util(!"assert_now");
}

static void cmdAssertMsgNow() {
    assertf_util(0, "assertmsg_now: %s", "a failed check with a formatted message");
}

static void cmdCrashBadFreeNow() {
    static char not_from_malloc[16];
    char* volatile bad = not_from_malloc + 1;
    free(bad);
}

static volatile int cmd_recurse_depth;
static void cmdRecurseNow() {
    cmd_recurse_depth = cmd_recurse_depth + 1;
    volatile char frame[256];
    frame[0] = (char)cmd_recurse_depth;
    if (cmd_recurse_depth > 0)
        cmdRecurseNow();
    frame[1] = frame[0];
}

static void cmdInfiniteLoopNow() {
    volatile bool forever = true;
    while (forever) {
    }
}

static Cmd cmd_builtins[] = {
    {"echo", CMDTYPE_COMMAND, 0, 0, CMD_FN(cmdEcho), CMDARG_STRING, nullptr},
    {"production_mode", CMDTYPE_INT, CMDFLAG_COMMAND_LINE_ONLY, 0, nullptr, 0, &g_is_production_mode},
    {"notimeout", CMDTYPE_COMMAND, CMDFLAG_COMMAND_LINE_ONLY, 0, CMD_FN(cmdNoTimeout), CMDARG_INT, nullptr},
    {"netdelay", CMDTYPE_COMMAND, CMDFLAG_COMMAND_LINE_ONLY, 0, CMD_FN(cmdNetDelay), 0, nullptr},
    {"crash_now", CMDTYPE_COMMAND, 0, 0, CMD_FN(cmdCrashNow), 0, nullptr},
    {"assert_now", CMDTYPE_COMMAND, 0, 0, CMD_FN(cmdAssertNow), 0, nullptr},
    {"assertmsg_now", CMDTYPE_COMMAND, 0, 0, CMD_FN(cmdAssertMsgNow), 0, nullptr},
    {"crash_bad_free_now", CMDTYPE_COMMAND, 0, 0, CMD_FN(cmdCrashBadFreeNow), 0, nullptr},
    {"recurse_now", CMDTYPE_COMMAND, 0, 0, CMD_FN(cmdRecurseNow), 0, nullptr},
    {"infinite_loop_now", CMDTYPE_COMMAND, 0, 0, CMD_FN(cmdInfiniteLoopNow), 0, nullptr},
};

namespace {
struct CmdBuiltinsRegistration {
    CmdBuiltinsRegistration() {
        cmdAddList(cmd_builtins, ARRAY_SIZE(cmd_builtins), -1);
        cmdAddPlatformBuiltins(-1);
    }
} cmd_builtins_registration;
}  // namespace
