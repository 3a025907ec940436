/*
 * Checks how mail header fields are taken apart: a content field into its value and parameters,
 * encoded words into UTF-8 text, and a list of message ids into separate strings. The first two
 * run over tables, where each row's note goes into the failure trace; since the checks are
 * EXPECTs, one bad row does not hide those after it. Malformed input is expected to yield an empty
 * result or the text as it stood, and one test holds the number of parameters down for a very long
 * field.
 */
#include "inspect/read/mime_header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One field and one lookup in it. An absent parameter is expected as "", so a row cannot tell a
// missing parameter from an empty one.
struct ParameterCase {
  const char* note;
  const char* field;
  const char* value;      // the field's value, lower case
  const char* parameter;  // looked up
  // Where the charset is not decoded, the raw bytes are expected instead: %B1 in iso-8859-2 stays
  // the single byte B1. Literals such as "r\xC3\xA9" "el.txt" are split because 'e' is a hex digit
  // and would be read as part of the \xA9 escape.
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
};

TEST(MimeHeader, ContentFieldParameters) {
  for (const ParameterCase& test : kParameterCases) {
    SCOPED_TRACE(test.note);
    const ContentField field = ParseContentField(test.field);
    EXPECT_EQ(field.value, test.value);
    // The table looks names up in lower case, whatever the field's spelling: "url" finds URL*0 and
    // URL*1 joined.
    EXPECT_EQ(field.Parameter(test.parameter), test.expected);
  }
}

TEST(MimeHeader, ManyParametersStayBounded) {
  std::string field = "text/plain";
  for (int i = 0; i < 10000; ++i) {
    // Each parameter has a name of its own and claims to be a numbered piece: i = 1234 adds ";
    // p1234*234=x". No two pieces join, so only a limit can keep the count down.
    field += "; p" + std::to_string(i) + "*" + std::to_string(i % 1000) + "=x";
  }
  // Sets a ceiling only; which parameters survive is left open.
  EXPECT_LE(ParseContentField(field).parameters.size(), 64u);
}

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

TEST(MimeHeader, EncodedWords) {
  for (const EncodedWordCase& test : kEncodedWordCases) {
    SCOPED_TRACE(test.note);
    // A word that cannot be decoded comes back unchanged. Decoded text is UTF-8: =E9 in ISO-8859-1
    // becomes the two bytes C3 A9.
    EXPECT_EQ(DecodeEncodedWords(test.value), test.decoded);
  }
}

TEST(MimeHeader, MessageIds) {
  // Ids keep their angle brackets and their order, and a fold inside one is removed: "<c\r\n @z>"
  // gives "<c@z>".
  EXPECT_EQ(MessageIds("<a@x> <b@y>\r\n\t<c\r\n @z>"),
            (std::vector<std::string>{"<a@x>", "<b@y>", "<c@z>"}));
  EXPECT_EQ(MessageIds("Your mail of Monday <a@x>"), (std::vector<std::string>{"<a@x>"}));
  EXPECT_TRUE(MessageIds("no id").empty());
  // A '<' that is never closed yields no id, not a partial one.
  EXPECT_TRUE(MessageIds("<unclosed").empty());
}

}  // namespace
