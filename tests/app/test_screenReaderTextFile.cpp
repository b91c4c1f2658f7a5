// Character files and training: the loader's table of good and bad files with
// the lines it prints, the choice and reload of a file, and training every
// glyph of the test font back into a file that reads the same text.
#include "ScreenReaderCapture.h"
#include "ScreenReaderText.h"
#include "testSupport.h"
#include "textTestFont.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace texttest;

namespace {

// Console lines printed since construction (each cut to 127 characters).
struct Printed {
    int start = printf_history_idx;
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (int i = start; i != printf_history_idx; i = (i + 1) % 128)
            out.push_back(printf_history[i]);
        return out;
    }
};

std::string writeFile(const TempDir& dir, const std::string& name, const std::string& text) {
    std::string path = dir.path + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Chooses path and loads it by a parse; returns the templates' texts.
std::vector<std::string> load(const std::string& path) {
    atitdSetCharacterFile(path.c_str());
    atitdReloadCharacterFile(path.c_str());
    int count;
    char** texts;
    location* locations;
    parseTextRegion(0, 0, 0, 0, &count, &texts, &locations);
    freeParsedText(count, texts, locations);
    int n;
    const CharTemplate* t = textTemplates(&n);
    std::vector<std::string> out;
    for (int i = 0; i < n; i++)
        out.push_back(t[i].text);
    return out;
}

}  // namespace

TEST(ScreenReaderTextFile, LoaderTable) {
    TempDir dir;
    const std::string L = "4,1023,512,512,512,0,0,0,0,";
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> texts;
        std::vector<std::string> errors;  // printed lines between "Loading" and "Num characters"
    } cases[] = {
        {"comments", "// a comment\n" + L + "L // trailing\n/* block\n" + L + "X */" + L + "M\n", {"L ", "M"}, {}},
        {"blank lines and CRLF", "\r\n\r\n" + L + "L\r\n\r\n\r\n2,1,1,0,0,ab\r\n", {"L", "ab"}, {}},
        {"signature", "\xEF\xBB\xBF" + L + "L\n", {"L"}, {}},
        {"comma text and empty text", "2,2816,1792,0,0,,\n1,1,0,\n", {",", ""}, {}},
        {"ten bytes", "1,1,0,0123456789\n", {"0123456789"}, {}},
        {"zero width", "0,1,1,A\n" + L + "L\n", {"L"}, {"Error F: len=0; line=\"0,1,1,A\"\n"}},
        {"too wide", "21,1,A\n", {}, {"Error F: len=21; line=\"21,1,A\"\n"}},
        {"negative", "-3,1,1,A\n", {}, {"Error F: len=-3; line=\"-3,1,1,A\"\n"}},
        {"no number", "x,1,1,A\n", {}, {"Error F: len=0; line=\"x,1,1,A\"\n"}},
        {"overflowing width", "99999999999,1,A\n", {}, {"Error F: len=2147483647; line=\"99999999999,1,A\"\n"}},
        {"commas run out", "2,1,2,3\n" + L + "L\n", {"L"}, {"Error F: Incorrect token count; line=\"2,1,2,3\"\n"}},
        {"eleven bytes",
         "1,1,0,0123456789A\n",
         {},
         {"Error F: Incorrect token count: missing character or unexpected trailing data: \"0123456789A\"; "
          "line=\"1,1,0,0123456789A\"\n"}},
        {"masks beyond int", "1,99999999999,0,Z\n", {"Z"}, {}},
    };
    int serial = 0;
    for (const Case& c : cases) {
        std::string path = writeFile(dir, "F" + std::to_string(serial++), c.text);
        Printed printed;
        std::vector<std::string> texts = load(path);
        EXPECT_EQ(texts, c.texts) << c.name;
        std::vector<std::string> lines = printed.lines();
        // "Ignoring change" from the reload, then the load's own lines.
        ASSERT_GE(lines.size(), 3u) << c.name;
        EXPECT_EQ(lines[1], "Loading Character File " + path + "...\n") << c.name;
        std::vector<std::string> errors(lines.begin() + 2, lines.end() - 1);
        std::vector<std::string> want;
        for (std::string e : c.errors)
            want.push_back(e.replace(e.find(" F:"), 2, " " + path).substr(0, 127));
        EXPECT_EQ(errors, want) << c.name;
        EXPECT_EQ(lines.back(), "Num characters: " + std::to_string(c.texts.size()) + "\n") << c.name;
    }
    // A template whose masks overflowed never matches a column but loads.
    int n;
    const CharTemplate* t = textTemplates(&n);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(t[0].solid[0], 2147483647);
}

TEST(ScreenReaderTextFile, UnreadableFileKeepsTheTableAndIsTriedAgain) {
    TempDir dir;
    std::string good = writeFile(dir, "good.txt", templateFile());
    ASSERT_EQ(load(good).size(), font().size());
    std::string missing = dir.path + "/missing.txt";
    last_error[0] = 0;
    EXPECT_EQ(load(missing).size(), font().size());
    EXPECT_EQ(std::string(last_error),
              "Unable to read " + missing + ".  Restarting Pickwell or reinstalling may resolve this issue.");
    // The next parse tries again and finds it once it exists.
    writeFile(dir, "missing.txt", "1,1,0,q\n");
    EXPECT_EQ(load(missing), std::vector<std::string>{"q"});
}

TEST(ScreenReaderTextFile, ReloadDropsOnlyTheLoadedFile) {
    TempDir dir;
    std::string a = writeFile(dir, "a.txt", "1,1,0,a\n");
    std::string b = writeFile(dir, "b.txt", "1,1,0,b\n");
    ASSERT_EQ(load(a), std::vector<std::string>{"a"});
    {
        Printed printed;
        atitdReloadCharacterFile(b.c_str());
        EXPECT_EQ(printed.lines(),
                  std::vector<std::string>{"Ignoring change to not-loaded character file: \"" + b + "\"\n"});
    }
    {
        Printed printed;
        writeFile(dir, "a.txt", "1,1,0,c\n");
        atitdReloadCharacterFile(a.c_str());
        atitdReloadCharacterFile(a.c_str());  // already dropped: nothing
        EXPECT_EQ(printed.lines(), std::vector<std::string>{"Unloading character file: \"" + a + "\"\n"});
        int n;
        textTemplates(&n);
        EXPECT_EQ(n, 0);
    }
    // Choosing the same file again keeps it; the next parse reloads it.
    atitdSetCharacterFile(a.c_str());
    int count;
    char** texts;
    location* locations;
    parseTextRegion(0, 0, 0, 0, &count, &texts, &locations);
    int n;
    const CharTemplate* t = textTemplates(&n);
    ASSERT_EQ(n, 1);
    EXPECT_STREQ(t[0].text, "c");
    // A new choice is loaded by the next parse.
    atitdSetCharacterFile(b.c_str());
    parseTextRegion(0, 0, 0, 0, &count, &texts, &locations);
    t = textTemplates(&n);
    ASSERT_EQ(n, 1);
    EXPECT_STREQ(t[0].text, "b");
}

// ---- Training ---------------------------------------------------------------------

TEST(ScreenReaderTextTrain, EveryGlyphTrainsBackIntoAFileThatReadsTheSameText) {
    TempDir dir;
    Scene s(400, 40);
    std::vector<int> at;
    int x = 4;
    for (const Glyph& g : font()) {
        at.push_back(x);
        x = s.draw(g, x, 10) + 3;
    }
    setCapture(s);
    ASSERT_TRUE(stripScreen());
    std::string file;
    for (size_t i = 0; i < font().size(); i++) {
        const Glyph& g = font()[i];
        // Training starts left of the glyph and skips the blank columns.
        const char* line = trainTextReader(at[i] - 2, 10, 20, g.text[0]);
        ASSERT_NE(line, nullptr) << g.text;
        std::string want = templateLine(g);
        want.resize(want.size() - strlen(g.text) + 1);  // the character, one byte
        EXPECT_EQ(std::string(line), want) << g.text;
        EXPECT_EQ(lastConsoleLine(), want + "\n");
        if (strlen(g.text) == 1 && strcmp(g.text, "0"))
            file += std::string(line) + "\n";
    }
    std::string path = writeFile(dir, "trained.txt", file);
    load(path);
    Scene t(200, 40);
    t.write({"L", "A", "B", "j", " 5", "l", "E", "O", ","}, 3, 10);
    setCapture(t);
    ASSERT_TRUE(stripScreen());
    int count;
    char** texts;
    location* locations;
    parseTextRegion(0, 0, 200, 40, &count, &texts, &locations);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(texts[0], "LABj lEO,");
    freeParsedText(count, texts, locations);
}

TEST(ScreenReaderTextTrain, LimitTable) {
    // Bars of solid columns, each followed by a blank column; a glyph exactly
    // `limit` columns wide trains.
    auto bar = [](int width) {
        Scene s(60, 30);
        for (int c = 0; c < width; c++)
            for (int j = 0; j < 10; j++)
                s.at(10 + c, 5 + j) = SOLID;
        setCapture(s);
        EXPECT_TRUE(stripScreen());
    };
    auto line = [](int width) {
        std::string s = std::to_string(width) + ",";
        for (int c = 0; c < width; c++)
            s += "1023,";
        for (int c = 0; c < width; c++)
            s += "0,";
        return s + "x";
    };
    struct Case {
        int width, max_columns;
        const char* want;  // null: none
    } cases[] = {
        {4, 0, "0,x"},   {4, -7, "0,x"},  {4, 3, "0,x"},     {4, 4, "4,"},    {4, 5, "4,"},
        {19, 20, "19,"}, {20, 20, "20,"}, {21, 20, nullptr}, {20, 99, "20,"}, {21, 99, nullptr},
    };
    for (const Case& c : cases) {
        bar(c.width);
        Printed printed;
        const char* got = trainTextReader(3, 5, c.max_columns, 'x');
        if (!c.want) {
            EXPECT_EQ(got, nullptr) << c.width << " " << c.max_columns;
            EXPECT_EQ(printed.lines(), std::vector<std::string>{"Too much Stuff Found\n"});
        } else {
            std::string want = strcmp(c.want, "0,x") ? line(c.width) : c.want;
            ASSERT_NE(got, nullptr) << c.width << " " << c.max_columns;
            EXPECT_EQ(std::string(got), want) << c.width << " " << c.max_columns;
        }
    }
}

TEST(ScreenReaderTextTrain, EdgesAndMissingStrip) {
    Scene s(40, 30);
    s.draw(glyph("L"), 36, 5);  // its last column is the capture's last
    setCapture(s);
    // No strip since the capture: zeros are solid, so the first column right
    // of x is ink and the glyph never ends within 20 columns.
    EXPECT_EQ(trainTextReader(0, 5, 20, 'L'), nullptr);
    ASSERT_TRUE(stripScreen());
    // A glyph ended by the capture's right edge trains.
    const char* got = trainTextReader(30, 5, 20, 'L');
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(got, "4,1023,512,512,512,0,0,0,0,L");
    // No ink right of x up to the edge, rows below the capture, x left of it.
    EXPECT_EQ(trainTextReader(38, 20, 20, 'L'), nullptr);
    EXPECT_EQ(trainTextReader(0, 28, 20, 'L'), nullptr);
    EXPECT_STREQ(trainTextReader(-50, 5, 20, 'L'), "4,1023,512,512,512,0,0,0,0,L");
    EXPECT_EQ(trainTextReader(0x7FFFFFF0, 5, 20, 'L'), nullptr);
    // A stripped buffer of another size than the capture reads as zeros.
    Scene bigger(80, 30);
    bigger.draw(glyph("L"), 36, 5);
    setCapture(bigger);
    EXPECT_EQ(trainTextReader(30, 5, 20, 'L'), nullptr);
    resetScreenReaderGlobals();
    EXPECT_EQ(trainTextReader(0, 0, 20, 'L'), nullptr);
}

TEST(ScreenReaderTextHelpers, AppendAndCut) {
    int len = 0;
    char* t = addChar(nullptr, 'a', &len);
    t = addChars(t, "bc  ", &len);
    EXPECT_EQ(len, 5);
    EXPECT_STREQ(t, "abc  ");
    stripTrailingSpaces(t);
    EXPECT_STREQ(t, "abc");
    free(t);
}
