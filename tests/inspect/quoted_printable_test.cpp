/*
 * Checks that decoding a mail's quoted-printable text keeps track of where each decoded line stood
 * in the file. A table of mails, each with its expected text, line map and flag, is run through
 * DecodeMailText. A separate test then asks FileLine to turn line numbers of the decoded text back
 * into those of the file, including numbers the map does not hold.
 */
#include "inspect/read/quoted_printable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct MailCase {
  const char* note;
  std::string mail;
  std::string text;                     // expected decoded text
  // Entry i is the file line, counted from 1, on which line i + 1 of the text starts. A text that
  // ends in a line end has one entry more, for the empty line after it.
  std::vector<std::size_t> file_lines;  // expected line map
  // True as soon as one part was decoded, even if others were kept as they were.
  bool decoded;
};

constexpr const char* kQpHeaders =
    "Subject: report\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n"
    "\r\n";

// Cases after RFC 2045, section 6.7, and what mail programs write.
std::vector<MailCase> MailCases() {
  // The same headers as decoded: CRLF has become LF.
  const std::string head = "Subject: report\nContent-Transfer-Encoding: quoted-printable\n\n";
  return {
      {"a soft line break joins two lines; the next line keeps its file line",
       std::string(kQpHeaders) + "ab=\r\ncd\r\nef\r\n",
       head + "abcd\nef\n",
       {1, 2, 3, 4, 6, 7},
       true},
      {"=XX in either case is its byte; '=' that starts no pair stays",
       std::string(kQpHeaders) + "=C2=a0x=3D1 =ZZ =4\r\n",
       head + "\xC2\xA0x=1 =ZZ =4\n",
       {1, 2, 3, 4, 5},
       true},
      {"whitespace at the end of a line was added on the way",
       std::string(kQpHeaders) + "a= \t\r\nb \r\n",
       head + "ab\n",
       {1, 2, 3, 4, 6},
       true},
      {"an encoded line end is a line of its own, on the same file line",
       std::string(kQpHeaders) + "a=0D=0Ab=0Ac\r\n",
       head + "a\nb\nc\n",
       {1, 2, 3, 4, 4, 4, 5},
       true},
      {"no Content-Transfer-Encoding: nothing decoded",
       "Subject: report\n\nab=\ncd =3D\n",
       "Subject: report\n\nab=\ncd =3D\n",
       {1, 2, 3, 4, 5},
       false},
      {"only the quoted-printable part of a multipart mail is decoded; base64 is kept; a soft "
       "break does not take the delimiter's line end",
       "Content-Type: multipart/mixed;\r\n"
       "\tBOUNDARY=\"b 1\"\r\n"
       "\r\n"
       "preamble =41\r\n"
       "--b 1\r\n"
       "Content-Transfer-Encoding: Quoted-Printable\r\n"
       "\r\n"
       "x=41=\r\n"
       "--b 1\r\n"
       "Content-Transfer-Encoding: base64\r\n"
       "\r\n"
       "QUI=\r\n"
       "--b 1--\r\n"
       "epilogue =41\r\n",
       "Content-Type: multipart/mixed;\n\tBOUNDARY=\"b 1\"\n\npreamble =41\n--b 1\n"
       "Content-Transfer-Encoding: Quoted-Printable\n\nxA\n--b 1\n"
       "Content-Transfer-Encoding: base64\n\nQUI=\n--b 1--\nepilogue =41\n",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
       true},
      {"a boundary given as a token; a soft break at the very end",
       "Content-Type: multipart/alternative; boundary=xyz; charset=x\n\n--xyz\n"
       "Content-Transfer-Encoding: quoted-printable\n\nend=",
       "Content-Type: multipart/alternative; boundary=xyz; charset=x\n\n--xyz\n"
       "Content-Transfer-Encoding: quoted-printable\n\nend",
       {1, 2, 3, 4, 5, 6},
       true},
  };
}

TEST(DecodeMailText, DecodesQuotedPrintablePartsOnly) {
  for (const MailCase& c : MailCases()) {
    SCOPED_TRACE(c.note);
    const MailText mail = DecodeMailText(c.mail);
    EXPECT_EQ(mail.text, c.text);
    EXPECT_EQ(mail.file_lines, c.file_lines);
    EXPECT_EQ(mail.decoded, c.decoded);
  }
}

TEST(DecodeMailText, NamesLinesOfTheFile) {
  const MailText mail = DecodeMailText(std::string(kQpHeaders) + "a=\r\nb=\r\nc\r\nd\r\n");
  EXPECT_EQ(FileLine(mail, 4), 4u) << "abc starts on file line 4";
  EXPECT_EQ(FileLine(mail, 5), 7u);
  EXPECT_EQ(FileLine(mail, 0), 0u) << "no particular line";
  EXPECT_EQ(FileLine(mail, 99), 99u) << "outside the map: as it is";
}

}  // namespace
