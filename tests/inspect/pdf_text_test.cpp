// The PDF reader over documents that real writers made (LibreOffice,
// Ghostscript, and qpdf's encrypted and restructured forms of them, each
// read by pdftotext first: pdf_fixtures_test.sh), and over hostile files
// made here: each is read, or what is not read is named, within the budget.
#include "inspect/documents/pdf_text.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::filesystem::path kFixtures = HF_DOCUMENT_FIXTURES;

// Reads in binary so that no byte is translated. A file that can't be opened gives an empty
// string, which the callers' checks then turn into a failure.
std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Splits at each '\n' and drops one '\r' before it, so text with either line ending compares
// alike. A newline at the very end adds no empty last line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    lines.push_back(line);
  }
  return lines;
}

std::string WithoutLeadingSpaces(const std::string& line) {
  // For an empty or all-space line find_first_not_of gives npos, and substr would throw on it; the
  // min turns it into the line's size, so the result is an empty string.
  return line.substr(std::min(line.find_first_not_of(' '), line.size()));
}

// The report's fingerprint lines and its MD5Check line: its indented lines.
std::vector<std::string> ReportLines() {
  std::vector<std::string> wanted;
  for (const std::string& line : Lines(FileBytes(kFixtures / "report.txt"))) {
    if (line.starts_with("    ")) {
      wanted.push_back(WithoutLeadingSpaces(line));
    }
  }
  return wanted;
}

// Whether each wanted line is a whole line of `text` (leading spaces
// aside), in order.
::testing::AssertionResult HoldsInOrder(const std::string& text,
                                        const std::vector<std::string>& wanted) {
  const std::vector<std::string> lines = Lines(text);
  auto at = lines.begin();
  // Each search starts where the last one stopped, so lines in between are allowed but a changed
  // order is not.
  for (const std::string& line : wanted) {
    at = std::find_if(at, lines.end(),
                      [&](const std::string& have) { return WithoutLeadingSpaces(have) == line; });
    if (at == lines.end()) {
      return ::testing::AssertionFailure() << "no line \"" << line << "\" in order in:\n" << text;
    }
    // Steps past the match, so that a line wanted twice must also occur twice in the text.
    ++at;
  }
  return ::testing::AssertionSuccess();
}

// One line for each problem, the reason as its enum number, for the messages of failed checks.
std::string Problems(const DocumentText& text) {
  std::string out;
  for (const DocumentProblem& problem : text.problems) {
    out += std::to_string(static_cast<int>(problem.reason)) + " " + problem.detail + "\n";
  }
  return out;
}

TEST(PdfText, ReadsTheReportOfEachWritersDocument) {
  const std::vector<std::string> wanted = ReportLines();
  // Guards the loop below: with an empty list HoldsInOrder succeeds on any text, so a missing or
  // reindented report would otherwise pass unseen.
  ASSERT_EQ(wanted.size(), 6u);
  for (const char* name :
       {"pdf_libreoffice.pdf", "pdf_ghostscript.pdf", "pdf_rc4_40.pdf", "pdf_rc4_128.pdf",
        "pdf_aes_128.pdf", "pdf_aes_256.pdf", "pdf_object_streams.pdf"}) {
    SCOPED_TRACE(name);
    const std::string bytes = FileBytes(kFixtures / name);
    ASSERT_TRUE(IsPdfStart(bytes));
    // A new budget for each document, so that what one reading uses is not taken from the next.
    WorkBudget budget(bytes.size());
    const DocumentText text = ReadPdfText(bytes, budget);
    EXPECT_TRUE(text.problems.empty()) << Problems(text);
    EXPECT_TRUE(HoldsInOrder(text.text, wanted));
  }
}

TEST(PdfText, ReadsTheFormsOtherLinesWithTheirLettersAndSpaces) {
  const struct {
    const char* name;
    std::vector<std::string> lines;
  } cases[] = {
      {"pdf_libreoffice.pdf",
       {"Licence request form", "Company: Exämple GmbH, Straße 5", "Contact: Zoë Ångström",
        "The current host fingerprint is as follows:"}},
      {"pdf_ghostscript.pdf",
       {"Licence request form", "Contact: Zoë Ångström",
        "The current host fingerprint is as follows:"}},
      {"pdf_ghostscript_embedded.pdf",
       {"Licence request form", "Contact: Zoë Ångström",
        "The current host fingerprint is as follows:"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = FileBytes(kFixtures / c.name);
    WorkBudget budget(bytes.size());
    EXPECT_TRUE(HoldsInOrder(ReadPdfText(bytes, budget).text, c.lines));
  }
}

TEST(PdfText, NamesADocumentThatNeedsAPassword) {
  const std::string bytes = FileBytes(kFixtures / "pdf_user_password.pdf");
  WorkBudget budget(bytes.size());
  const DocumentText text = ReadPdfText(bytes, budget);
  EXPECT_EQ(text.text, "");
  ASSERT_EQ(text.problems.size(), 1u);
  EXPECT_EQ(text.problems[0].reason, DocumentUnread::kEncrypted);
}

// --- Hostile files ----------------------------------------------------------

std::string Deflate(const std::string& bytes) {
  // compressBound gives the largest size the output can have. compress2 then writes the real size
  // back into `size`, and the resize below cuts the string to it. Level 1 is the fastest, which
  // matters for the 80 MiB input made below.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()), 1);
  out.resize(size);
  return out;
}

// The length counts the data alone, not the newline before endstream: Stream("", "ab") gives "<<
// /Length 2>>", then "ab" between the stream and endstream lines.
std::string Stream(const std::string& dictionary, const std::string& data) {
  return "<<" + dictionary + " /Length " + std::to_string(data.size()) + ">>\nstream\n" + data +
         "\nendstream";
}

// A document of the objects 1..n given, with a cross-reference table whose
// offsets are off by `shift` bytes (0: right) and whose trailer names the
// catalog, object 1.
std::string Document(const std::vector<std::string>& objects, long long shift = 0) {
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is written, so it points at the object's number. The header line is
    // 9 bytes long, so object 1 is at offset 9.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  // The table has one entry more than there are objects, because entry 0 is the head of the free
  // list.
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    char entry[32];
    // A cross-reference entry is exactly 20 bytes, including the space before the newline, so the
    // offset is padded to ten digits. Object 1 gives "0000000009 00000 n ", or "0000000046 00000 n
    // " with a shift of 37, which lands inside its dictionary.
    std::snprintf(entry, sizeof entry, "%010lld 00000 n \n",
                  static_cast<long long>(offset) + shift);
    out += entry;
  }
  // Only the entries are shifted; startxref still gives the table's true place.
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

std::string Repeated(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) {
    out += piece;
  }
  return out;
}

const std::string kFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>";
// The second Td moves 12 units down, so the two strings lie on separate baselines and must come
// out as two lines. The hostile cases look for these same strings.
const std::string kText =
    "BT /F1 10 Tf 72 700 Td (TsxzL2gJslD6pBvd) Tj 0 -12 Td (MD5Check: ed52) Tj ET";

// A page of `content` (object 4), its font object 5.
std::vector<std::string> OnePage(const std::string& content) {
  // The order matters: element i becomes object i + 1 in Document. Tests change an object by its
  // index, and what they push back becomes object 6 and onwards.
  return {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
          content, kFont};
}

TEST(PdfText, ReadsOrNamesHostileDocumentsWithinTheBudget) {
  const std::string plain = Document(OnePage(Stream("", kText)));
  // 80 MiB of one repeated byte deflates to a small file that is still larger than 64 MiB once
  // inflated.
  const std::string spaces(std::size_t{80} << 20, ' ');
  const std::string bomb = Deflate(spaces);
  std::vector<std::string> looped = OnePage(Stream("", kText));
  // The page tree node lists itself as its first kid, before the real page.
  looped[1] = "<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 1 >>";
  std::vector<std::string> self_length =
      OnePage("<< /Length 4 0 R >>\nstream\n" + kText + "\nendstream");
  std::vector<std::string> chain = OnePage(Stream("", kText));
  // Objects 5 and 6 now refer only to each other, so the page's font never resolves to a
  // dictionary.
  chain[4] = "6 0 R";
  chain.push_back("5 0 R");
  std::vector<std::string> two_pages = OnePage(Stream("", kText));
  two_pages[1] = "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>";
  two_pages.push_back("<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>");
  two_pages.push_back(Stream("/Filter /FlateDecode", "not zlib at all"));
  // The page itself draws no text, only the form. The form's content shows kText and then draws
  // the form again, so the text comes out only if the form is entered, and reading ends only if
  // the repeat is stopped.
  std::vector<std::string> form = OnePage(Stream("", "/X1 Do"));
  form[2] =
      "<< /Type /Page /Resources << /XObject << /X1 6 0 R >> /Font << /F1 5 0 R >> >> "
      "/Contents 4 0 R >>";
  form.push_back(
      Stream("/Type /XObject /Subtype /Form /Resources << /XObject << /X1 6 0 R >> "
             "/Font << /F1 5 0 R >> >>",
             kText + " /X1 Do"));

  // Each stream's length is in the next stream, 20000 deep.
  std::vector<std::string> length_chain =
      OnePage("<< /Length 6 0 R >>\nstream\n" + kText + "\nendstream");
  // k is the number of the object being added, as OnePage already made 1 to 5. The last one,
  // 20005, refers to object 20006, which doesn't exist, so no length in the chain ever resolves;
  // the text is still expected.
  for (int k = 6; k < 20006; ++k) {
    length_chain.push_back("<< /Length " + std::to_string(k + 1) + " 0 R >>\nstream\nx\nendstream");
  }

  struct Case {
    const char* name;
    std::string bytes;
    std::uint64_t least_budget;
    // False leaves the text unchecked; it does not require that the text be absent.
    bool reads_text;  // the two lines of kText come out
    // The reason of the first problem; nullopt requires that there be no problem at all.
    std::optional<DocumentUnread> problem;
  };
  const std::uint64_t kRoomy = WorkBudget::kLeast;
  // The unclosed trailers make a file of about 180 KB, but parsing each of the 20000 to the end
  // would pass over some 1.8 billion bytes, hence the low budget there. The same bomb is used
  // twice, once with a low budget and once with the roomy one, and must be named as too large both
  // times.
  const std::vector<Case> cases = {
      {"plain", plain, kRoomy, true, std::nullopt},
      {"truncated in its content", plain.substr(0, plain.find("Td (MD5")), kRoomy, false,
       DocumentUnread::kUndecodable},
      {"truncated in its header", plain.substr(0, 12), kRoomy, false, DocumentUnread::kUndecodable},
      {"not a PDF", "%!PS-Adobe-3.0\n", kRoomy, false, DocumentUnread::kUndecodable},
      {"trailers, each open to the end", "%PDF-1.4\n" + Repeated("trailer<<", 20000), 1 << 20,
       false, DocumentUnread::kUndecodable},
      {"cross-reference offsets wrong", Document(OnePage(Stream("", kText)), 37), kRoomy, true,
       std::nullopt},
      {"startxref past the end",
       plain.substr(0, plain.rfind("startxref")) + "startxref\n99999999\n", kRoomy, true,
       std::nullopt},
      {"page tree loops", Document(looped), kRoomy, true, DocumentUnread::kUndecodable},
      {"references in a circle", Document(chain), kRoomy, false, std::nullopt},
      {"a stream whose length is itself", Document(self_length), kRoomy, true, std::nullopt},
      {"a huge claimed length",
       Document(OnePage("<< /Length 99999999999999 >>\nstream\n" + kText + "\nendstream")), kRoomy,
       true, std::nullopt},
      {"lengths in a chain of streams", Document(length_chain), kRoomy, true, std::nullopt},
      {"a form that draws itself", Document(form), kRoomy, true, std::nullopt},
      {"one page broken, the other read", Document(two_pages), kRoomy, true,
       DocumentUnread::kUndecodable},
      {"a Flate bomb past the budget", Document(OnePage(Stream("/Filter /FlateDecode", bomb))),
       1 << 20, false, DocumentUnread::kTooLarge},
      {"a stream over 64 MiB", Document(OnePage(Stream("/Filter /FlateDecode", bomb))), kRoomy,
       false, DocumentUnread::kTooLarge},
      {"arrays nested without end",
       Document(OnePage(Stream("", std::string(200000, '[') + std::string(200000, ']') + kText))),
       kRoomy, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkBudget budget(c.bytes.size(), c.least_budget);
    const DocumentText text = ReadPdfText(c.bytes, budget);
    if (c.reads_text) {
      EXPECT_TRUE(HoldsInOrder(text.text, {"TsxzL2gJslD6pBvd", "MD5Check: ed52"}));
    }
    if (c.problem) {
      // The next check indexes the first problem, so an empty list has to stop the test here.
      ASSERT_FALSE(text.problems.empty()) << text.text;
      EXPECT_EQ(text.problems[0].reason, *c.problem) << Problems(text);
    } else {
      EXPECT_TRUE(text.problems.empty()) << Problems(text);
    }
  }
}

// How a content stream's text comes out: a line for each baseline, a space
// for a wide gap, marked content read as its ActualText.
TEST(PdfText, ReadsTheLinesAndWordsOfAContentStream) {
  // Courier's glyphs are 600/1000 of the font size wide, so at size 10 "ab" runs from x 72 to 84.
  // A Tm to 84 therefore continues the word, while "40 0 Td", counted from the line's start, goes
  // to 112 and leaves a gap of 28. In TJ, -30 opens 0.3 units and -600 opens 6, a whole glyph,
  // which gives the space.
  const struct {
    const char* content;
    const char* text;
  } cases[] = {
      {"BT /F1 10 Tf 72 700 Td (ab) Tj (cd) Tj ET", "abcd\n"},
      {"BT /F1 10 Tf 72 700 Td (ab) Tj 0 -12 Td (cd) Tj ET", "ab\ncd\n"},
      {"BT /F1 10 Tf 12 TL 72 700 Td (ab) Tj T* (cd) Tj (ef) ' ET", "ab\ncd\nef\n"},
      {"BT /F1 10 Tf 72 700 Td [(ab) -30 (cd) -600 (ef)] TJ ET", "abcd ef\n"},
      {"BT /F1 10 Tf 72 700 Td (ab) Tj 40 0 Td (cd) Tj ET", "ab cd\n"},
      {"BT /F1 10 Tf 1 0 0 1 72 700 Tm (ab) Tj 1 0 0 1 84 700 Tm (cd) Tj ET", "abcd\n"},
      {"/Span <</ActualText <FEFF4EAC>>> BDC BT /F1 10 Tf 72 700 Td (x) Tj ET EMC",
       "\xE4\xBA\xAC\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    WorkBudget budget;
    const DocumentText text = ReadPdfText(Document(OnePage(Stream("", c.content))), budget);
    // Compared whole, so an extra space, line or missing final newline fails too. In the
    // ActualText case the "x" drawn must not appear, only U+4EAC in UTF-8.
    EXPECT_EQ(text.text, c.text);
  }
}

TEST(PdfText, NamesTheBrokenPage) {
  std::vector<std::string> objects = OnePage(Stream("", kText));
  objects[1] = "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>";
  objects.push_back("<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>");
  // Nine one bits make the LZW code 511, which no decoder's table holds at the start of a stream,
  // so the data can't be decoded.
  objects.push_back(Stream("/Filter /LZWDecode", std::string("\xFF\xFF\xFF\xFF", 4)));
  WorkBudget budget;
  const DocumentText text = ReadPdfText(Document(objects), budget);
  ASSERT_EQ(text.problems.size(), 1u) << Problems(text);
  // The number is the page's place in the document, not its object number, which is 6.
  EXPECT_TRUE(text.problems[0].detail.starts_with("page 2: ")) << text.problems[0].detail;
}

TEST(PdfText, IsPdfStartLooksAtTheFirstKilobyte) {
  EXPECT_TRUE(IsPdfStart("%PDF-1.7\n"));
  // The marker starts at byte 1000 and ends within the first 1024 bytes; in the next check it
  // starts just past them.
  EXPECT_TRUE(IsPdfStart(std::string(1000, ' ') + "%PDF-1.4"));
  EXPECT_FALSE(IsPdfStart(std::string(1024, ' ') + "%PDF-1.4"));
  // The four letters alone are not enough without what follows them in a header.
  EXPECT_FALSE(IsPdfStart("%PDF"));
}

}  // namespace
