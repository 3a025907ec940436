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

}  // namespace
