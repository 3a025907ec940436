/*
 * Runs a table of byte strings through ContentText::Make and checks its two results side by side:
 * the converted text and, for each line of that text, the file line it came from. Where the lines
 * of the bytes and of the text can still be matched, the numbers come from line_files; where they
 * cannot, each line gets the fallback passed to Make.
 */
#include "inspect/mail/content.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::size_t>;

struct ContentCase {
  const char* note;
  std::string bytes;
  Charset charset;
  bool html;
  Lines line_files;  // of the bytes' lines
  std::string text;
  // Counts the piece after a final LF too, even when it is empty: "a\n" has two entries and the
  // empty text has one.
  Lines file_lines;  // of the text's lines
};

const ContentCase kContentCases[] = {
    {"LF kept", "a\nb", Charset::kAscii, false, {4, 5}, "a\nb", {4, 5}},
    {"CR LF becomes LF", "a\r\nb\r\n", Charset::kAscii, false, {4, 5, 6}, "a\nb\n", {4, 5, 6}},
    {"a lone CR ends a line on the file line of the line it ends",
     "a\rb\nc",
     Charset::kAscii,
     false,
     {4, 5},
     "a\nb\nc",
     {4, 4, 5}},
    {"a CR at the very end", "a\r", Charset::kAscii, false, {4}, "a\n", {4, 4}},
    {"windows-1252 to UTF-8", "\x80 5", Charset::kWindows1252, false, {7}, "\xE2\x82\xAC 5", {7}},
    {"UTF-16 changes the line ends: every line on the fallback",
     std::string("\xFF\xFE"
                 "a\0\n\0b\0",
                 8),
     Charset::kUtf16,
     false,
     {4},
     "a\nb",
     {9, 9}},
    {"no exact map: the fallback", "a\nb", Charset::kAscii, false, {}, "a\nb", {9, 9}},
    {"HTML as it is shown, each line from its source line",
     "<p>one</p>\n<p>two<br>three</p>",
     Charset::kUtf8,
     true,
     {4, 5},
     "one\ntwo\nthree\n",
     {4, 5, 5, 5}},
    {"empty", "", Charset::kAscii, false, {4}, "", {4}},
};

TEST(ContentText, CharsetLineEndsAndHtmlInOnePlace) {
  ContentText content;  // one value for all the cases: Make forgets the last
  for (const ContentCase& test : kContentCases) {
    SCOPED_TRACE(test.note);
    // The fallback 9 is in no case's line_files, so a 9 among the results can only come from the
    // fallback.
    content.Make(test.bytes, test.charset, test.html, test.line_files, 9);
    EXPECT_EQ(content.text(), test.text);
    EXPECT_EQ(Lines(content.file_lines().begin(), content.file_lines().end()), test.file_lines);
  }
}

}  // namespace
