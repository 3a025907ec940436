/*
 * Checks the base64 and quoted-printable decoders one by one, then the BodyDecoder that runs a
 * body's lines through them. Tables give the input in chosen pieces and the bytes that should be
 * appended to the caller's string. A Base64Decoder takes its Update calls, then Final, and needs
 * Reset after a failure or before new data. DecodeBody plays the caller for whole bodies, so that
 * the tests can compare the decoded text, the map back to file lines and the way a failure is
 * told.
 */
#include "inspect/mail/transfer_decoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A literal passed as `text` ends at its first zero byte, so expected zeros need
// std::string(count, '\0') instead.
std::string Repeated(std::string_view text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) {
    out += text;
  }
  return out;
}

// Lets a table row hold many equal pieces and a different last one in a single expression.
std::vector<std::string> Pieces(std::vector<std::string> pieces, std::string last) {
  pieces.push_back(std::move(last));
  return pieces;
}

struct Base64Case {
  const char* note;
  // No pieces at all means Final without any Update; an empty string is an Update without
  // characters.
  std::vector<std::string> pieces;  // fed one Update each
  bool ok;
  // Four characters give three bytes: 63 + 65 = 128 characters make 32 groups, and 3 << 20
  // characters make 9 << 18 bytes.
  std::string decoded;  // when ok
};

// Expected values from RFC 4648 section 10 ("f", "fo", "foo", ...) and from
// what MIME writers put on the wire (76-character lines, CR LF).
const Base64Case kBase64Cases[] = {
    {"two pads", {"Zg=="}, true, "f"},
    {"one pad", {"Zm8="}, true, "fo"},
    {"no pad", {"Zm9v"}, true, "foo"},
    {"RFC 4648 test vector", {"Zm9vYmFy"}, true, "foobar"},
    {"empty part", {}, true, ""},
    {"lines of a MIME body, CR LF kept by the caller", {"Zm9v\r\n", "YmFy\r\n"}, true, "foobar"},
    {"a group of four split across pieces", {"Zm", "9vY", "mFy"}, true, "foobar"},
    {"blanks and tabs between characters", {"Zm9 v\tYmFy"}, true, "foobar"},
    {"empty lines after the padding", {"Zg==", "", "\r\n"}, true, "f"},
    // The EVP decoder keeps up to 63 characters between calls and writes
    // them with the next: the caller must give it room for them.
    {"a last block of 60 characters, written by Final",
     {std::string(60, 'Q')},
     true,
     Repeated("A\x04\x10", 15)},  // QQQQ: 010000 x 4 = 41 04 10
    {"blocks held across many small pieces", std::vector<std::string>(63, "QUJD"), true,
     Repeated("ABC", 63)},
    {"63 characters kept a character at a time, then written with 65 more",
     Pieces(std::vector<std::string>(63, "Q"), std::string(65, 'Q')), true,
     Repeated("A\x04\x10", 32)},
    {"1 MiB slices: long input", {std::string(3 << 20, 'A')}, true, std::string(9 << 18, '\0')},
    // Padding left out, or cut: read as Python's email reads it.
    {"no padding: two characters", {"Zm"}, true, "f"},
    {"no padding: three characters", {"Zm9vYm"}, true, "foob"},
    {"no padding, the group across pieces and lines", {"Zm9vY\r\n", "m\r\n", "\r\n"}, true, "foob"},
    {"one pad of two", {"Zg="}, true, "f"},
    {"one pad of two, then a blank line", {"Zg=", "", "  "}, true, "f"},
    {"no padding after a block of 64",
     {std::string(64, 'Q') + "Zm9vYg"},
     true,
     Repeated("A\x04\x10", 16) + "foob"},
    {"one character alone in the last group", {"Zm9vY"}, false, ""},
    {"data after a cut padding", {"Zg=", "Zg"}, false, ""},
    {"a character outside the alphabet", {"Zm*v"}, false, ""},
    {"a control character", {"Zm9v\x01"}, false, ""},
    {"non-ASCII byte", {"Zm9v\xC3\xA9"}, false, ""},
    {"'-' would end the data silently", {"-Zm9v"}, false, ""},
    {"'-' in a later line", {"Zm9v\r\n", "--not a boundary\r\n"}, false, ""},
    {"data after the padding", {"Zg==Zg=="}, false, ""},
    {"data after the padding, in the next line", {"Zg==\r\n", "Zm9v\r\n"}, false, ""},
    {"padding alone", {"===="}, false, ""},
    {"too much padding", {"Zm9v===="}, false, ""},
};

TEST(Base64Decoder, DecodesLinesAndRejectsJunk) {
  Base64Decoder decoder;
  for (const Base64Case& test : kBase64Cases) {
    SCOPED_TRACE(test.note);
    decoder.Reset();  // the same decoder for every case: Reset forgets the last
    std::string out;
    bool ok = true;
    for (const std::string& piece : test.pieces) {
      // Update stands before `&& ok` so that the pieces after a failed one are still fed, and a
      // later success cannot hide the failure.
      ok = decoder.Update(piece, out) && ok;
    }
    // Final runs even after a failed Update. A row does not say which of the calls reports the
    // fault, only that one does.
    ok = decoder.Final(out) && ok;
    EXPECT_EQ(ok, test.ok);
    if (test.ok) {
      EXPECT_EQ(out, test.decoded);
    }
  }
}

TEST(Base64Decoder, StaysFailedUntilReset) {
  Base64Decoder decoder;
  std::string out;
  EXPECT_FALSE(decoder.Update("Zm*v", out));
  // These characters are good by themselves; they are refused because the failure before them
  // lasts.
  EXPECT_FALSE(decoder.Update("Zm9v", out));
  EXPECT_FALSE(decoder.Final(out));
  decoder.Reset();
  // Reset is not given the string, so anything the failed run appended has to be cleared here
  // before the exact comparison.
  out.clear();
  EXPECT_TRUE(decoder.Update("Zm9v", out));
  EXPECT_TRUE(decoder.Final(out));
  EXPECT_EQ(out, "foo");
}

struct QuotedPrintableCase {
  const char* note;
  const char* line;  // without its line end
  // An '=' that starts no pair stays, and reading goes on at the next character: in "==41" the
  // first '=' is kept and "=41" gives A.
  const char* decoded;
  // True when the next line continues this one without a line end between them.
  bool soft;
};

// After RFC 2045 section 6.7 and what mail programs write.
const QuotedPrintableCase kQuotedPrintableCases[] = {
    {"plain text", "abc def", "abc def", false},
    {"=XX in upper case", "=C2=A0x=3D1", "\xC2\xA0x=1", false},
    {"=XX in lower case", "=c2=a0", "\xC2\xA0", false},
    {"soft line break", "abc=", "abc", true},
    {"soft line break with whitespace after it", "abc= \t", "abc", true},
    {"whitespace at the end was added on the way", "abc \t ", "abc", false},
    {"encoded whitespace at the end stays", "abc=20", "abc ", false},
    {"'=' that starts no pair stays", "a=ZZ b=4", "a=ZZ b=4", false},
    {"'=' then one hex digit at the end", "a=4", "a=4", false},
    {"lone '=' is a soft break", "=", "", true},
    {"'==' then a pair", "==41", "=A", false},
    {"encoded line ends are bytes", "a=0D=0Ab", "a\r\nb", false},
    {"an empty line", "", "", false},
};

TEST(QuotedPrintable, DecodesOneLine) {
  for (const QuotedPrintableCase& test : kQuotedPrintableCases) {
    SCOPED_TRACE(test.note);
    // Text already there shows that the function appends, and that dropping whitespace at a line's
    // end leaves earlier text alone.
    std::string out = "kept:";
    EXPECT_EQ(AppendQuotedPrintableLine(test.line, out), test.soft);
    EXPECT_EQ(out, std::string("kept:") + test.decoded);
  }
}

// A body's lines, each on the next file line from 10 on, through a
// BodyDecoder, as the MIME structure feeds them.
struct BodyRun {
  // Filled only when every line was accepted; after an early return this and line_files are empty.
  std::string decoded;
  std::vector<std::size_t> line_files;
  BodyDecoder::Result result = BodyDecoder::Result::kGoing;
  // Still true when DecodeBody returned before Final, so it means something only while result is
  // kGoing.
  bool final_ok = true;
};

BodyRun DecodeBody(TransferEncoding encoding, const std::vector<std::string>& lines,
                   std::size_t largest = 1000) {
  // The same object goes to each Line and to Final, because a group of four characters may run on
  // from one piece to the next.
  Base64Decoder base64;
  BodyDecoder decoder(encoding);
  BodyRun run;
  std::size_t file_line = 10;
  for (const std::string& line : lines) {
    // The two flags say that the piece begins its line and that it ends it; here each piece is a
    // whole line.
    run.result = decoder.Line(line, true, true, file_line++, largest, base64);
    if (run.result != BodyDecoder::Result::kGoing) {
      return run;
    }
  }
  run.final_ok = decoder.Final(base64);
  run.decoded = decoder.decoded();
  // Copied, since the decoder and its lines end with this function.
  run.line_files.assign(decoder.line_files().begin(), decoder.line_files().end());
  return run;
}

TEST(BodyDecoder, MapsDecodedLinesToFileLines) {
  using Lines = std::vector<std::size_t>;
  const BodyRun identity = DecodeBody(TransferEncoding::kIdentity, {"a", "", "b"});
  // Line ends stand between the lines, with none after the last; the empty line keeps its own
  // entry in the map.
  EXPECT_EQ(identity.decoded, "a\n\nb");
  EXPECT_EQ(identity.line_files, (Lines{10, 11, 12}));
  // Soft breaks join file lines; encoded line ends start lines on the same
  // file line.
  const BodyRun quoted =
      DecodeBody(TransferEncoding::kQuotedPrintable, {"one=", "two=0Athree", "four"});
  EXPECT_EQ(quoted.decoded, "onetwo\nthree\nfour");
  EXPECT_EQ(quoted.line_files, (Lines{10, 11, 12}));
  // base64 keeps no lines: the body's first line stands for all.
  const BodyRun base64 = DecodeBody(TransferEncoding::kBase64, {"b25lCnR3", "bwp0aHJlZQ=="});
  // The first piece ends in "tw" and the second begins with "o": base64 pieces are joined with
  // nothing added between them.
  EXPECT_EQ(base64.decoded, "one\ntwo\nthree");
  EXPECT_EQ(base64.line_files, (Lines{10}));
}

TEST(BodyDecoder, QuotedPrintableLineInPieces) {
  Base64Decoder base64;
  BodyDecoder decoder(TransferEncoding::kQuotedPrintable);
  // "=C3=A9" cut inside the escape: the line is decoded once whole.
  EXPECT_EQ(decoder.Line("caf=C", true, false, 5, 100, base64), BodyDecoder::Result::kGoing);
  // The same file line again, not begun anew. Decoded apart, "=C" and "3" would both stay as plain
  // text.
  EXPECT_EQ(decoder.Line("3=A9", false, true, 5, 100, base64), BodyDecoder::Result::kGoing);
  EXPECT_EQ(decoder.Line("x", true, true, 6, 100, base64), BodyDecoder::Result::kGoing);
  EXPECT_TRUE(decoder.Final(base64));
  EXPECT_EQ(decoder.decoded(), "caf\xC3\xA9\nx");
}

TEST(BodyDecoder, SaysWhenAPartCannotBeRead) {
  // Eight bytes, a line end and one more byte make 10, over the limit of 8. The check leaves open
  // which line is refused.
  EXPECT_EQ(DecodeBody(TransferEncoding::kIdentity, {std::string(8, 'a'), "b"}, 8).result,
            BodyDecoder::Result::kTooLarge);
  EXPECT_EQ(DecodeBody(TransferEncoding::kBase64, {"Zm9v", "Zm*v"}).result,
            BodyDecoder::Result::kBadBase64);
  // Another line could still complete the group begun by the last Z, so Line accepts it and only
  // Final can refuse.
  const BodyRun cut = DecodeBody(TransferEncoding::kBase64, {"Zm9vZ"});
  EXPECT_EQ(cut.result, BodyDecoder::Result::kGoing);
  EXPECT_FALSE(cut.final_ok);
  // An unknown encoding is read as it stands.
  EXPECT_EQ(TransferEncodingNamed(" Base64\r\n"), TransferEncoding::kBase64);
  EXPECT_EQ(TransferEncodingNamed("QUOTED-PRINTABLE"), TransferEncoding::kQuotedPrintable);
  EXPECT_EQ(TransferEncodingNamed("x-uuencode"), TransferEncoding::kIdentity);
  // RFC 2045 allows comments in the field; some writers put them there.
  EXPECT_EQ(TransferEncodingNamed("base64 (sent by a gateway)"), TransferEncoding::kBase64);
  // A nested comment ends at its own parenthesis, and the name may follow the comment.
  EXPECT_EQ(TransferEncodingNamed("(a (nested) one) Base64"), TransferEncoding::kBase64);
  // The backslash keeps the first ')' from closing the comment, and no blank is needed before the
  // '('.
  EXPECT_EQ(TransferEncodingNamed("quoted-printable(\\) not the end)"),
            TransferEncoding::kQuotedPrintable);
  EXPECT_EQ(TransferEncodingNamed("\tbase64\t; odd"), TransferEncoding::kBase64);
  // A comment left open takes the rest of the field, so no name remains.
  EXPECT_EQ(TransferEncodingNamed("(only a comment"), TransferEncoding::kIdentity);
  EXPECT_TRUE(IsIdentityEncoding("7bit (plain)"));
  EXPECT_FALSE(IsIdentityEncoding("base64 (comment)"));
  EXPECT_TRUE(IsIdentityEncoding(" 8BIT "));
  EXPECT_TRUE(IsIdentityEncoding(""));
  // TransferEncodingNamed gives kIdentity for this name as well; only this function tells an
  // unknown encoding from a real identity one.
  EXPECT_FALSE(IsIdentityEncoding("x-uuencode"));
}

}  // namespace
