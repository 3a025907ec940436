/*
 * Checks uudecoding in three steps: single encoded lines, the begin line that names a file, and
 * UuFiles, which picks the encoded files out of a body. UuFiles is given the lines in order and
 * remembers whether a file is open, so the same line "end" is taken in one place and left in
 * another.
 */
#include "inspect/mail/uudecode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct LineCase {
  const char* note;
  // The first character is the byte count plus 32: '#' is 35, so three bytes follow, written as
  // four characters.
  std::string line;
  bool ok;
  std::string decoded;  // when ok
};

// Encoded lines as Python's binascii.b2a_uu writes them.
const LineCase kLineCases[] = {
    {"three bytes", "#0V%T", true, "Cat"},
    {"a line end in the data", ",:&5L;&\\@=V]R;&0*", true, "hello world\n"},
    {"the empty line before end, blank", " ", true, ""},
    {"the empty line before end, backquote", "`", true, ""},
    {"zeros as backquotes", "#````", true, std::string(3, '\0')},
    {"zeros as blanks a mail program cut", "#0P", true, std::string("C\0\0", 3)},
    {"more cut than blanks can be", "#", false, ""},
    {"a CR left at the end", "#0V%T\r", true, "Cat"},
    {"a character outside the alphabet", "#0v%T", false, ""},
    {"shorter than its count", "M0V%T", false, ""},
    {"empty", "", false, ""},
};

TEST(Uudecode, DecodesLinesAndRejectsOthers) {
  for (const LineCase& test : kLineCases) {
    SCOPED_TRACE(test.note);
    std::string out = ">";
    EXPECT_EQ(AppendUudecodedLine(test.line, out), test.ok);
    if (test.ok) {
      EXPECT_EQ(out, ">" + test.decoded);
    }
  }
}

TEST(Uudecode, BeginLineNamesTheFile) {
  EXPECT_EQ(UuBeginName("begin 644 report.txt"), "report.txt");
  EXPECT_EQ(UuBeginName("begin 0644 my report.txt  "), "my report.txt");
  EXPECT_EQ(UuBeginName("begin 644 "), "");
  EXPECT_EQ(UuBeginName("begin 648 report.txt"), "");  // not octal
  EXPECT_EQ(UuBeginName("begin the report"), "");
  EXPECT_EQ(UuBeginName("Begin 644 report.txt"), "");
}

// The lines of a body: which belong to a file, and what the files hold.
TEST(Uudecode, FilesInABodyAsItsLinesCome) {
  const std::vector<std::pair<std::string, bool>> lines = {
      {"Hello,", false},
      {"begin the report below", false},
      {"begin 644 one.txt", true},
      {"#0V%T", true},
      {" ", true},
      {"end", true},
      {"between", false},
      {"begin 600 two.txt", true},
      {",:&5L;&\\@=V]R;&0*", true},
      {"no longer encoded: the file was cut", false},
      {"end", false},
  };
  UuFiles files;
  std::size_t file_line = 0;
  for (const auto& [line, taken] : lines) {
    SCOPED_TRACE(line);
    EXPECT_EQ(files.Line(line, ++file_line, 1000), taken);
  }
  // "Cat" has no line end of its own; one is put between the two files.
  EXPECT_EQ(files.decoded(), "Cat\nhello world\n");
  EXPECT_EQ(files.first_name(), "one.txt");
  EXPECT_EQ(files.first_line(), 3u);
  EXPECT_FALSE(files.too_large());

  UuFiles large;
  large.Line("begin 644 big.txt", 1, 5);
  // The ',' (44) announces 12 bytes, more than the 5 allowed.
  large.Line(",:&5L;&\\@=V]R;&0*", 2, 5);
  EXPECT_TRUE(large.too_large());
  EXPECT_TRUE(large.decoded().empty());
}

}  // namespace
