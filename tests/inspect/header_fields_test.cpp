/*
 * Checks how a mail's header is read, from single lines to decoded values. HeaderFields takes one
 * entity's header line by line, joins folded lines and keeps the content fields; given a
 * MailOrigin it also fills in sender, subject, ids and recipients. Finish has to follow the last
 * line before the values are read. ParseContentField then splits such a field into its value and
 * parameters, while DecodeEncodedWords, MessageIds and FieldNameLength are tested on their own.
 */
#include "inspect/mail/header_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One header field's text, without the field name, and one parameter looked up in it. A parameter
// that is absent is expected as the empty string.
struct ParameterCase {
  const char* note;
  const char* field;
  const char* value;      // the field's value, lower case
  const char* parameter;  // looked up
  const char* expected;   // its value, UTF-8
};

// RFC 2045 5.1 and RFC 2231 (sections 3 to 5, whose examples these follow),
// and the forms mail programs write.
const ParameterCase kParameterCases[] = {
    {"token", "Text/Plain; charset=UTF-8", "text/plain", "charset", "UTF-8"},
    {"quoted, with escapes", "text/plain; name=\"a \\\"b\\\" c.txt\"", "text/plain", "name",
     "a \"b\" c.txt"},
    {"names in any case; blanks around '='", "text/plain; CHARSET = latin1", "text/plain",
     "charset", "latin1"},
    {"a comment", "text/plain (a comment; name=x) ; charset=us-ascii", "text/plain", "charset",
     "us-ascii"},
    {"folded field", "multipart/mixed;\r\n\tboundary=\"b 1\"", "multipart/mixed", "boundary",
     "b 1"},
    {"absent", "text/plain", "text/plain", "charset", ""},
    {"RFC 2231 charset and percent-encoding", "attachment; filename*=utf-8''%E2%82%AC%20rates.txt",
     "attachment", "filename", "\xE2\x82\xAC rates.txt"},
    {"RFC 2231 with a language", "attachment; filename*=iso-8859-1'de'M%FCller.txt", "attachment",
     "filename", "M\xC3\xBCller.txt"},
    {"RFC 2231 continuations, plain",
     "message/external-body; URL*0=\"ftp://\"; URL*1=\"cs.utk.edu/pub\"", "message/external-body",
     "url", "ftp://cs.utk.edu/pub"},
    {"RFC 2231 continuations, encoded and plain mixed",
     "application/x-stuff; title*0*=us-ascii'en'This%20is%20even%20more%20; "
     "title*1*=%2A%2A%2Afun%2A%2A%2A%20; title*2=\"isn't it!\"",
     "application/x-stuff", "title", "This is even more ***fun*** isn't it!"},
    {"continuations out of order", "attachment; filename*1*=b%C3%A9.txt; filename*0*=UTF-8''a",
     "attachment", "filename", "ab\xC3\xA9.txt"},
    {"continuations with a gap end at the gap", "attachment; filename*0=a; filename*2=c",
     "attachment", "filename", "a"},
    {"RFC 2231 wins over the plain parameter",
     "attachment; filename=\"fallback.txt\"; filename*=UTF-8''r%C3%A9el.txt", "attachment",
     "filename",
     "r\xC3\xA9"
     "el.txt"},
    {"RFC 2231 in windows-1252", "attachment; filename*=windows-1252''%80.txt", "attachment",
     "filename", "\xE2\x82\xAC.txt"},
    {"RFC 2231 in another charset: bytes kept", "attachment; filename*=iso-8859-2''%B1.txt",
     "attachment", "filename", "\xB1.txt"},
    {"RFC 2047 in a quoted file name", "attachment; filename=\"=?UTF-8?B?csOpZWwudHh0?=\"",
     "attachment", "filename",
     "r\xC3\xA9"
     "el.txt"},
    {"RFC 2047 is not undone in a boundary", "multipart/mixed; boundary=\"=?x?Q?y?=\"",
     "multipart/mixed", "boundary", "=?x?Q?y?="},
    {"a parameter without '=' is skipped", "text/plain; junk; charset=utf-8", "text/plain",
     "charset", "utf-8"},
    {"empty field", "", "", "charset", ""},
    // A quoted pair cut short ends the comment, and the value, at its end.
    {"a comment cut short after a backslash", "text/plain; (\\", "text/plain", "charset", ""},
    {"a comment left open", "text/plain; charset=utf-8 (open", "text/plain", "charset", "utf-8"},
};

TEST(HeaderFields, ContentFieldParameters) {
  for (const ParameterCase& test : kParameterCases) {
    SCOPED_TRACE(test.note);
    const ContentField field = ParseContentField(test.field);
    EXPECT_EQ(field.value, test.value);
    // Parameter has to undo several spellings of one name. filename*1* and filename*0* are joined
    // by their numbers, not by their order in the field, and the charset named in section 0 holds
    // for the later encoded sections. With sections 0 and 2 alone the value ends after 0, because
    // nothing shows what is lost between them.
    EXPECT_EQ(field.Parameter(test.parameter), test.expected);
  }
}

TEST(HeaderFields, ManyParametersStayBounded) {
  std::string field = "text/plain";
  for (int i = 0; i < 10000; ++i) {
    // Each round adds a new name with a section number, for example "; p1234*234=x". A sender
    // decides how many parameters a field has, so the parser must stop keeping them at some point,
    // here at 64 at the latest.
    field += "; p" + std::to_string(i) + "*" + std::to_string(i % 1000) + "=x";
  }
  EXPECT_LE(ParseContentField(field).parameters.size(), 64u);
}

// An input and what DecodeEncodedWords makes of it. What cannot be decoded, be it the charset, the
// encoding letter or the base64, is expected back unchanged, so no text of the header is lost.
struct EncodedWordCase {
  const char* note;
  const char* value;
  const char* decoded;
};

// RFC 2047 section 8's examples, and its rules on what is not a word.
const EncodedWordCase kEncodedWordCases[] = {
    {"no encoded word", "Licence application", "Licence application"},
    {"Q encoding", "=?ISO-8859-1?Q?Andr=E9?= Pirard <PIRARD@vm1.ulg.ac.be>",
     "Andr\xC3\xA9 Pirard <PIRARD@vm1.ulg.ac.be>"},
    {"B encoding", "=?UTF-8?B?RsO8cg==?= you", "F\xC3\xBCr you"},
    {"'_' is a space in Q", "=?utf-8?q?a_b?=", "a b"},
    {"blanks between two words are dropped", "=?ISO-8859-1?Q?a?= \r\n =?ISO-8859-1?Q?b?=", "ab"},
    {"text between words is kept", "=?ISO-8859-1?Q?a?= b =?ISO-8859-1?Q?c?=", "a b c"},
    {"a word and plain text keep their blank", "=?utf-8?q?a?= b", "a b"},
    {"a language after the charset (RFC 2231)", "=?US-ASCII*EN?Q?Keith?=", "Keith"},
    {"a charset we do not decode: kept", "=?koi8-r?B?5A==?= x", "=?koi8-r?B?5A==?= x"},
    {"bad base64: kept", "=?utf-8?B?***?=", "=?utf-8?B?***?="},
    {"unknown encoding: kept", "=?utf-8?X?abc?=", "=?utf-8?X?abc?="},
    {"a blank inside: not a word", "=?utf-8?Q?a b?=", "=?utf-8?Q?a b?="},
    {"unterminated", "=?utf-8?Q?abc", "=?utf-8?Q?abc"},
};

TEST(HeaderFields, EncodedWords) {
  for (const EncodedWordCase& test : kEncodedWordCases) {
    SCOPED_TRACE(test.note);
    // Blanks vanish only between two encoded words, even when a fold stands there, so that a long
    // text can be cut into several words. Next to plain text they stay: "=?utf-8?q?a?= b" gives "a
    // b".
    EXPECT_EQ(DecodeEncodedWords(test.value), test.decoded);
  }
}

TEST(HeaderFields, MessageIds) {
  // The angle brackets are part of an id, and blanks and line ends inside them are dropped, so an
  // id folded in the middle still equals the same id written in one piece.
  EXPECT_EQ(MessageIds("<a@x> <b@y>\r\n\t<c\r\n @z>"),
            (std::vector<std::string>{"<a@x>", "<b@y>", "<c@z>"}));
  EXPECT_EQ(MessageIds("Your mail of Monday <a@x>"), (std::vector<std::string>{"<a@x>"}));
  EXPECT_TRUE(MessageIds("no id").empty());
  // Without its closing bracket an id may be cut short, so it is left out rather than returned in
  // part.
  EXPECT_TRUE(MessageIds("<unclosed").empty());
}

// Lines of one entity's header through HeaderFields: whether the header goes
// on after each line, and what it kept.
struct HeaderRun {
  // One entry for each line that was read. A false can only be the last entry, since ReadHeader
  // stops there and leaves the remaining lines unread.
  std::vector<bool> goes_on;
  HeaderFields fields;
};

// Feeds the lines to a new HeaderFields. A null origin stands for the header of a part inside a
// mail, whose sender or subject fields are of no interest.
HeaderRun ReadHeader(const std::vector<std::string>& lines, MailOrigin* origin) {
  // The arguments after origin are the content type that holds when the header names none, and the
  // number of the header's first line.
  HeaderRun run{{}, HeaderFields(origin, "text/plain", 3)};
  for (const std::string& line : lines) {
    const bool goes_on = run.fields.Line(line);
    run.goes_on.push_back(goes_on);
    if (!goes_on) {
      break;
    }
  }
  // A field may go on in the next line, so the last one stays open until Finish says that nothing
  // follows. The lines can run out that way without an empty line, as they do in the test of the
  // origin, which ends in a folded Cc.
  run.fields.Finish();
  return run;
}

TEST(HeaderFields, UnfoldsAndKeepsTheFirstOfEachContentField) {
  const HeaderRun run =
      ReadHeader({"Content-Type: multipart/mixed;", "\tboundary=\"b 1\"", "content-type: text/html",
                  "Content-Transfer-Encoding : base64", "Content-Disposition: attachment;",
                  " filename=a.txt", "X-Other: 1", "", "body"},
                 nullptr);
  // Seven lines belong to the header and the empty eighth ends it, so "body" is never passed in.
  EXPECT_EQ(run.goes_on, (std::vector<bool>{true, true, true, true, true, true, true, false}));
  // Unfolding takes away the line break and keeps the tab that began the next line. The second
  // content-type, though written in lower case, is the same field and is ignored.
  EXPECT_EQ(run.fields.content_type(), "multipart/mixed;\tboundary=\"b 1\"");
  EXPECT_EQ(run.fields.transfer_encoding(), "base64");
  EXPECT_EQ(run.fields.disposition(), "attachment; filename=a.txt");
  EXPECT_EQ(run.fields.default_type(), "text/plain");
  EXPECT_EQ(run.fields.first_line(), 3u);
}

TEST(HeaderFields, ALineThatIsNoFieldStartsTheBody) {
  const HeaderRun run = ReadHeader({"Content-Type: text/plain", "Hello,", "more"}, nullptr);
  // "Hello," has no colon and so ends the header without an empty line before it; the content type
  // read up to then is kept.
  EXPECT_EQ(run.goes_on, (std::vector<bool>{true, false}));
  EXPECT_EQ(run.fields.content_type(), "text/plain");
}

TEST(HeaderFields, FillsTheMailsOriginOnlyForAMail) {
  MailOrigin origin;
  const std::vector<std::string> lines = {"Date: Mon, 6 May 2024 10:00:00 +0200",
                                          "From: =?UTF-8?Q?J=C3=B6rg?= <j@example.org>",
                                          "Subject: =?ISO-8859-1?Q?Gr=FC=DFe?=",
                                          "Subject: a second one is not read",
                                          "Message-ID: <1@example.org>",
                                          "In-Reply-To: Jo's mail <0@example.org> <x@y>",
                                          "References: <a@b>",
                                          "  <0@example.org>",
                                          "To: Licences <Licences@Vendor.example>",
                                          "Cc: \"Smith, Jo\" <jo@example.org>, team: a@x.example,",
                                          " b@x.example;, (no one) undisclosed"};
  ReadHeader(lines, &origin);
  EXPECT_EQ(origin.date, "Mon, 6 May 2024 10:00:00 +0200");
  EXPECT_EQ(origin.from, "J\xC3\xB6rg <j@example.org>");
  EXPECT_EQ(origin.subject,
            "Gr\xC3\xBC\xC3\x9F"
            "e");
  EXPECT_EQ(origin.message_id, "<1@example.org>");
  // Only the first id is kept, and the words before it are skipped; References below keeps its
  // whole list in order, across the fold.
  EXPECT_EQ(origin.in_reply_to, "<0@example.org>");
  EXPECT_EQ(origin.references, (std::vector<std::string>{"<a@b>", "<0@example.org>"}));
  // To comes before Cc, and the addresses are in lower case so that they can be compared. The
  // comma inside the quoted "Smith, Jo" does not split the entry, the members of the group "team"
  // are listed one by one, and "undisclosed" is left out as it holds no address.
  EXPECT_EQ(origin.recipients,
            (std::vector<std::string>{"licences@vendor.example", "jo@example.org", "a@x.example",
                                      "b@x.example"}));
  // A part's header fields fill no origin, and a fresh value forgets all.
  HeaderRun part = ReadHeader(lines, nullptr);
  EXPECT_EQ(part.fields.origin(), nullptr);
  // Assigning a new value is how one object is used for the next header; nothing of the last one
  // may show through.
  part.fields = HeaderFields();
  EXPECT_EQ(part.fields.content_type(), "");
}

TEST(HeaderFields, LongFieldIsCut) {
  HeaderFields fields;
  fields.Line("Content-Type: text/plain; name=");
  for (int i = 0; i < 3; ++i) {
    // Piece adds to the line that Line began. Three halves of kLongestField go past the limit, so
    // the cut falls inside the run of letters.
    fields.Piece(std::string(HeaderFields::kLongestField / 2, 'a'));
  }
  fields.Finish();
  // The limit counts the whole field, its name included. "Content-Type:" takes 13 bytes and the
  // blank after it 1, which leaves kLongestField - 14 for the value.
  EXPECT_EQ(fields.content_type().size(),
            HeaderFields::kLongestField - std::string_view("Content-Type:").size() - 1);
}

// The length leaves out blanks before the colon, so "Subject : x" also gives 7. 0 means that the
// line is no field: it has no colon, nothing before the colon, or a leading blank, which marks the
// continuation of the field above.
TEST(HeaderFields, FieldNameLength) {
  EXPECT_EQ(FieldNameLength("Subject: x"), 7u);
  EXPECT_EQ(FieldNameLength("Subject : x"), 7u);
  EXPECT_EQ(FieldNameLength("X_Odd.Name:"), 10u);
  EXPECT_EQ(FieldNameLength("Subject x"), 0u);
  EXPECT_EQ(FieldNameLength(": x"), 0u);
  EXPECT_EQ(FieldNameLength(" Subject: x"), 0u);
}

}  // namespace
