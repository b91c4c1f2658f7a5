// Shader text utilities without GL: segment extraction from files holding
// both back ends' code, pragma reading, and the log-line readers of both back
// ends on the drivers' real texts.
#include "TarnShaderUtils.h"
#include "gl14/gl14.h"
#include "gl31/gl31.h"
#include "utilParser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

const char ARB_THEN_GLSL[] =
    "// c\n!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n\n#version 140\nvoid main(){}\nEND\n";
const char GLSL_THEN_ARB[] = "#version 140\nvoid main(){}\nEND\n!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n";

TEST(ShaderSegment, Table) {
    std::string thirty_lines(30, '\n');
    std::string offset_text = thirty_lines + "#version 140\nx\nEND";
    struct Row {
        const char* text;
        const char* tag;
        bool keep_end;
        const char* segment;  // null: none
        int line;
        const char* printed;
    } rows[] = {
        {ARB_THEN_GLSL, "!!ARBfp1.0", true, "!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n", 1, ""},
        {ARB_THEN_GLSL, "#version 140", false, "#version 140\nvoid main(){}\n\n", 5, ""},
        {GLSL_THEN_ARB, "!!ARBfp1.0", true, "!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n", 3, ""},
        {GLSL_THEN_ARB, "#version 140", false, "#version 140\nvoid main(){}\n\n", 0, ""},
        // The letters END end a segment wherever they stand.
        {"#version 140\nint BLEND = 1;\nEND", "#version 140", false, "#version 140\nint BL\n", 0, ""},
        {offset_text.c_str(), "#version 140", false, "#version 140\nx\n\n", 30, ""},
        {"void main(){}\nEND", "#version 140", false, nullptr, 0,
         "ERROR: Start tag '#version 140' not found in f.fp\n"},
        {"!!ARBfp1.0\nMOV", "!!ARBfp1.0", true, nullptr, 0,
         "ERROR: End tag 'END' not found after '!!ARBfp1.0' in f.fp\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        int line = -1;
        CaptureStdout();
        char* segment = tarnShaderUtilExtractRendererSegment(row.text, row.tag, row.keep_end, "f.fp", &line);
        EXPECT_EQ(GetCapturedStdout(), row.printed);
        if (row.segment) {
            ASSERT_NE(segment, nullptr);
            EXPECT_STREQ(segment, row.segment);
        } else {
            EXPECT_EQ(segment, nullptr);
        }
        EXPECT_EQ(line, row.line);
        free(segment);
    }
}

TEST(ShaderPragmas, Table) {
    std::string long_content =
        "#pragma tarn_param(param0 " + std::string(1100, 'x') + ")\n#pragma tarn_param(param1 b)";
    struct Row {
        std::string text;
        const char* vertex_shader;
        const char* param0;
        const char* param1;
        std::string rewritten;
        std::string printed;
    } rows[] = {
        {"#pragma tarn_param(vertex_shader data/shaders/sprite.vp)\n#pragma tarn_param(param0 tint)\n",
         "data/shaders/sprite.vp", "tint", nullptr,
         "//ragma tarn_param(vertex_shader data/shaders/sprite.vp)\n//ragma tarn_param(param0 tint)\n", ""},
        {"#pragma tarn_param(bogus 1)", nullptr, nullptr, nullptr, "//ragma tarn_param(bogus 1)",
         "warning: unhandled #pragma tarn_param(bogus 1)\n"},
        {"#pragma tarn_param(nospace)", nullptr, nullptr, nullptr, "//ragma tarn_param(nospace)",
         "warning: unhandled #pragma tarn_param(nospace)\n"},
        {"#pragma tarn_param(param0 tint)\n#pragma tarn_param(param1 b", nullptr, "tint", nullptr,
         "//ragma tarn_param(param0 tint)\n//ragma tarn_param(param1 b", "warning: unclosed #pragma tarn_param(\n"},
        // An over-long pragma warns and the next one is still read.
        {long_content, nullptr, nullptr, "b",
         "//" + long_content.substr(2, long_content.find('\n') - 1) + "//ragma tarn_param(param1 b)",
         "warning: unhandled #pragma tarn_param(param0 " + std::string(1015, 'x') + ")\n"},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.text.substr(0, 60));
        GL31ShaderPragmas pragmas = {};
        CaptureStdout();
        tarnShaderUtilExtractPragmas(&row.text[0], &pragmas, parse_GL31ShaderPragmas);
        EXPECT_EQ(GetCapturedStdout(), row.printed);
        EXPECT_EQ(row.text, row.rewritten);
        EXPECT_STREQ(pragmas.vertex_shader, row.vertex_shader);
        EXPECT_STREQ(pragmas.param[0], row.param0);
        EXPECT_STREQ(pragmas.param[1], row.param1);
        parserDestroy(&pragmas, parse_GL31ShaderPragmas, false);
    }
}

TEST(ShaderErrorf, LongMessagesArePrintedWhole) {
    std::string name(3000, 'n');
    CaptureStdout();
    tarnShaderUtilErrorf("Unable to compile shader %s", name.c_str());
    EXPECT_EQ(GetCapturedStdout(), "Unable to compile shader " + name + "\n");
}

TEST(ArbErrorText, LineAndClampedColumn) {
    struct Row {
        const char* error;
        int line, column;
    } rows[] = {
        {"line 2, char 19: error: syntax error, unexpected IDENTIFIER", 2, 19},  // Mesa's own text
        {"line 3, column 5: bad", 3, 5},
        {"no position here", 0, 0},
        {"line 1, char 99999999: x", 1, 1024},
        {"line 1, char -7: x", 1, 0},
    };
    for (const Row& row : rows) {
        int line = -1, column = -1;
        gl14ParseProgramError(row.error, &line, &column);
        EXPECT_EQ(line, row.line) << row.error;
        EXPECT_EQ(column, row.column) << row.error;
    }
}

TEST(ArbErrorText, SourceLineAndCaret) {
    const char source[] = "!!ARBfp1.0\nTEMP t;\nMOV bogus, t;\nEND\n";
    CaptureStdout();
    gl14PrintSourceLine(source, 3, 5);
    gl14PrintSourceLine(source, 9, 5);  // no such line: nothing
    EXPECT_EQ(GetCapturedStdout(), "MOV bogus, t;\n       ^");
}

TEST(GlslLogLine, Table) {
    struct Row {
        const char* line;
        const char* printed;
    } rows[] = {
        {"0(12) : error X", "f.fp(42) : error X\n"},
        {"ERROR: 0:12: x", "f.fp(42): x\n"},
        {"0:12(5): error: y", "f.fp(42)(5): error: y\n"},  // Mesa's form
        {"0(5", "0(5\n"},
        {"ERROR: 0:", "ERROR: 0:\n"},
        {"0:", "0:\n"},
        {"", "\n"},
        {"warning: plain", "warning: plain\n"},
    };
    for (const Row& row : rows) {
        // A heap copy of exactly the line's length, so an over-read shows under ASan.
        size_t len = strlen(row.line);
        char* line = (char*)malloc(len + 1);
        memcpy(line, row.line, len + 1);
        CaptureStdout();
        gl31PrintLogLine(line, "f.fp", 30);
        EXPECT_EQ(GetCapturedStdout(), row.printed) << row.line;
        free(line);
    }
}

TEST(GlslVertexShaderName, RelativeWithoutParentSteps) {
    struct Row {
        const char* name;
        bool allowed;
    } rows[] = {
        {"data/shaders/sprite.vp", true},
        {"sprite..vp", true},
        {"../secret.vp", false},
        {"data/../../x.vp", false},
        {"/etc/x.vp", false},
        {"c:x.vp", false},
        {"data/..", false},
        {"", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(gl31VertexShaderNameAllowed(row.name), row.allowed) << row.name;
}

}  // namespace
