// The rule for file names that scripts give, with the checks of each use.
#include "scriptPaths.h"

#include "utilFile.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// The checks one use makes, in the order scriptFileNameProblem runs them.
struct NamePolicy {
    bool text_only;         // only no text, a NUL byte and a name too long are refused
    bool common_rule;       // commonRuleProblem
    bool colon;             // ":" anywhere
    bool dots_anywhere;     // ".." anywhere, also inside a component
    bool double_backslash;  // "\\" anywhere
    bool plain_components;  // fileUnsafeNameReason finds nothing
    const char* ending;     // the name's required ending, or null
    bool ending_any_case;
    const char* ending_problem;
};

// Indexed by ScriptNameUse.
const NamePolicy policies[] = {
    // Locate
    {true, false, false, false, false, false, nullptr, false, nullptr},
    // Read
    {false, true, false, false, false, false, nullptr, false, nullptr},
    // SavePng
    {false, true, false, false, false, false, ".png", true, SCRIPT_NAME_NOT_PNG},
    // LoadScript
    {false, true, false, true, false, true, nullptr, false, nullptr},
    // TextIo
    {false, true, false, true, false, true, ".txt", false, SCRIPT_NAME_NOT_TXT},
    // PngWrite
    {false, false, true, true, true, false, nullptr, false, nullptr},
};

// The rule every name that reaches a file passes: valid text of at most
// SCRIPT_FILE_NAME_MAX bytes, relative, no ":" and no ".." component.
const char* commonRuleProblem(const char* name, size_t len) {
    if (!len)
        return SCRIPT_NAME_INVALID;
    for (size_t i = 0; i < len; i++) {
        unsigned char c = (unsigned char)name[i];
        if (c < 0x20 || c == 0x7F)
            return SCRIPT_NAME_INVALID;
    }
    if (len > SCRIPT_FILE_NAME_MAX)
        return SCRIPT_NAME_TOO_LONG;
    if (name[0] == '/' || name[0] == '\\' || strchr(name, ':'))
        return SCRIPT_NAME_ABSOLUTE;
    // Every component between separators, "\\" counting as "/".
    size_t start = 0;
    for (size_t i = 0; i <= len; i++) {
        if (i == len || name[i] == '/' || name[i] == '\\') {
            if (i - start == 2 && name[start] == '.' && name[start + 1] == '.')
                return SCRIPT_NAME_ABSOLUTE;
            start = i + 1;
        }
    }
    return nullptr;
}

bool endsWith(const char* name, size_t len, const char* ending, bool any_case) {
    size_t n = strlen(ending);
    if (len < n)
        return false;
    return any_case ? strcasecmp(name + len - n, ending) == 0 : strcmp(name + len - n, ending) == 0;
}

}  // namespace

const char* scriptFileNameProblem(const char* name, size_t len, ScriptNameUse use) {
    const NamePolicy& policy = policies[(int)use];
    if (!name)
        return SCRIPT_NAME_INVALID;
    // C would act on the text before a NUL byte: a shorter name than the
    // script gave, which a check of the whole name did not see.
    if ((policy.text_only || policy.common_rule) && strlen(name) != len)
        return SCRIPT_NAME_INVALID;
    // A path built from a longer name would be cut: another file.
    if (policy.text_only && len > SCRIPT_FILE_NAME_MAX)
        return SCRIPT_NAME_TOO_LONG;
    if (policy.common_rule)
        if (const char* problem = commonRuleProblem(name, len))
            return problem;
    if ((policy.colon && strchr(name, ':')) || (policy.dots_anywhere && strstr(name, "..")) ||
        (policy.double_backslash && strstr(name, "\\\\")) || (policy.plain_components && fileUnsafeNameReason(name)))
        return SCRIPT_NAME_ABSOLUTE;
    if (policy.ending && !endsWith(name, len, policy.ending, policy.ending_any_case))
        return policy.ending_problem;
    return nullptr;
}

std::string scriptFileNameShown(const char* name, size_t len) {
    std::string out;
    for (size_t i = 0; name && i < len; i++) {
        unsigned char c = (unsigned char)name[i];
        if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            snprintf(escaped, sizeof(escaped), "\\%03o", c);
            out += escaped;
        } else {
            out += (char)c;
        }
    }
    return out;
}
