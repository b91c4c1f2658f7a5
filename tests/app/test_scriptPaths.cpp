// The rule for file names that scripts give: one table of names with the
// verdict of every use side by side, so a name that one use lets through and
// another refuses shows where the uses differ on purpose.
#include "scriptPaths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const ScriptNameUse uses[] = {ScriptNameUse::Locate,     ScriptNameUse::Read,   ScriptNameUse::SavePng,
                              ScriptNameUse::LoadScript, ScriptNameUse::TextIo, ScriptNameUse::PngWrite};
const char* const use_names[] = {"Locate", "Read", "SavePng", "LoadScript", "TextIo", "PngWrite"};

// One letter per verdict: '.' passes, else the text it answers with.
const char* verdictText(char letter) {
    switch (letter) {
    case '.': return nullptr;
    case 'I': return SCRIPT_NAME_INVALID;
    case 'L': return SCRIPT_NAME_TOO_LONG;
    case 'A': return SCRIPT_NAME_ABSOLUTE;
    case 'T': return SCRIPT_NAME_NOT_TXT;
    case 'P': return SCRIPT_NAME_NOT_PNG;
    }
    ADD_FAILURE() << "unknown verdict letter " << letter;
    return "?";
}

TEST(ScriptPaths, EveryNameHasOneVerdictPerUse) {
    std::string longest_txt = std::string(SCRIPT_FILE_NAME_MAX - 4, 'n') + ".txt";
    std::string longest_png = std::string(SCRIPT_FILE_NAME_MAX - 4, 'n') + ".png";
    struct Row {
        std::string name;
        // Locate, Read, SavePng, LoadScript, TextIo, PngWrite
        const char* verdicts;
    } rows[] = {
        // Plain names: only the required endings differ.
        {"x.txt", "..P..."},
        {"dir/sub/x.txt", "..P..."},
        {"x.TXT", "..P.T."},
        {"x.png", "....T."},
        {"x.PNG", "....T."},
        {"x.png.txt", "..P..."},
        {"x.lua", "..P.T."},
        {"png", "..P.T."},
        {"txt", "..P.T."},
        // A name that is its ending alone has it.
        {".txt", "..P..."},
        {".png", "....T."},
        {"..x.png", "...AAA"},
        // ".." as a component, everywhere but Locate; inside a component,
        // only where the script loader, the io library and the writer look.
        {"..", ".AAAAA"},
        {"../x.txt", ".AAAAA"},
        {"a/../x.png", ".AAAAA"},
        {"a/..", ".AAAAA"},
        {"a\\..\\x.png", ".AAAAA"},
        {"a..b.txt", "..PAAA"},
        {"a..b.png", "...AAA"},
        // Separators: a backslash counts as "/" for reading and saving; the
        // loader and the io library refuse it; the writer refuses only two in
        // a row.
        {"a\\b.txt", "..PAA."},
        {"a\\b.png", "...AA."},
        {"a\\\\b.png", "...AAA"},
        {"./x.txt", "..PAA."},
        {"a//x.txt", "..PAA."},
        {"dir/", "..PAA."},
        // Absolute names and drives: the writer puts a leading separator
        // under the game's folder and refuses only ":".
        {"/x.txt", ".AAAA."},
        {"\\x.png", ".AAAA."},
        {"c:x.png", ".AAAAA"},
        {"pack::x.txt", ".AAAAA"},
        // Text that is not a name.
        {"", ".IIII."},
        {std::string("x.png\0.txt", 10), "IIIII."},
        {std::string("\0", 1), "IIIII."},
        {"x\x01y.txt", ".IIII."},
        {"x\x7Fy.png", ".IIII."},
        {"x\ny.txt", ".IIII."},
        // Length: SCRIPT_FILE_NAME_MAX bytes pass, one more does not (a
        // path built from it would be cut).
        {longest_txt, "..P..."},
        {longest_png, "....T."},
        {longest_txt + "x", "LLLLL."},
    };
    for (const Row& row : rows) {
        ASSERT_EQ(strlen(row.verdicts), sizeof(uses) / sizeof(uses[0])) << row.name;
        for (size_t u = 0; u < sizeof(uses) / sizeof(uses[0]); u++) {
            SCOPED_TRACE(scriptFileNameShown(row.name.data(), row.name.size()) + " for " + use_names[u]);
            const char* want = verdictText(row.verdicts[u]);
            const char* got = scriptFileNameProblem(row.name.data(), row.name.size(), uses[u]);
            if (want)
                EXPECT_STREQ(got, want);
            else
                EXPECT_EQ(got, nullptr) << got;
        }
    }
    for (size_t u = 0; u < sizeof(uses) / sizeof(uses[0]); u++)
        EXPECT_STREQ(scriptFileNameProblem(nullptr, 0, uses[u]), SCRIPT_NAME_INVALID) << use_names[u];
}

TEST(ScriptPaths, NamesAreShownWithControlBytesEscaped) {
    struct Row {
        std::string name;
        const char* shown;
    } rows[] = {
        {"plain/x.png", "plain/x.png"},
        {std::string("x\0y", 3), "x\\000y"},
        {"a\tb\x7F", "a\\011b\\177"},
        {"", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(scriptFileNameShown(row.name.data(), row.name.size()), row.shown);
    EXPECT_EQ(scriptFileNameShown(nullptr, 5), "");
}

}  // namespace
