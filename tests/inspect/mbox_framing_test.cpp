#include "inspect/mail/mbox_framing.h"

#include <gtest/gtest.h>

namespace {

struct QuotingCase {
  const char* line;
  const char* unquoted;  // as the mail had it
};

// mboxrd quotes ">*From " with one '>' more; mboxo quotes "From " alone.
// Undoing one '>' reads both.
const QuotingCase kQuotingCases[] = {
    {">From here", "From here"},
    {">>From here", ">From here"},
    {">>>From here", ">>From here"},
    {"> From here", "> From here"},  // a quoted line of a reply, not mbox quoting
    {">Fromage", ">Fromage"},        // no space after From
    {">>", ">>"},                    // '>' alone
    {"", ""},
    {"From here", "From here"},  // a separator is not a quoted line
    {"text >From", "text >From"},
};

TEST(MboxFraming, OneQuoteIsUndone) {
  for (const QuotingCase& test : kQuotingCases) {
    SCOPED_TRACE(test.line);
    EXPECT_EQ(MboxUnquoted(test.line), test.unquoted);
  }
}

TEST(MboxFraming, SeparatorIsAFromLine) {
  EXPECT_TRUE(IsMboxSeparator("From a@example.org Mon May  6 10:00:00 2024"));
  EXPECT_TRUE(IsMboxSeparator("From "));
  EXPECT_FALSE(IsMboxSeparator("From: a@example.org"));
  EXPECT_FALSE(IsMboxSeparator(">From a"));
  EXPECT_FALSE(IsMboxSeparator("from a"));
  EXPECT_FALSE(IsMboxSeparator(" From a"));
}

struct PostmarkCase {
  const char* line;
  bool postmark;
};

// What mbox writers put after "From ", and body lines that only look like it.
const PostmarkCase kPostmarkCases[] = {
    {"From MAILER-DAEMON Mon May  6 10:00:00 2024", true},  // Python's mailbox
    {"From a@example.org Thu Jan 11 09:05:07 2024", true},
    {"From a@example.org Thu Jan 11 09:05 2024", true},           // no seconds
    {"From a@example.org Thu Jan 11 09:05:07 CET 2024", true},    // a zone before the year
    {"From a@example.org Thu Jan 11 09:05:07 2024 +0100", true},  // or after it
    {"From a@example.org  Thu Jan 11 09:05:07 2024", true},       // two blanks
    {"From the desk of Bob", false},
    {"From a@example.org wrote on Thu Jan 11 09:05:07 2024:", false},
    {"From a@example.org Thu, 11 Jan 2024 09:05:07 +0100", false},  // RFC 5322's date
    {"From a@example.org Thu Jan 11 09:05:07", false},              // no year
    {"From a@example.org Thu Jan 11", false},
    {"From Thu Jan 11 09:05:07 2024", false},  // no sender: the weekday is taken for it
    {"From ", false},
    {"From: a@example.org", false},
    {">From a@example.org Thu Jan 11 09:05:07 2024", false},
};

TEST(MboxFraming, PostmarkIsAFromLineWithAnAsctimeDate) {
  for (const PostmarkCase& test : kPostmarkCases) {
    SCOPED_TRACE(test.line);
    EXPECT_EQ(IsMboxPostmark(test.line), test.postmark);
  }
}

}  // namespace
