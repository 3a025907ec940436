/*
 * Checks how FileKindSniffer tells a mail, a mailbox and a plain text apart by a file's first
 * lines. Look is given the whole start read so far, not just the new bytes, with a flag for the
 * end of the file and the largest size a part may have, and answers kUndecided while more lines
 * could still change the result. The table is run through Sniff, which feeds one sniffer in
 * growing steps; the tests after it check single answers with the end not yet come.
 */
#include "inspect/mail/file_kind.h"

#include <gtest/gtest.h>

#include <string>

#include "mail_reader_record.h"

namespace {

struct KindCase {
  const char* note;
  std::string start;  // the file's first bytes, all of it
  FileKind kind;
};

// A mail needs header lines that are all fields and at least one field that mails have, so "Bob:
// hello" is not enough. "From " at the start is also ordinary prose, so it needs a header field
// after it, as in "From x\nDate: today", or the sender and date that an mbox writer puts on the
// line.
const KindCase kKindCases[] = {
    {"a mail", "From: a@example.org\nSubject: hi\n\nbody\n", FileKind::kMail},
    {"a mail with CR LF", "Date: Mon, 6 May 2024\r\nX-Other: 1\r\n\r\nbody", FileKind::kMail},
    {"a mail with lone CRs", "Date: Mon, 6 May 2024\rX-Other: 1\r\rbody\nmore", FileKind::kMail},
    {"an mbox with lone CRs", "From x Mon May  6 10:00:00 2024\rFrom: a\r\r", FileKind::kMbox},
    {"a field, then prose, lone CRs", "Subject: hi\rand then prose\r", FileKind::kPlainText},
    {"a mail field after others", "X-One: 1\nX-Two: 2\nReceived: by x\n\n", FileKind::kMail},
    {"a folded field", "Subject: a\n  b\nFrom: x\n\n", FileKind::kMail},
    {"names in any case, blank before the colon", "MESSAGE-ID : <a@b>\n\n", FileKind::kMail},
    {"a mail that ends in its header", "From: a@example.org\nTo: b@example.org", FileKind::kMail},
    {"an mbox", "From a@example.org Mon May  6 10:00:00 2024\nFrom: a\n\nbody\n", FileKind::kMbox},
    {"an mbox of one line of header", "From x\nDate: today", FileKind::kMbox},
    {"an mbox whose first mail is empty",
     "From a@example.org Mon May  6 10:00:00 2024\n\nFrom b@example.org Mon May  6 10:00:01 "
     "2024\nFrom: b\n\nbody\n",
     FileKind::kMbox},
    {"an mbox whose first mail has a line without a colon",
     "From a@example.org Mon May  6 10:00:00 2024\nnot a field\nFrom: a\n\n", FileKind::kMbox},
    {"an mbox writer's From line alone", "From a@example.org Mon May  6 10:00:00 2024",
     FileKind::kMbox},
    {"an MMDF mailbox", "\x01\x01\x01\x01\nFrom x Mon May  6 10:00:00 2024\nFrom: a\n",
     FileKind::kMbox},
    {"an .emlx", "561       \nFrom: a\nSubject: b\n\nbody\n", FileKind::kMail},
    {"a Babyl mailbox, as Python writes it", "BABYL OPTIONS:\nVersion: 5\nLabels:\n\x1f\x0c\n",
     FileKind::kMbox},
    {"a Babyl mailbox, as Emacs writes it", "BABYL OPTIONS: -*- rmail -*-\r\nVersion: 5\r\n",
     FileKind::kMbox},
    {"a mail after a byte-order mark",
     "\xEF\xBB\xBF"
     "From: a@example.org\n\nbody\n",
     FileKind::kMail},
    {"an mbox after a byte-order mark",
     "\xEF\xBB\xBF"
     "From a@example.org Mon May  6 10:00:00 2024\nFrom: a\n\n",
     FileKind::kMbox},
    {"a report after a byte-order mark",
     "\xEF\xBB\xBF"
     "The current host fingerprint\n",
     FileKind::kPlainText},
    {"a byte-order mark alone", "\xEF\xBB\xBF", FileKind::kPlainText},
    {"a byte-order mark cut short", "\xEF\xBB", FileKind::kPlainText},
    {"a number, then prose", "42\nis the answer\n", FileKind::kPlainText},
    {"fields, none a mail's", "Bob: hello\nAlice: hi\n\nmore\n", FileKind::kPlainText},
    {"a field, then prose", "Subject: hi\nand then prose\n", FileKind::kPlainText},
    {"a blank first line", "  From: a\n\n", FileKind::kPlainText},
    {"an empty first line", "\nFrom: a\n\n", FileKind::kPlainText},
    {"\"From \" then prose", "From someone who writes\nprose\n", FileKind::kPlainText},
    {"\"From \" alone", "From x", FileKind::kPlainText},
    {"a report", "The current host fingerprint is as follows:\n", FileKind::kPlainText},
    {"an empty file", "", FileKind::kPlainText},
    // Saved as Notepad's "Unicode": looked at in the UTF-8 it stands for.
    {"a mail in UTF-16, little-endian", Utf16(u"From:", false), FileKind::kMail},
    {"an mbox in UTF-16, big-endian, a character beyond 16 bits in it",
     Utf16(u"From a@example.org Mon May  6 10:00:00 2024\r\nSubject: \U0001F600\r\n\r\n", true),
     FileKind::kMbox},
    {"a text in UTF-16", Utf16(u"Note: x\n\nThe current host fingerprint", false),
     FileKind::kPlainText},
    {"a mark's first byte alone", "\xFF", FileKind::kPlainText},
};

// The kind the sniffer gives `start` fed `chunk` bytes at a time, the end
// told with the last.
FileKind Sniff(std::string_view start, std::size_t chunk, std::size_t largest = 1 << 20) {
  FileKindSniffer sniffer;
  // Steps through growing prefixes: 12 bytes in chunks of 5 are looked at as 5, 10 and 12. The
  // loop has no condition of its own, since the return below is certain once fed reaches the size;
  // this needs a chunk of at least 1 unless start is empty. An empty start gets one look, with the
  // end told.
  for (std::size_t fed = std::min(chunk, start.size());;
       fed = std::min(fed + chunk, start.size())) {
    const FileKind kind = sniffer.Look(start.substr(0, fed), fed == start.size(), largest);
    // The first decided answer counts, so a sniffer that decides too early on a short prefix fails
    // its case. At the end the answer is returned whatever it is, and a kUndecided there fails the
    // comparison.
    if (kind != FileKind::kUndecided || fed == start.size()) {
      return kind;
    }
  }
}

TEST(FileKindSniffer, KnowsAFileByItsFirstLines) {
  for (const KindCase& test : kKindCases) {
    SCOPED_TRACE(test.note);
    EXPECT_EQ(Sniff(test.start, test.start.size() + 1), test.kind);
    // One byte at a time puts a cut at every place, also inside a CR LF, a byte-order mark and a
    // UTF-16 unit. The kind must not depend on where the reads happen to end.
    EXPECT_EQ(Sniff(test.start, 1), test.kind);
    EXPECT_EQ(Sniff(test.start, 5), test.kind);
  }
}

// What stands before the first line, which the reader of the lines skips.
TEST(FileKindSniffer, ByteOrderMarkIsNoLines) {
  FileKindSniffer sniffer;
  // Two of the mark's three bytes leave the answer open, as the third may still come. The table
  // has the same two bytes with the end told, and there they are plain text.
  EXPECT_EQ(sniffer.Look("\xEF\xBB", false, 100), FileKind::kUndecided);
  EXPECT_EQ(sniffer.Look("\xEF\xBB\xBF"
                         "Date: x\n\n",
                         false, 100),
            FileKind::kMail);
  // The count is in bytes of the file: three for the UTF-8 mark.
  EXPECT_EQ(sniffer.before_lines(), 3U);
  FileKindSniffer without;
  EXPECT_EQ(without.Look("Date: x\n\n", false, 100), FileKind::kMail);
  EXPECT_EQ(without.before_lines(), 0U);
}

TEST(FileKindSniffer, UndecidedUntilTheLinesSay) {
  FileKindSniffer sniffer;
  // The line has no end yet, and even with whole fields the next line could be prose, which would
  // make it a plain text. Only the empty line that closes the header settles it.
  EXPECT_EQ(sniffer.Look("From: a", false, 100), FileKind::kUndecided);
  EXPECT_EQ(sniffer.Look("From: a\nX-B: 1\n", false, 100), FileKind::kUndecided);
  EXPECT_EQ(sniffer.Look("From: a\nX-B: 1\n\n", false, 100), FileKind::kMail);
  // The first line that is no field decides at once, the end not come.
  EXPECT_EQ(FileKindSniffer().Look("hello there\n", false, 100), FileKind::kPlainText);
}

// A mail or a mailbox is never a plain file over the limit: first lines
// longer than a part may be are a mail's when they are its header fields so
// far.
TEST(FileKindSniffer, HeaderLongerThanAPartIsAMailsOnlyWithAMailField) {
  // A first line longer than a part may be, its end not come yet.
  EXPECT_EQ(FileKindSniffer().Look(std::string(101, 'x'), false, 100), FileKind::kPlainText);
  // The name before the colon is enough here, though the line's end is still missing. X-Field in
  // the next check is a field too, but not one that marks a mail.
  EXPECT_EQ(FileKindSniffer().Look("Received: " + std::string(101, 'x'), false, 100),
            FileKind::kMail);
  EXPECT_EQ(FileKindSniffer().Look("X-Field: " + std::string(101, 'x'), false, 100),
            FileKind::kPlainText);
  // Header fields longer than a part may be.
  for (const bool mbox : {false, true}) {
    std::string fields = mbox ? "From x\nFrom: a\n" : "From: a\n";
    std::string others = "X-Other: 1\n";
    // Both strings pass 100 bytes together. Without mbox, fields grows by 15 bytes from 8 to 113
    // and others from 11 to 116; with mbox, they reach 105 and 101.
    while (fields.size() <= 100) {
      fields += "X-Field: value\n";
      others += "X-Field: value\n";
    }
    EXPECT_EQ(FileKindSniffer().Look(fields, false, 100), mbox ? FileKind::kMbox : FileKind::kMail);
    // The same bytes under a larger limit stay undecided, so it was the limit, not the fields,
    // that forced the answer above.
    EXPECT_EQ(FileKindSniffer().Look(fields, false, 1000), FileKind::kUndecided);
    EXPECT_EQ(FileKindSniffer().Look(others, false, 100), FileKind::kPlainText);
  }
}

}  // namespace
