#include "inspect/mail/mbox_framing.h"

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "inspect/mail/mailbox_framing.h"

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

using Step = MailboxFraming::Step;
using Format = MailboxFraming::Format;

// One line of a mailbox, numbered from 1 in its table: what the framing
// makes of it, and the line as the mail had it (null: as it stands).
struct FramedLine {
  const char* line;
  Step step;
  const char* as_mail = nullptr;
  bool held = false;  // the mail's, unless the next line begins a mail with it
};

// mboxo and mboxrd: the first line may be any "From " line; after it, only
// a writer's postmark after an empty line begins a mail.
const FramedLine kMbox[] = {
    {"From bob", Step::kMailStarts},
    {"Subject: x", Step::kMailLine},
    {"", Step::kMailLine},
    {"From the desk of Bob", Step::kMailLine},  // no asctime date
    {"From a@example.org Thu Jan 11 09:05:07 2024", Step::kMailLine, nullptr,
     true},                                  // not after an empty line
    {">From a", Step::kMailLine, "From a"},  // no header field: the line above was the mail's
    {">>From a", Step::kMailLine, ">From a"},
    {"", Step::kMailLine},
    {"From a@example.org Thu Jan 11 09:05:07 2024", Step::kMailStarts},
    {"From: a", Step::kMailLine},
};

// Mails written one after another with no empty line between them: a
// writer's From line followed by a header field begins a mail all the same.
const FramedLine kMboxConcatenated[] = {
    {"From a@example.org Thu Jan 11 09:05:07 2024", Step::kMailStarts},
    {"Subject: x", Step::kMailLine},
    {"", Step::kMailLine},
    {"last line of the body", Step::kMailLine},
    {"From b@example.org Thu Jan 11 09:05:08 2024", Step::kMailLine, nullptr, true},
    {"Return-Path: <b@example.org>", Step::kMailStartedAbove},
    {"From: b@example.org", Step::kMailLine},
    {"From c@example.org Thu Jan 11 09:05:09 2024 wrote:", Step::kMailLine, nullptr, true},
    {"> quoted", Step::kMailLine},  // a quote follows, no field
    {"From the desk of Bob", Step::kMailLine},
    {"Subject: y", Step::kMailLine},  // after no writer's From line
    {"From d@example.org Thu Jan 11 09:05:09 2024", Step::kMailLine, nullptr, true},
    {"From e@example.org Thu Jan 11 09:05:10 2024", Step::kMailLine, nullptr, true},
    {"From: e@example.org", Step::kMailStartedAbove},  // the From line just above
};

// As Python's mailbox.Babyl writes: the options header, each mail after a
// line of ^_ ^L with its labels; the original header fields, then the ones
// shown, then the body. As Emacs writes a mail it has not reformatted: its
// fields after "*** EOOH ***". A line of ^_ ends the last.
const FramedLine kBabyl[] = {
    {"BABYL OPTIONS:", Step::kFraming},
    {"Version: 5", Step::kFraming},
    {"Labels:", Step::kFraming},
    {"\x1f\x0c", Step::kMailStarts},
    {"1,,", Step::kHeadFraming},
    {"From: a", Step::kMailLine},
    {"", Step::kMailLine},
    {"*** EOOH ***", Step::kFraming},
    {"From: a", Step::kFraming},  // shown: the copy is not read twice
    {"", Step::kFraming},
    {"body", Step::kMailLine},
    {">From here", Step::kMailLine},  // Babyl quotes nothing
    {"", Step::kMailLine},
    {"\x1f\x0c", Step::kMailStarts},
    {"0, unseen,,", Step::kHeadFraming},
    {"*** EOOH ***", Step::kHeadFraming},
    {"From: b", Step::kMailLine},
    {"", Step::kMailLine},
    {"*** EOOH ***", Step::kMailLine},  // in a body, a line like any
    {"\x1f", Step::kMailEnds},
    {"after the last mail", Step::kFraming},
};

// As Python's mailbox.MMDF writes: four ^A, its From line, the mail, four
// ^A; what stands between two mails is neither's.
const FramedLine kMmdf[] = {
    {"\x01\x01\x01\x01", Step::kMailStarts},
    {"From MAILER-DAEMON Mon May  6 10:00:00 2024", Step::kHeadFraming},
    {"Subject: x", Step::kMailLine},
    {">From y", Step::kMailLine, "From y"},
    {"\x01\x01\x01\x01", Step::kMailEnds},
    {"between the mails", Step::kFraming},
    {"\x01\x01\x01\x01", Step::kMailStarts},
    {"Subject: y", Step::kMailLine},  // no From line: the mail's first
    {"From z", Step::kMailLine},      // only right after the opening line is it framing
    {"\x01\x01\x01\x01", Step::kMailEnds},
    {"\x01\x01\x01\x01", Step::kMailStarts},
    {"\x01\x01\x01\x01", Step::kMailEnds},  // an empty mail
};

// An .emlx of 12 bytes: its size line, the lines its bytes reach (the last
// one counted even where only part of it is within them), the property list.
const FramedLine kEmlx[] = {
    {"12", Step::kMailStarts},
    {"From: a", Step::kMailLine},  // 8 bytes with its LF
    {"", Step::kMailLine},
    {"b", Step::kMailLine},
    {"c", Step::kMailLine},  // its first byte is the 12th
    {"<?xml version=\"1.0\"?>", Step::kFraming},
    {"", Step::kFraming},
};

// A mail alone: every line is the mail's, quoted or not.
const FramedLine kMailAlone[] = {
    {"From bob", Step::kMailLine},
    {">From a", Step::kMailLine},
    {"\x01\x01\x01\x01", Step::kMailLine},
};

struct FramingCase {
  const char* name;
  MailboxFraming framing;
  std::span<const FramedLine> lines;
};

TEST(MailboxFraming, SaysWhatEachLineIs) {
  const FramingCase cases[] = {
      {"mbox", MailboxFraming(Format::kMbox), kMbox},
      {"mbox concatenated", MailboxFraming(Format::kMbox), kMboxConcatenated},
      {"Babyl", MailboxFraming(Format::kBabyl), kBabyl},
      {"MMDF", MailboxFraming(Format::kMmdf), kMmdf},
      {".emlx", MailboxFraming(Format::kEmlx, 12), kEmlx},
      {"a mail", MailboxFraming(), kMailAlone},
  };
  for (const FramingCase& test : cases) {
    MailboxFraming framing = test.framing;
    std::size_t number = 0;
    for (const FramedLine& line : test.lines) {
      ++number;
      SCOPED_TRACE(std::string(test.name) + ", line " + std::to_string(number));
      std::string_view text = line.line;
      EXPECT_EQ(framing.Line(text, number), line.step);
      EXPECT_EQ(framing.held(), line.held);
      if (line.step == Step::kMailLine) {
        EXPECT_EQ(text, line.as_mail != nullptr ? line.as_mail : line.line);
      }
    }
  }
}

// The line a mail's origin names as its separator: the mbox "From " line or
// MMDF's opening line; an .emlx's size line separates nothing.
TEST(MailboxFraming, SeparatorLineIsTheMailboxs) {
  EXPECT_EQ(MailboxFraming(Format::kMbox).SeparatorLine(7), 7U);
  EXPECT_EQ(MailboxFraming(Format::kMmdf).SeparatorLine(7), 7U);
  EXPECT_EQ(MailboxFraming(Format::kBabyl).SeparatorLine(7), 7U);
  EXPECT_EQ(MailboxFraming(Format::kEmlx, 12).SeparatorLine(1), 0U);
}

}  // namespace
