// The reader on files that are not mails, and the edges of its contract.
// Mails themselves come from Python's email package: mail_fixtures_test.cpp.
#include "inspect/mail/mail_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "inspect/mail/line_splitter.h"
#include "mail_reader_record.h"

namespace {

TEST(FileTextReader, PlainTextIsPassedOnAsItIs) {
  const std::string texts[] = {
      "The current host fingerprint is as follows:\r\n\r\n    AbCd\r\n",
      std::string("\xFF\xFE"
                  "T\0h\0e\0",
                  8),  // UTF-16 with its mark: for the report parser
      "no line end at all",
      "Bob: a line that looks like a header field\nand one that does not\n",
      "Note: a header field alone, but no mail's\n\nbody\n",
      "From someone who writes prose\nand no header fields\n",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const Recording read = ReadFile(text);
    EXPECT_EQ(read.kind, FileKind::kPlainText);
    ASSERT_EQ(read.texts.size(), 1u);
    EXPECT_EQ(read.texts[0].text, text);
    EXPECT_FALSE(read.texts[0].in_mail);
    EXPECT_TRUE(read.texts[0].file_lines.empty());
    EXPECT_TRUE(read.unread.empty());
    EXPECT_EQ(ReadFile(text, 1), read);
  }
}

// A page a mail program saved as HTML (Outlook's "Save as HTML", here in
// windows-1252 with CR LF) is read as the text a browser shows, whatever its
// name: read with its tags, the report in it would look malformed.
TEST(FileTextReader, HtmlPageIsReadAsItsText) {
  const std::string page =
      "\xEF\xBB\xBF<html xmlns:v=\"urn:schemas-microsoft-com:vml\">\r\n"
      "<head><meta http-equiv=Content-Type content=\"text/html; charset=windows-1252\">\r\n"
      "<style>p.MsoNormal {margin:0cm}</style></head>\r\n"
      "<body lang=DE><div class=WordSection1>\r\n"
      "<p class=MsoNormal>Gr\xFC\xDF<o:p></o:p></p>\r\n"
      "<p class=MsoNormal>MD5Check:&nbsp;0123<o:p></o:p></p>\r\n"
      "</div></body></html>\r\n";
  const Recording read = ReadFile(page);
  EXPECT_EQ(read.kind, FileKind::kPlainText);
  ASSERT_EQ(read.texts.size(), 1u);
  EXPECT_EQ(read.texts[0].text,
            "Gr\xC3\xBC\xC3\x9F\nMD5Check:\xC2\xA0"
            "0123\n");
  EXPECT_EQ(read.texts[0].file_lines, (std::vector<std::size_t>{5, 6, 6}));
  EXPECT_FALSE(read.texts[0].in_mail);
  EXPECT_EQ(ReadFile(page, 1), read);
}

// A mail whose first lines mention a PDF's header is a mail, read whole or
// in chunks alike: only a file that starts as a PDF is one.
TEST(FileTextReader, AMailThatMentionsAPdfHeaderIsAMail) {
  const std::string mail =
      "From: a@example.org\r\nSubject: the form\r\n\r\nIt starts %PDF-1.4, as PDFs do.\r\n";
  EXPECT_EQ(ReadFile(mail).kind, FileKind::kMail);
  EXPECT_EQ(ReadFile(mail, 15).kind, FileKind::kMail);
  EXPECT_EQ(ReadFile("  %PDF-1.4\n").kind, FileKind::kDocument);
  EXPECT_EQ(ReadFile("\n%PDF-1.4\n", 1).kind, ReadFile("\n%PDF-1.4\n").kind);
}

TEST(FileTextReader, EmptyFileIsAnEmptyPlainText) {
  const Recording read = ReadFile("");
  EXPECT_EQ(read.kind, FileKind::kPlainText);
  ASSERT_EQ(read.texts.size(), 1u);
  EXPECT_EQ(read.texts[0].text, "");
}

TEST(FileTextReader, PlainTextOverTheLimitIsNamedNotHeld) {
  const std::string text(5000, 'x');
  for (const std::size_t chunk : {0, 1, 999}) {
    const Recording read = ReadFile(text, chunk, 4096);
    EXPECT_EQ(read.kind, FileKind::kPlainText);
    EXPECT_TRUE(read.texts.empty());
    ASSERT_EQ(read.unread.size(), 1u);
    EXPECT_EQ(read.unread[0].why, UnreadReason::kPartTooLarge);
    EXPECT_EQ(read.unread[0].line, 1u);
  }
  // At the limit it is still read.
  EXPECT_EQ(ReadFile(std::string(4096, 'x'), 0, 4096).texts.size(), 1u);
}

// A mail is never a plain file over the limit: one whose header fields run
// past what a part may be is read as a mail, its text found.
TEST(FileTextReader, MailWithAHeaderOverTheLimitIsReadAsAMail) {
  std::string mail = "Received: by relay\n";
  while (mail.size() <= 5000) {
    mail += "X-Spam-Report: one more line of a header field a filter wrote long\n";
  }
  mail += "Subject: the report\n\nbody\n";
  for (const std::size_t chunk : {0, 1, 999}) {
    SCOPED_TRACE(chunk);
    const Recording read = ReadFile(mail, chunk, 4096);
    EXPECT_EQ(read.kind, FileKind::kMail);
    ASSERT_EQ(read.texts.size(), 1u);
    EXPECT_EQ(read.texts[0].text, "body");
    EXPECT_TRUE(read.unread.empty());
  }
}

// A forwarded mail sent in base64 is read as a mail once decoded: its own
// multiparts end with it, and a line in it that looks like a boundary of the
// mail around it ends nothing outside.
TEST(FileTextReader, ForwardedMailSentInBase64IsReadAsAMail) {
  const std::string mail =
      "From: a\nContent-Type: multipart/mixed; boundary=b\n\n--b\n"
      "Content-Type: message/rfc822\nContent-Transfer-Encoding: base64\n\n"
      "U3ViamVjdDogaW5uZXIKQ29udGVudC1UeXBlOiBtdWx0aXBhcnQvbWl4ZWQ7IGJvdW5kYXJ5PWMKCi0tYwoK\n"
      "Zmlyc3QKLS1iCnN0aWxsIGlubmVyCi0tYy0tCg==\n"
      "--b\nContent-Type: text/plain\n\nafter\n--b--\n";
  for (const std::size_t chunk : {0, 1, 7}) {
    SCOPED_TRACE(chunk);
    const Recording read = ReadFile(mail, chunk);
    ASSERT_EQ(read.texts.size(), 2u);
    EXPECT_EQ(read.texts[0].text, "first\n--b\nstill inner");
    EXPECT_EQ(read.texts[0].depth, 1u);
    EXPECT_EQ(read.texts[0].inner_subject, "inner");
    EXPECT_EQ(read.texts[1].text, "after");
    EXPECT_EQ(read.texts[1].depth, 0u);
    EXPECT_TRUE(read.unread.empty());
  }
}

// The kind is known once the first lines are, and enough bytes for every
// magic number: a PNG's holds a line end.
TEST(FileTextReader, KindIsKnownOnceTheFirstLinesAre) {
  Recording recording;
  RecordingSink sink(recording);
  FileTextReader reader(sink);
  reader.Feed("just text");
  EXPECT_EQ(reader.kind(), FileKind::kUndecided);
  reader.Feed(", and more\n");
  EXPECT_EQ(reader.kind(), FileKind::kUndecided);
  reader.Feed(std::string(300, 'x') + "\n");
  EXPECT_EQ(reader.kind(), FileKind::kPlainText);
  reader.End();
  const std::string png = "\x89PNG\r\n\x1A\nuuuuuu\xF5\t";
  EXPECT_EQ(ReadFile(png, 1).kind, ReadFile(png).kind);
}

TEST(FileTextReader, FileLineOf) {
  TextPart plain;
  EXPECT_EQ(FileLineOf(plain, 7), 7u);  // a plain text: its own lines
  const std::size_t lines[] = {10, 12, 12};
  TextPart part;
  part.file_lines = lines;
  EXPECT_EQ(FileLineOf(part, 1), 10u);
  EXPECT_EQ(FileLineOf(part, 3), 12u);
  EXPECT_EQ(FileLineOf(part, 9), 12u);  // beyond the text: its last line
  EXPECT_EQ(FileLineOf(part, 0), 0u);
}

struct LeftState {
  const char* note;
  std::string bytes;  // a file's start, left unfinished
};

// Files left in the middle of something a reader holds.
const std::vector<LeftState>& LeftStates() {
  static const std::vector<LeftState> states = {
      {"inside a multipart, inside a text part",
       "From: a\nContent-Type: multipart/mixed; boundary=b\n\n--b\n\nhalf a part\n"},
      {"in the middle of a base64 group",
       "From: a\nContent-Type: text/plain\nContent-Transfer-Encoding: base64\n\nVGhlIGN1c"},
      {"in a part of an unknown charset",
       "From: a\nContent-Type: text/plain; charset=x-unknown\n\nsome \xE9 text\n"},
      {"in a charset that cannot be read",
       "From: a\nContent-Type: text/plain; charset=utf-32\n\nx\n"},
      {"in a quoted-printable line",
       "From: a\nContent-Transfer-Encoding: quoted-printable\n\nsoft=\nhalf=C"},
      {"in a folded header field", "From: a\nSubject: a long\n  folded"},
      {"in a forwarded mail",
       "From: a\nContent-Type: message/rfc822\n\nSubject: inner\n\ninner text\n"},
      {"in an mbox's second mail",
       "From x\nFrom: a\n\none\nFrom y\nFrom: b\nSubject: second\n\n>From two\n"},
      {"in a line longer than a piece",
       "From: a\n\n" + std::string(LineSplitter::kLinePiece + 10, 'x')},
      {"in HTML", "From: a\nContent-Type: text/html\n\n<p>one<br"},
      {"a plain text over the limit", std::string(FileTextReader::kLargestPart + 1, 'p')},
      {"before its kind is known", "From: a\nX-Other"},
      {"in a forwarded mail sent in base64",
       "From: a\nContent-Type: multipart/mixed; boundary=b\n\n--b\n"
       "Content-Type: message/rfc822\nContent-Transfer-Encoding: base64\n\n"
       "U3ViamVjdDogaW5uZXIKCmlubmVyIHRleHQK\n"},
      {"inside a uuencoded file", "From: a\n\nbegin 644 r.txt\n#0V%T\n"},
      {"in an MMDF mail", "\x01\x01\x01\x01\nFrom x Mon May  6 10:00:00 2024\nFrom: a\n\nhalf"},
      {"between MMDF mails", "\x01\x01\x01\x01\nFrom: a\n\none\n\x01\x01\x01\x01\n"},
      {"in an .emlx's mail", "100\nFrom: a\n\nhalf of it"},
      {"in an .emlx's property list", "12\nFrom: a\n\nb\n<?xml version"},
      {"in a file of lone CRs", "From: a\rContent-Type: text/plain\r\rhalf a line"},
      {"at a CR that may be a lone one", "From: a\r"},
      {"in an mbox after an unquoted From line",
       "From x Mon May  6 10:00:00 2024\nFrom: a\n\nFrom the desk of Bob\n"},
      {"a first line with no end", "From somebody"},
  };
  return states;
}

// Files as a fresh reader reads them.
const std::vector<std::string>& NextFiles() {
  static const std::vector<std::string> files = {
      "The current host fingerprint is as follows:\r\n\r\n    AbCd\r\n",
      "",
      "From: b\nSubject: next\n\nbody\n",
      "From z\nFrom: c\nSubject: in an mbox\n\nbody\n",
      "From: d\nContent-Transfer-Encoding: base64\n\nYm9keQ==\n",
  };
  return files;
}

// ASCII as UTF-16.
std::u16string Widened(std::string_view ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// A text part over the part size limit comes in pieces, each cut just after
// a line end and no longer than the limit, which together are the part read
// whole, on the same file lines, whatever its encoding and charset; the
// last piece says the part has ended.
TEST(FileTextReader, TextPartOverTheLimitComesInPiecesCutAtLineEnds) {
  std::string body;
  for (int i = 0; i < 60; ++i) {
    body += "line " + std::to_string(i) + " of the log, caf\xC3\xA9\n";
  }
  std::string latin1;
  for (int i = 0; i < 60; ++i) {
    latin1 += i == 31 ? "\xFF\xFE is no mark here\n" : "une ligne de plus, d\xE9j\xE0\n";
  }
  struct Case {
    const char* note;
    std::string headers;
    std::string body;
  };
  const Case cases[] = {
      {"as it is", "Content-Type: text/plain; charset=utf-8\n", body},
      {"quoted-printable",
       "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: quoted-printable\n",
       ReplaceAll(body, "\xC3\xA9", "=C3=A9")},
      {"base64", "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: base64\n",
       Base64(body, "\n")},
      {"base64 UTF-16 with its mark",
       "Content-Type: text/plain; charset=utf-16\nContent-Transfer-Encoding: base64\n",
       Base64(Utf16(Widened(ReplaceAll(body, "\xC3\xA9", "e")), false), "\n")},
      {"latin-1, a piece starting with what would be a mark",
       "Content-Type: text/plain; charset=iso-8859-1\n", latin1},
  };
  constexpr std::size_t kLimit = 256;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    const std::string mail = "From: a@example.org\nSubject: log\n" + c.headers + "\n" + c.body;
    const Recording whole = ReadFile(mail);
    ASSERT_EQ(whole.texts.size(), 1u);
    for (const std::size_t chunk : {0, 7}) {
      const Recording read = ReadFile(mail, chunk, kLimit);
      EXPECT_TRUE(read.unread.empty());
      ASSERT_GT(read.texts.size(), 2u);
      std::string joined;
      std::vector<std::size_t> lines;
      for (std::size_t i = 0; i < read.texts.size(); ++i) {
        const RecordedText& piece = read.texts[i];
        EXPECT_EQ(piece.continued, i + 1 < read.texts.size());
        if (piece.continued) {
          EXPECT_TRUE(piece.text.ends_with('\n'));
          EXPECT_LE(piece.text.size(), 2 * kLimit);  // UTF-8 of what the limit holds
        }
        joined += piece.text;
        // A piece's last line, after its line end, is the next piece's first.
        lines.insert(lines.end(), piece.file_lines.begin(),
                     piece.file_lines.end() - (piece.continued ? 1 : 0));
      }
      EXPECT_EQ(joined, whole.texts[0].text);
      EXPECT_EQ(lines, whole.texts[0].file_lines);
    }
  }
}

// What ends a part read in pieces before its end is named, after the
// pieces read, which the last one closes.
TEST(FileTextReader, PiecesEndWhereThePartCannotBeReadFurther) {
  const std::string lines(300, 'x');
  std::string text;
  for (int i = 0; i < 8; ++i) {
    text += "a line of text, " + std::to_string(i) + "\n";
  }
  struct Case {
    const char* note;
    std::string part;
    UnreadReason why;
    bool pieces;  // some of it was read
  };
  const Case cases[] = {
      {"base64 that stops decoding",
       "Content-Transfer-Encoding: base64\n\n" + Base64(text + text, "\n") + "\n*bad*\n",
       UnreadReason::kBadBase64, true},
      {"a line longer than the limit", "\n" + text + lines + "\n", UnreadReason::kPartTooLarge,
       true},
      {"HTML, read as a whole page", "Content-Type: text/html\n\n" + text + text + text,
       UnreadReason::kPartTooLarge, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    const Recording read = ReadFile("From: a@example.org\n" + c.part, 0, 128);
    ASSERT_EQ(read.unread.size(), 1u);
    EXPECT_EQ(read.unread[0].why, c.why);
    EXPECT_EQ(read.texts.empty(), !c.pieces);
    if (c.pieces) {
      EXPECT_FALSE(read.texts.back().continued);
      EXPECT_EQ(read.order[read.order.size() - 2], "unread");  // after the last piece
    }
  }
}

// A mail or an mbox saved in UTF-16 (Notepad's "Unicode"), in either byte
// order, is read as the mail it is, on the lines of the file, however its
// bytes are cut; so is one attached in base64, by its type or its bytes.
TEST(FileTextReader, MailInUtf16IsReadAsTheMailItIs) {
  const std::string mail =
      "From: a@example.org\r\nSubject: caf\xC3\xA9 \xF0\x9F\x98\x80\r\n\r\nline one\r\n\r\n"
      "    AbCdEfGh\r\n";
  const std::string mbox = "From a@example.org Mon May  6 10:00:00 2024\n" + mail;
  const std::u16string mail16 =
      u"From: a@example.org\r\nSubject: caf\u00E9 \U0001F600\r\n\r\nline one\r\n\r\n"
      u"    AbCdEfGh\r\n";
  const std::u16string mbox16 = u"From a@example.org Mon May  6 10:00:00 2024\n" + mail16;
  const std::pair<std::string, std::u16string> files[] = {{mail, mail16}, {mbox, mbox16}};
  for (const auto& [utf8, text] : files) {
    const Recording expected = ReadFile(utf8);
    ASSERT_EQ(expected.texts.size(), 1u);
    for (const bool big_endian : {false, true}) {
      for (const std::size_t chunk : {0, 1, 3, 5}) {
        SCOPED_TRACE(utf8.substr(0, 5) + (big_endian ? " big-endian " : " little-endian ") +
                     std::to_string(chunk));
        const Recording read = ReadFile(Utf16(text, big_endian), chunk);
        EXPECT_EQ(read.kind, expected.kind);
        EXPECT_EQ(read.texts, expected.texts);
        ASSERT_EQ(read.mails.size(), 1u);
        EXPECT_EQ(read.mails[0].subject, "caf\xC3\xA9 \xF0\x9F\x98\x80");
      }
    }
  }
  // Attached in base64 as a forwarded mail, its lines all on the part's.
  const Recording attached = ReadFile(
      "From: b@example.org\nContent-Type: message/rfc822\nContent-Transfer-Encoding: base64\n\n" +
      Base64(Utf16(u"Subject: inner\r\n\r\nthe inner text\r\n", false), "\n") + "\n");
  ASSERT_EQ(attached.texts.size(), 1u);
  EXPECT_EQ(attached.texts[0].text, "the inner text");
  EXPECT_EQ(attached.texts[0].inner_subject, "inner");
  // Attached under a name and type that say nothing: a mail by its bytes.
  const Recording by_bytes = ReadFile(
      "From: b@example.org\nContent-Type: application/octet-stream; name=saved.bin\n"
      "Content-Transfer-Encoding: base64\n\n" +
      Base64(Utf16(u"From: c@example.org\r\nSubject: inner\r\n\r\nthe inner text\r\n", true),
             "\n") +
      "\n");
  ASSERT_EQ(by_bytes.texts.size(), 1u);
  EXPECT_EQ(by_bytes.texts[0].text, "the inner text");
  EXPECT_EQ(by_bytes.texts[0].inner_subject, "inner");
}

TEST(FileTextReader, StartForgetsEverythingOfTheFileBefore) {
  for (const LeftState& left : LeftStates()) {
    for (const std::string& next : NextFiles()) {
      SCOPED_TRACE(std::string(left.note) + ", then " + next);
      for (const bool ended : {false, true}) {
        Recording before;
        RecordingSink before_sink(before);
        FileTextReader reader(before_sink);
        reader.Feed(left.bytes);
        if (ended) {
          reader.End();
        }
        Recording after;
        RecordingSink sink(after);
        reader.Start(sink);
        EXPECT_EQ(reader.kind(), FileKind::kUndecided);
        reader.Feed(next);
        reader.End();
        after.kind = reader.kind();
        EXPECT_EQ(after, ReadFile(next));
      }
    }
  }
}

TEST(FileTextReader, MadeWithoutASinkReadsOnceStarted) {
  FileTextReader reader;
  for (const std::string& next : NextFiles()) {
    SCOPED_TRACE(next);
    Recording recording;
    RecordingSink sink(recording);
    reader.Start(sink);
    reader.Feed(next);
    reader.End();
    recording.kind = reader.kind();
    EXPECT_EQ(recording, ReadFile(next));
  }
}

}  // namespace
