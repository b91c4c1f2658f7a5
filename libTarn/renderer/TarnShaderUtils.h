// Shader text utilities: cutting one back end's segment out of a shader file
// that holds code for both back ends, reading the parameter pragmas of GLSL
// fragment segments, and reporting shader errors. Main thread only.
#pragma once

struct ParseInfo;

// A new heap string holding the segment that starts at the first start_tag in
// text and ends at the next "END" after it (wherever those letters stand). With
// keep_end the "END" is kept; the string always ends with a line break. Sets
// *line_out to the number of line breaks before the tag (0 when not found).
// Null, after a report through tarnShaderUtilErrorf, when the tag or the "END"
// is missing or text is null. The caller frees the result.
char* tarnShaderUtilExtractRendererSegment(const char* text, const char* start_tag, bool keep_end,
                                           const char* file_name, int* line_out);
// Reads every "#pragma tarn_param(field value)" of text into out (fields is
// out's table) and turns each into a line comment by overwriting its first two
// characters with "//". Unknown fields, contents without a blank and contents
// of 1,023 characters or more are warned about and skipped; an unclosed pragma
// is warned about and ends the reading. Null text does nothing.
void tarnShaderUtilExtractPragmas(char* text, void* out, ParseInfo* fields);
// Prints the formatted message and a line break; under a debugger, and while
// no mass reload runs, also shows it to the user. Any length.
void tarnShaderUtilErrorf(const char* format, ...) __attribute__((format(printf, 1, 2)));
