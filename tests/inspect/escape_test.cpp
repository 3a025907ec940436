// Names written for a terminal: whatever bytes a name holds, its line stays
// one line, reads in its own order and cannot be mistaken for another name's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inspect/text/escape.h"

namespace {

// One name with its expected form in both backslash modes. The two forms differ only where the
// name itself holds a backslash; other bytes that must not reach the terminal are escaped alike in
// both.
struct EscapeCase {
  const char* note;
  std::string name;
  std::string escaped;  // backslash escaped, as on Linux
  std::string kept;     // backslash kept, as on Windows
};

// Escaped bytes come out as three octal digits, or as a short form such as \n or \a. The fixed
// width keeps a digit that follows apart: the bytes C2 9B and then "2J" become \302\2332J. Some
// literals here are cut in two because a C++ hex escape takes in every hex digit after it.
std::vector<EscapeCase> EscapeCases() {
  // U+2029, U+2065 and U+206A stand just outside the two ranges of bidirectional controls and must
  // pass unchanged, which pins the ends of the ranges. A sequence cut short is escaped byte by
  // byte, and the letter before it stays.
  return {
      {"printable ASCII and UTF-8 stay", "caf\xC3\xA9 r\xC3\xA9sum\xC3\xA9.txt",
       "caf\xC3\xA9 r\xC3\xA9sum\xC3\xA9.txt", "caf\xC3\xA9 r\xC3\xA9sum\xC3\xA9.txt"},
      {"German, Japanese and an emoji stay letters",
       "Lizenzanfrage M\xC3\xBCller \xE5\xA0\xB1\xE5\x91\x8A \xF0\x9F\x93\xA7.msg",
       "Lizenzanfrage M\xC3\xBCller \xE5\xA0\xB1\xE5\x91\x8A \xF0\x9F\x93\xA7.msg",
       "Lizenzanfrage M\xC3\xBCller \xE5\xA0\xB1\xE5\x91\x8A \xF0\x9F\x93\xA7.msg"},
      {"a Windows name's lone surrogate, kept as its three bytes", "a\xED\xA0\xBD.txt",
       "a\\355\\240\\275.txt", "a\\355\\240\\275.txt"},
      {"a line feed", "a\nb", "a\\nb", "a\\nb"},
      {"a backslash and n", "a\\nb", "a\\\\nb", "a\\nb"},
      {"a Windows path", "C:\\Mail\\r.txt", "C:\\\\Mail\\\\r.txt", "C:\\Mail\\r.txt"},
      {"escape, bell, DEL", "\x1B]0;x\x07\x7F", "\\033]0;x\\a\\177", "\\033]0;x\\a\\177"},
      {"a C1 control (CSI)",
       "a\xC2\x9B"
       "2J",
       "a\\302\\2332J", "a\\302\\2332J"},
      {"U+00A0 is not a control",
       "a\xC2\xA0"
       "b",
       "a\xC2\xA0"
       "b",
       "a\xC2\xA0"
       "b"},
      {"right-to-left override U+202E", "x\xE2\x80\xAEtxt.exe", "x\\342\\200\\256txt.exe",
       "x\\342\\200\\256txt.exe"},
      {"left-to-right embedding U+202A", "\xE2\x80\xAA", "\\342\\200\\252", "\\342\\200\\252"},
      {"first strong isolate U+2068, pop U+2069",
       "\xE2\x81\xA8"
       "a\xE2\x81\xA9",
       "\\342\\201\\250a\\342\\201\\251", "\\342\\201\\250a\\342\\201\\251"},
      {"left-to-right isolate U+2066", "\xE2\x81\xA6", "\\342\\201\\246", "\\342\\201\\246"},
      {"U+2029 and U+2065, U+206A are left", "\xE2\x80\xA9\xE2\x81\xA5\xE2\x81\xAA",
       "\xE2\x80\xA9\xE2\x81\xA5\xE2\x81\xAA", "\xE2\x80\xA9\xE2\x81\xA5\xE2\x81\xAA"},
      {"a byte that is not UTF-8", "latin-\xE9", "latin-\\351", "latin-\\351"},
      {"a bidirectional control cut short", "a\xE2\x80", "a\\342\\200", "a\\342\\200"},
  };
}

TEST(EscapeForTerminal, WritesEveryNameSoItReadsAsItself) {
  for (const EscapeCase& c : EscapeCases()) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(EscapeForTerminal(c.name, Backslash::kEscaped), c.escaped);
    EXPECT_EQ(EscapeForTerminal(c.name, Backslash::kKept), c.kept);
  }
}

}  // namespace
