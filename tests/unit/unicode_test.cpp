// Windows' names and text in UTF-8 and back, and the UTF-8 a console is given
// whole: base/unicode.h and base/console_stream.h.
#include "base/unicode.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "base/console_stream.h"

namespace {

struct NameCase {
  const char* what;
  std::u16string wide;
  std::string utf8;
  bool well_formed;  // whether the UTF-8 is well-formed (only names with a lone surrogate are not)
};

const NameCase kNames[] = {
    {"ASCII", u"report.txt", "report.txt", true},
    {"German", u"Lizenzanfrage M\u00FCller.msg", "Lizenzanfrage M\xC3\xBCller.msg", true},
    {"Japanese", u"\u5831\u544A.eml", "\xE5\xA0\xB1\xE5\x91\x8A.eml", true},
    {"an emoji, a surrogate pair", u"\U0001F4E7 mail.txt", "\xF0\x9F\x93\xA7 mail.txt", true},
    {"the last character of Unicode", u"\U0010FFFF", "\xF4\x8F\xBF\xBF", true},
    {"a lone high surrogate at the end", u"a\xD83D", "a\xED\xA0\xBD", false},
    {"a lone low surrogate first", u"\xDCA7.txt", "\xED\xB2\xA7.txt", false},
    {"a high surrogate before a letter, not a low one", u"\xD83Dx", "\xED\xA0\xBDx", false},
    {"two high surrogates, then a pair", u"\xD800\xD83D\xDCE7", "\xED\xA0\x80\xF0\x9F\x93\xA7",
     false},
};

bool WellFormed(const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = Utf8SequenceLength(text, at);
    if (length == 0) {
      return false;
    }
    at += length;
  }
  return true;
}

// Every name Windows can give comes back unchanged, so the file it names can
// be opened; only one with a lone surrogate is not well-formed UTF-8, which
// is how it is shown as such.
TEST(Unicode, WindowsNamesRoundTripThroughUtf8) {
  for (const NameCase& name : kNames) {
    SCOPED_TRACE(name.what);
    EXPECT_EQ(Utf8FromWide(name.wide), name.utf8);
    EXPECT_EQ(WideFromUtf8(name.utf8), name.wide);
    EXPECT_EQ(WellFormed(name.utf8), name.well_formed);
  }
}

// Bytes that are not UTF-8 (a Linux name, a text cut short) name no file
// that exists: each becomes U+FFFD rather than another character.
TEST(Unicode, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  EXPECT_EQ(WideFromUtf8("M\xFCller"), u"M\uFFFDller");                      // Latin-1
  EXPECT_EQ(WideFromUtf8("\xE5\xA0"), u"\uFFFD\uFFFD");                      // cut short
  EXPECT_EQ(WideFromUtf8("\xC0\xAF"), u"\uFFFD\uFFFD");                      // overlong "/"
  EXPECT_EQ(WideFromUtf8("\xF4\x90\x80\x80"), u"\uFFFD\uFFFD\uFFFD\uFFFD");  // beyond U+10FFFF
}

TEST(Unicode, WholeUtf8PrefixHoldsBackOnlyASequenceCutShort) {
  const struct {
    std::string text;
    std::size_t whole;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"M\xC3\xBC", 3},
      {"M\xC3", 1},
      {"\xE5\xA0\xB1\xE5\xA0", 3},
      {"\xE5\xA0\xB1\xE5", 3},
      {"x\xF0\x9F\x93", 1},
      {"x\xF0\x9F\x93\xA7", 5},
      {"\x80\x80\x80\x80\x80", 5},  // no lead byte: nothing to wait for
      {"ab\xFF", 3},                // no UTF-8 at all: not held back
  };
  for (const auto& test : cases) {
    EXPECT_EQ(WholeUtf8Prefix(test.text), test.whole) << testing::PrintToString(test.text);
  }
}

// What the stream buffer wrote, call by call: a write function cannot hold
// state of its own.
std::vector<std::string> written;
bool failing = false;

bool Record(std::string_view text) {
  if (failing) {
    return false;
  }
  written.emplace_back(text);
  return true;
}

TEST(ConsoleStreamBuffer, WritesWholeLettersWhenFlushedOrFull) {
  written.clear();
  failing = false;
  {
    ConsoleStreamBuffer buffer(Record);
    std::ostream stream(&buffer);
    stream << "Report  "
           << "\xE5\xA0\xB1\xE5\x91\x8A.txt\n";
    EXPECT_TRUE(written.empty()) << "held until flushed";
    stream.flush();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], "Report  \xE5\xA0\xB1\xE5\x91\x8A.txt\n");

    // Past what is held at most, it is written up to the last whole letter,
    // and the rest follows.
    written.clear();
    std::string letters;
    while (letters.size() < (64u << 10) + 1) {
      letters += "\xE5\xA0\xB1";
    }
    letters.pop_back();  // the last letter cut short
    stream << letters;
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].size() % 3, 0u);
    stream << "\xB1" << std::flush;
    std::string all;
    for (const std::string& each : written) {
      all += each;
    }
    EXPECT_EQ(all, letters + "\xB1");
    written.clear();
    stream << "held, written when the buffer goes";
  }
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0], "held, written when the buffer goes");
}

// A stream whose writes fail goes bad and stays so, so the program sees it.
TEST(ConsoleStreamBuffer, AFailedWriteMakesTheStreamBad) {
  written.clear();
  failing = true;
  ConsoleStreamBuffer buffer(Record);
  std::ostream stream(&buffer);
  stream << "lost" << std::flush;
  EXPECT_FALSE(stream);
  failing = false;
  stream.clear();
  stream << "after" << std::flush;
  EXPECT_FALSE(stream);
  EXPECT_TRUE(written.empty());
}

}  // namespace
