// The text of OOXML, OpenDocument and Word 97 documents: documents that
// LibreOffice, pandoc and Word 8.0 wrote (fixtures/documents/, written by
// make_office_documents.sh and read first by check_office_documents.sh)
// must give the report's lines as whole lines, in order; hostile documents,
// built here, must end in a named problem, bounded, never a crash.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cfb_builder.h"
#include "inspect/documents/office_text.h"
#include "inspect/documents/word_text.h"
#include "inspect/outlook/cfb.h"
#include "inspect/text/work_budget.h"
#include "tnef_builder.h"

namespace {

// Feeds documents to ReadZipDocumentText and ReadWordText and checks both the text they return and
// the problems they list. Files on disk are compared with the lines picked out of report.txt,
// while small zips and compound files are assembled in memory by Zip, CompoundFileOf and BuildWord
// so that a single field can be made wrong. Each read gets its own WorkBudget, sized from the
// input, and the ReadZip and ReadWord helpers let a case lower its floor so that the limit is
// reached with little data. The builders write fixed offsets that some tests repeat as plain
// numbers, so a change of layout in a builder must be carried into those tests.
const std::filesystem::path kFixtures = HF_DOCUMENT_FIXTURES;

// Binary mode keeps the bytes as they are on disk. The check is an EXPECT because the ASSERT
// macros cannot be used in a function that returns a value; an unopened file therefore records a
// failure and gives an empty string, and the caller runs on.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Strips only spaces and tabs, so a carriage return at the end of a line stays and would make a
// whole-line comparison fail. The result points into the caller's text and must not outlive it.
std::string_view TrimBlanks(std::string_view line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
    line.remove_prefix(1);
  }
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
    line.remove_suffix(1);
  }
  return line;
}

// A newline ends a line rather than separating two, so "a\n\nb\n" gives "a", "" and "b" with no
// empty line after the last, and empty text gives no lines at all.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    // find gives npos when the last line has no newline; taking the smaller of that and the size
    // makes the rest of the text the last line.
    const std::size_t end = std::min(text.find('\n'), text.size());
    lines.emplace_back(TrimBlanks(text.substr(0, end)));
    // remove_prefix past the end is undefined, so the step over the newline is clipped when there
    // is none to step over.
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
}

// The lines a report parser must find: the fingerprint block and MD5Check.
std::vector<std::string> ReportLines() {
  std::vector<std::string> wanted;
  for (const std::string& line : Lines(ReadFile(kFixtures / "report.txt"))) {
    // A block line is 8 to 16 characters, all ASCII letters or digits. The test sees the trimmed
    // line, so indentation does not matter, but a space or a mark inside the line rules it out,
    // which is what keeps ordinary sentences from matching.
    const bool block = line.size() >= 8 && line.size() <= 16 &&
                       line.find_first_not_of(
                           "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                           "0123456789") == std::string::npos;
    if (block || line.starts_with("MD5Check: ")) {
      wanted.push_back(line);
    }
  }
  return wanted;
}

// Whether `text` holds `wanted`, in order, each a whole line (blanks around
// it aside).
::testing::AssertionResult HoldsInOrder(std::string_view text,
                                        const std::vector<std::string>& wanted) {
  // One pass moves `next` forward by at most one for each line read. Other lines may stand between
  // the wanted ones, and a line wanted twice must occur twice. An empty `wanted` succeeds at once,
  // so callers must make sure that they have something to look for.
  const std::vector<std::string> lines = Lines(text);
  std::size_t next = 0;
  for (const std::string& line : lines) {
    if (next < wanted.size() && line == wanted[next]) {
      ++next;
    }
  }
  if (next == wanted.size()) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "line \"" << wanted[next] << "\" not read, in:\n" << text;
}

// Gives one line per problem, the reason as its enum number followed by the detail, for use in
// failure messages.
std::string Describe(const DocumentText& text) {
  std::string all;
  for (const DocumentProblem& problem : text.problems) {
    all += std::to_string(static_cast<int>(problem.reason)) + " " + problem.detail + "\n";
  }
  return all;
}

// --- the writers' documents ----------------------------------------------------

struct WrittenDocument {
  const char* file;
  // Besides being the expected kind, this value picks the reader: kNone sends the file to
  // ReadWordText, any other value to ReadZipDocumentText.
  ZipDocument zip;  // kNone: a Word 97 document
};

constexpr WrittenDocument kWritten[] = {
    {"licence-request-lo.docx", ZipDocument::kWordprocessing},
    {"licence-request-pandoc.docx", ZipDocument::kWordprocessing},
    {"licence-request-lo.odt", ZipDocument::kOdfText},
    {"licence-request-pandoc.odt", ZipDocument::kOdfText},
    {"licence-sheet-lo.xlsx", ZipDocument::kSpreadsheet},
    {"licence-sheet-lo.ods", ZipDocument::kOdfSpreadsheet},
    {"licence-slides-pandoc.pptx", ZipDocument::kPresentation},
    {"licence-slides-lo.odp", ZipDocument::kOdfPresentation},
    {"licence-request-lo.doc", ZipDocument::kNone},
};

TEST(OfficeText, WritersDocumentsGiveTheReportAsWholeLines) {
  const std::vector<std::string> wanted = ReportLines();
  // Without this count a change to report.txt or to the filter in ReportLines could leave nothing
  // to look for, and HoldsInOrder would then pass for every document.
  ASSERT_EQ(wanted.size(), 6U);
  for (const WrittenDocument& written : kWritten) {
    SCOPED_TRACE(written.file);
    const std::string bytes = ReadFile(kFixtures / written.file);
    WorkBudget budget(bytes.size());
    DocumentText text;
    if (written.zip == ZipDocument::kNone) {
      EXPECT_EQ(CompoundDocumentOf(CompoundFile(bytes)), CompoundDocument::kWord);
      text = ReadWordText(bytes, budget);
    } else {
      // Only the first 4096 bytes are handed over, so the kind has to be recognisable from the
      // start of the file, without the zip's central directory, which comes at the end.
      EXPECT_EQ(ZipDocumentOf(std::string_view(bytes).substr(0, 4096)), written.zip);
      EXPECT_EQ(ZipDocumentNamed(written.file), written.zip);
      text = ReadZipDocumentText(bytes, budget);
    }
    EXPECT_TRUE(text.problems.empty()) << Describe(text);
    EXPECT_TRUE(HoldsInOrder(text.text, wanted));
    // The form's other text is read too, UTF-8 and entities undone.
    if (written.file != std::string_view("licence-sheet-lo.xlsx") &&
        written.file != std::string_view("licence-sheet-lo.ods")) {
      EXPECT_NE(text.text.find("Example & Co."), std::string::npos) << text.text;
    }
  }
}

TEST(OfficeText, WordsOwnDocumentsReadWithoutProblems) {
  for (const char* file : {"word8-techlib-nov99.doc", "word8-techlib-dec99-jan00.doc"}) {
    SCOPED_TRACE(file);
    const std::string bytes = ReadFile(kFixtures / file);
    WorkBudget budget(bytes.size());
    EXPECT_EQ(CompoundDocumentOf(CompoundFile(bytes)), CompoundDocument::kWord);
    const DocumentText text = ReadWordText(bytes, budget);
    EXPECT_TRUE(text.problems.empty()) << Describe(text);
    // antiword and catdoc read no words in them: a few paragraph marks.
    EXPECT_EQ(text.text.find_first_not_of(" \t\n"), std::string::npos) << text.text;
  }
}

TEST(OfficeText, KindsByNameAndStart) {
  // The capitals check that the extension is matched without regard to case.
  EXPECT_EQ(ZipDocumentNamed("Form.DOCM"), ZipDocument::kWordprocessing);
  EXPECT_EQ(ZipDocumentNamed("deck.ppsx"), ZipDocument::kPresentation);
  EXPECT_EQ(ZipDocumentNamed("drawing.odg"), ZipDocument::kOdfOther);
  EXPECT_EQ(ZipDocumentNamed("archive.zip"), ZipDocument::kNone);
  EXPECT_EQ(ZipDocumentNamed("noextension"), ZipDocument::kNone);
  EXPECT_EQ(ZipDocumentOf(""), ZipDocument::kNone);
  // The signature alone marks a zip but tells nothing of what is inside, so the answer is kNone
  // and not a guess.
  EXPECT_EQ(ZipDocumentOf("PK\x03\x04"), ZipDocument::kNone);
  // A cut-short start says nothing rather than reading past it.
  const std::string docx = ReadFile(kFixtures / "licence-request-lo.docx");
  // The fixed part of a zip's local header takes 30 bytes, so 40 leave just ten for the entry's
  // name and whatever follows it.
  EXPECT_EQ(ZipDocumentOf(std::string_view(docx).substr(0, 40)), ZipDocument::kNone);
}

// --- zips built here -------------------------------------------------------------

struct Entry {
  // For Zip this is a path inside the archive; CompoundFileOf uses the same struct, and there it
  // is a stream's name.
  std::string name;
  std::string bytes;
};

struct ArchiveWriteFree {
  void operator()(archive* a) const { archive_write_free(a); }
};

// A zip of `entries`, deflated (or stored), written by libarchive.
std::string Zip(const std::vector<Entry>& entries, bool stored = false) {
  // The output buffer is fixed at 8 MiB and does not grow, so the finished zip must fit in it. An
  // entry may be larger than that as long as it deflates well, as a long run of one letter does.
  std::string out(std::size_t{8} << 20, '\0');
  std::size_t used = 0;
  const std::unique_ptr<archive, ArchiveWriteFree> zip(archive_write_new());
  archive_write_set_format_zip(zip.get());
  if (stored) {
    archive_write_zip_set_compression_store(zip.get());
  }
  archive_write_open_memory(zip.get(), out.data(), out.size(), &used);
  for (const Entry& entry : entries) {
    archive_entry* header = archive_entry_new();
    archive_entry_set_pathname(header, entry.name.c_str());
    archive_entry_set_filetype(header, AE_IFREG);
    archive_entry_set_perm(header, 0644);
    archive_entry_set_size(header, static_cast<la_int64_t>(entry.bytes.size()));
    archive_write_header(zip.get(), header);
    archive_write_data(zip.get(), entry.bytes.data(), entry.bytes.size());
    archive_entry_free(header);
  }
  archive_write_close(zip.get());
  // Cuts off the unused zeros of the buffer, so that the end-of-central-directory record is the
  // last thing in the file and the size given to WorkBudget is the real one.
  out.resize(used);
  return out;
}

// Names /word/document.xml as the main part. A zip that holds this entry and not the part itself
// is how the missing main part is tested.
const std::string kContentTypes =
    R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Override PartName="/word/document.xml" ContentType="application/)"
    R"(vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>)";

// The body is pasted in unescaped and unchecked, so a caller can leave tags open or break off
// inside one to get broken XML within a sound zip.
std::string Docx(const std::string& body) {
  return Zip({{"[Content_Types].xml", kContentTypes},
              {"word/document.xml",
               R"(<w:document xmlns:w="w"><w:body>)" + body + "</w:body></w:document>"}});
}

// The mimetype entry comes first and the zip is stored, not deflated, as OpenDocument asks of that
// entry, so the type stands in plain bytes near the start of the file. The manifest is added only
// when a test supplies one.
std::string Odt(const std::string& body, const std::string& manifest = "") {
  std::vector<Entry> entries{
      {"mimetype", "application/vnd.oasis.opendocument.text"},
      {"content.xml", "<office:document-content><office:body><office:text>" + body +
                          "</office:text></office:body></office:document-content>"}};
  if (!manifest.empty()) {
    entries.push_back({"META-INF/manifest.xml", manifest});
  }
  return Zip(entries, true);
}

// Sheet 2 is put in the archive before sheet 1, so text in sheet order shows that the reader goes
// by the number and not by the place in the zip. The content types list no parts at all, so
// nothing about the workbook can be learned from them.
std::string Xlsx(const std::string& shared, const std::string& sheet) {
  return Zip({{"[Content_Types].xml", "<Types/>"},
              {"xl/workbook.xml", "<workbook/>"},
              {"xl/sharedStrings.xml", "<sst>" + shared + "</sst>"},
              {"xl/worksheets/sheet2.xml",
               "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>second"
               "</t></is></c></row></sheetData></worksheet>"},
              {"xl/worksheets/sheet1.xml",
               "<worksheet><sheetData>" + sheet + "</sheetData></worksheet>"}});
}

// Sets the "encrypted" bit of the general purpose flags of the entry `name`
// in its local and central headers.
std::string MarkedEncrypted(std::string zip, std::string_view name) {
  // The bound leaves room for the longer central header and the name after it, so neither branch
  // indexes past the end. No header is missed by it, because the 22-byte end record follows the
  // last one.
  for (std::size_t at = 0; at + 46 + name.size() < zip.size(); ++at) {
    if (zip.compare(at, 4, "PK\x03\x04") == 0 && zip.compare(at + 30, name.size(), name) == 0) {
      zip[at + 6] = static_cast<char>(zip[at + 6] | 1);
    } else if (zip.compare(at, 4, "PK\x01\x02") == 0 &&
               zip.compare(at + 46, name.size(), name) == 0) {
      zip[at + 8] = static_cast<char>(zip[at + 8] | 1);
    }
  }
  return zip;
}

// `least` is handed to WorkBudget beside the input's size. Tests pass a smaller value so that the
// allowance runs out on a modest document.
DocumentText ReadZip(const std::string& bytes, std::uint64_t least = WorkBudget::kLeast) {
  WorkBudget budget(bytes.size(), least);
  return ReadZipDocumentText(bytes, budget);
}

TEST(OfficeText, ZipDocumentsLinesAsTheFormatsMarkThem) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  };
  // In the docx case the empty paragraph adds no blank line between "c" and "<d>". In the xlsx
  // case index 1 gives "rich", joined from its two runs without the phonetic "no", and index 0
  // gives "shared"; the plain number 42 and the index 99, past the two strings there are, give
  // neither text nor a problem.
  const Case cases[] = {
      {"docx runs, tabs, breaks; tab stops and deleted text are no text",
       Docx(R"(<w:p><w:pPr><w:tabs><w:tab w:val="left"/></w:tabs></w:pPr><w:r><w:t>a</w:t>)"
            R"(<w:tab/><w:t xml:space="preserve"> b &amp; &#x263A;&#65;</w:t><w:br/><w:t>c</w:t>)"
            R"(<w:delText>gone</w:delText></w:r></w:p><w:p/><w:p><w:r><w:t><![CDATA[<d>]]></w:t>)"
            R"(</w:r></w:p>)"),
       "a\t b & \xE2\x98\xBA"
       "A\nc\n<d>\n"},
      {"odt spaces, tabs, line breaks, headings; whitespace collapses",
       Odt(R"(<text:h>Title</text:h><text:p>  one
   two<text:s text:c="3"/>x<text:tab/>y<text:line-break/>z</text:p>)"),
       "Title\none two   x\ty\nz\n"},
      {"xlsx shared, inline and formula strings, sheets in number order, numbers left out",
       Xlsx("<si><t>shared</t></si><si><r><t>ri</t></r><r><t>ch</t></r><rPh><t>no</t></rPh></si>",
            R"(<row><c r="A1" t="s"><v>1</v></c><c t="n"><v>42</v></c><c t="s"><v>0</v></c>)"
            R"(<c t="str"><f>A1</f><v>formula</v></c><c t="s"><v>99</v></c></row>)"),
       "rich\nshared\nformula\nsecond\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DocumentText text = ReadZip(c.bytes);
    EXPECT_TRUE(text.problems.empty()) << Describe(text);
    EXPECT_EQ(text.text, c.text);
  }
}

TEST(OfficeText, HostileZipsAreBoundedAndNamed) {
  const std::string docx = ReadFile(kFixtures / "licence-request-lo.docx");
  // These elements are opened and never closed, so the nesting is 100000 deep. The case expects
  // the depth to be reported, which means reading must stop before the missing end tags matter.
  std::string deep;
  for (int i = 0; i < 100000; ++i) {
    deep += "<w:r>";
  }
  // With the 4096-byte shared string used below, 20000 cells would write 81,920,000 bytes from a
  // file that deflates to very little. The cost lies in the text produced and not in the size of
  // any part.
  std::string wide_cells;
  for (int i = 0; i < 20000; ++i) {
    wide_cells += "<c t=\"s\"><v>0</v></c>";
  }
  // Each case carries its own budget floor: those that must run into the work limit lower it to 1
  // or 4 MiB, the others keep kLeast so that their own fault is found first.
  struct Case {
    const char* name;
    std::string bytes;
    std::uint64_t least_budget;
    DocumentUnread reason;
    // An empty string is found in any detail, so those cases check the reason alone.
    const char* detail;  // within the problem's words
  };
  const Case cases[] = {
      {"not a zip", "just some text", WorkBudget::kLeast, DocumentUnread::kUndecodable,
       "not an OOXML or OpenDocument file"},
      {"a zip of no document", Zip({{"notes.txt", "hello"}}), WorkBudget::kLeast,
       DocumentUnread::kUndecodable, "not an OOXML or OpenDocument file"},
      {"cut short", docx.substr(0, docx.size() / 2), WorkBudget::kLeast,
       DocumentUnread::kUndecodable, ""},
      {"central directory's offsets wrong",
       [&] {
         std::string broken = docx;
         // The search runs from the back because the end record is the last structure in a zip.
         const std::size_t end = broken.rfind("PK\x05\x06");
         broken[end + 16] = '\x7F';  // where the central directory starts
         return broken;
       }(),
       WorkBudget::kLeast, DocumentUnread::kUndecodable, ""},
      {"a part that inflates past the largest read",
       Docx("<w:p><w:r><w:t>" + std::string(kLargestZipPart, 'x') + "</w:t></w:r></w:p>"),
       WorkBudget::kLeast, DocumentUnread::kTooLarge, "word/document.xml"},
      {"a part that inflates past the file's work budget",
       Docx("<w:p><w:r><w:t>" + std::string(std::size_t{4} << 20, 'x') + "</w:t></w:r></w:p>"),
       1 << 20, DocumentUnread::kTooLarge, "the work allowed"},
      {"a shared string written by many cells",
       Xlsx("<si><t>" + std::string(4096, 's') + "</t></si>", "<row>" + wide_cells + "</row>"),
       4 << 20, DocumentUnread::kTooLarge, "the work allowed"},
      {"XML nested deep", Docx("<w:p>" + deep), WorkBudget::kLeast, DocumentUnread::kUndecodable,
       "nests deeper"},
      {"XML broken", Docx("<w:p><w:r><w:t>kept</w:t><w:t"), WorkBudget::kLeast,
       DocumentUnread::kUndecodable, "XML is broken"},
      {"an encrypted entry",
       MarkedEncrypted(
           Zip({{"[Content_Types].xml", kContentTypes}, {"word/document.xml", "<w:p/>"}}, true),
           "word/document.xml"),
       WorkBudget::kLeast, DocumentUnread::kEncrypted, "word/document.xml"},
      {"OpenDocument content encrypted",
       Odt("<text:p>cipher</text:p>",
           R"(<manifest:manifest><manifest:file-entry manifest:full-path="content.xml">)"
           R"(<manifest:encryption-data/></manifest:file-entry></manifest:manifest>)"),
       WorkBudget::kLeast, DocumentUnread::kEncrypted, "content.xml"},
      {"a main part missing", Zip({{"[Content_Types].xml", kContentTypes}}), WorkBudget::kLeast,
       DocumentUnread::kUndecodable, "word/document.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DocumentText text = ReadZip(c.bytes, c.least_budget);
    // Must be an ASSERT: the next lines call front(), which is undefined on an empty list.
    ASSERT_FALSE(text.problems.empty()) << text.text;
    EXPECT_EQ(text.problems.front().reason, c.reason) << Describe(text);
    EXPECT_NE(text.problems.front().detail.find(c.detail), std::string::npos) << Describe(text);
    // Holds the text to the same measure in every case, a multiple of the input plus the case's
    // floor, even when a problem is reported and part of the text was kept.
    EXPECT_LE(text.text.size(), c.bytes.size() * WorkBudget::kTimesInput + c.least_budget);
  }
}

TEST(OfficeText, SpacesOfAHugeCountAreBounded) {
  // The count does not fit in 32 bits, so it tests both the parsing of the number and the cap on
  // the spaces written.
  const DocumentText text = ReadZip(Odt(R"(<text:p>a<text:s text:c="99999999999"/>b</text:p>)"));
  EXPECT_TRUE(text.problems.empty()) << Describe(text);
  EXPECT_LE(text.text.size(), 8192U);
  // Some spaces must survive on both sides, so dropping the element altogether would fail, and the
  // text after it must still be read.
  EXPECT_TRUE(text.text.starts_with("a  ") && text.text.ends_with(" b\n"));
}

// --- Word 97 documents built here ----------------------------------------------

using tnef_test::Put32;

// A compound file whose root holds `streams`, each in regular sectors after
// the FAT (sector 0) and the directory (sector 1).
std::string CompoundFileOf(const std::vector<Entry>& streams) {
  std::string directory = cfb_test::DirectoryEntry(
      "Root Entry", 5, cfb_test::kNoStream, cfb_test::kNoStream, 1, cfb_test::kEndOfChain, 0);
  std::string data;
  // Sector 0 is marked as a FAT sector and sector 1 as a directory chain of one sector. Entries
  // pushed later must follow in sector order, since the index in this vector is the sector number.
  std::vector<std::uint32_t> fat{0xFFFFFFFD, cfb_test::kEndOfChain};
  for (std::size_t i = 0; i < streams.size(); ++i) {
    // Data begins at sector 2, and `data` is a whole number of sectors each time this is reached,
    // so the division is exact.
    const std::uint32_t start = static_cast<std::uint32_t>(2 + data.size() / 512);
    // Rounds up, with one sector even for an empty stream. A stream of 1300 bytes takes 3 sectors;
    // starting at sector 2, its FAT entries are 3, 4 and end of chain.
    const std::size_t sectors = std::max<std::size_t>(1, (streams[i].bytes.size() + 511) / 512);
    for (std::size_t s = 0; s < sectors; ++s) {
      fat.push_back(s + 1 == sectors ? cfb_test::kEndOfChain
                                     : start + static_cast<std::uint32_t>(s) + 1);
    }
    std::string bytes = streams[i].bytes;
    bytes.resize(sectors * 512, '\0');
    data += bytes;
    // The streams hang on the root's child, entry 1, as a chain of right siblings: stream i is
    // directory entry i + 1 and points to i + 2, and the last points nowhere.
    const std::uint32_t next =
        i + 1 < streams.size() ? static_cast<std::uint32_t>(i + 2) : cfb_test::kNoStream;
    // The entry records the stream's true length, not the padded one, so the zeros that fill its
    // last sector are not part of the stream.
    directory +=
        cfb_test::DirectoryEntry(streams[i].name, 2, cfb_test::kNoStream, next, cfb_test::kNoStream,
                                 start, static_cast<std::uint32_t>(streams[i].bytes.size()));
  }
  directory.resize(512, '\0');
  std::string fat_sector;
  for (std::size_t i = 0; i < 128; ++i) {
    tnef_test::Append32(fat_sector, i < fat.size() ? fat[i] : cfb_test::kNoStream);
  }
  return cfb_test::Header() + fat_sector + directory + data;
}

// A Word 97 document's two streams: a FIB, then the text of each piece; the
// CLX in the table stream. Each piece: its text and whether it is 8-bit.
struct WordDocument {
  std::vector<std::pair<std::u16string, bool>> pieces;
  // Only the choice of table stream is set here. BuildWord names its table stream 1Table whatever
  // the flags say, so clearing this bit makes the document point at a stream that does not exist.
  std::uint16_t flags = 0x0200;  // fWhichTblStm: 1Table
  std::uint16_t n_fib = 0x00C1;
  std::int64_t ccp_text = -1;  // -1: all the pieces' characters
  std::string prcs;            // before the piece table
  // Changes made once laid out: the stream and the offset in it, the bytes.
  std::function<void(std::string& word, std::string& table)> spoil;
};

// The text of the pieces follows a header area of 0x800 bytes, so the first piece starts at offset
// 0x800 of the word stream. The table stream gets 16 bytes of padding and then the CLX: the Prcs,
// the byte 2, a 32-bit length, the character positions and the piece descriptors. Tests that
// change fields rely on these places.
std::string BuildWord(const WordDocument& document) {
  std::string word(0x800, '\0');
  word[0] = '\xEC';
  word[1] = '\xA5';
  word[2] = static_cast<char>(document.n_fib & 0xFF);
  word[3] = static_cast<char>(document.n_fib >> 8);
  word[0x0A] = static_cast<char>(document.flags & 0xFF);
  word[0x0B] = static_cast<char>(document.flags >> 8);
  word[32] = 14;  // csw
  // Each count is followed by its array: 14 16-bit values take 28 bytes, 22 32-bit values take 88.
  // That puts cslw at 62, rg_lw at 64, cb_at at 152 and rg_fc_lcb at 154; the tests below write 64
  // and 154 out as numbers.
  const std::size_t cslw_at = 34 + 28;
  word[cslw_at] = 22;  // cslw
  const std::size_t rg_lw = cslw_at + 2;
  const std::size_t cb_at = rg_lw + 88;
  word[cb_at] = 93;  // cbRgFcLcb
  const std::size_t rg_fc_lcb = cb_at + 2;

  std::string plc_cps, plc_pcds;
  std::uint32_t cp = 0;
  for (const auto& [piece, eight_bit] : document.pieces) {
    tnef_test::Append32(plc_cps, cp);
    // Positions count 16-bit units, not bytes or whole characters, so an emoji counts as two and
    // an 8-bit piece advances by the same amount as a 16-bit one of equal length.
    cp += static_cast<std::uint32_t>(piece.size());
    std::uint32_t fc = static_cast<std::uint32_t>(word.size());
    for (const char16_t unit : piece) {
      // An 8-bit piece keeps just the low byte of each unit, so its text must stay at or below
      // U+00FF.
      word.push_back(static_cast<char>(unit & 0xFF));
      if (!eight_bit) {
        word.push_back(static_cast<char>(unit >> 8));
      }
    }
    if (eight_bit) {
      // An 8-bit piece is stored as twice its byte offset with bit 30 set, so offset 0x800 becomes
      // 0x40001000. A 16-bit piece stores the plain offset.
      fc = (fc * 2) | 0x40000000;
    }
    tnef_test::Append16(plc_pcds, 0);
    tnef_test::Append32(plc_pcds, fc);
    tnef_test::Append16(plc_pcds, 0);
  }
  // The positions need one more entry than there are pieces, because each piece ends where the
  // next begins; this last one closes the final piece.
  tnef_test::Append32(plc_cps, cp);
  Put32(word, rg_lw + 12,
        document.ccp_text < 0 ? cp : static_cast<std::uint32_t>(document.ccp_text));

  std::string table(16, '\0');
  const auto fc_clx = static_cast<std::uint32_t>(table.size());
  table += document.prcs;
  table.push_back('\x02');
  tnef_test::Append32(table, static_cast<std::uint32_t>(plc_cps.size() + plc_pcds.size()));
  table += plc_cps + plc_pcds;
  // Pair 33 of the offset and length pairs locates the CLX: its offset goes to byte 418 of the
  // word stream and its length to 422.
  Put32(word, rg_fc_lcb + 8 * 33, fc_clx);
  Put32(word, rg_fc_lcb + 8 * 33 + 4, static_cast<std::uint32_t>(table.size() - fc_clx));
  if (document.spoil) {
    document.spoil(word, table);
  }
  return CompoundFileOf({{"WordDocument", word}, {"1Table", table}});
}

DocumentText ReadWord(const std::string& bytes, std::uint64_t least = WorkBudget::kLeast) {
  WorkBudget budget(bytes.size(), least);
  return ReadWordText(bytes, budget);
}

TEST(OfficeText, WordPiecesFieldsAndMarks) {
  WordDocument document;
  // The length is given because the bytes hold a zero, at which a plain string literal would end:
  // one type byte, the size 2 in two bytes, then two bytes of content.
  document.prcs = std::string("\x01\x02\x00\xAB\xCD", 5);  // a Prc passed over
  document.pieces = {
      {u"Caf\u00E9 \x13 HYPERLINK \"x\" \x14link\x15 end\r", true},
      {u"cell\x07row\x07\x07tab\there\vnext \U0001F600\r", false},
      {u"\x13 PAGE \x15hidden instruction only\r", false},
  };
  const std::string bytes = BuildWord(document);
  EXPECT_EQ(CompoundDocumentOf(CompoundFile(bytes)), CompoundDocument::kWord);
  const DocumentText text = ReadWord(bytes);
  EXPECT_TRUE(text.problems.empty()) << Describe(text);
  // A field's instruction, between 0x13 and 0x14, is dropped and its result, up to 0x15, is kept;
  // a field without 0x14 has no result and vanishes whole. A cell mark ends a line, yet the second
  // of two in a row adds no blank one. The emoji's two units must be joined into one UTF-8
  // sequence of four bytes.
  EXPECT_EQ(text.text,
            "Caf\xC3\xA9 link end\ncell\nrow\ntab\there\nnext \xF0\x9F\x98\x80\n"
            "hidden instruction only\n");
}

TEST(OfficeText, HostileWordDocumentsAreBoundedAndNamed) {
  // Starts each time from the same valid document: "first\r" in 8 bits and "second\r" in 16, with
  // positions 0, 6 and 13. The change made by `spoil` is then the sole reason for the problem
  // reported.
  const auto spoiled = [](std::function<void(std::string&, std::string&)> spoil) {
    WordDocument document;
    document.pieces = {{u"first\r", true}, {u"second\r", false}};
    document.spoil = std::move(spoil);
    return BuildWord(document);
  };
  const auto fc_of_piece = [](std::string& table, std::size_t piece, std::uint32_t fc) {
    // The CLX is at 16: clxt, lcb, three CPs, then the PCDs.
    Put32(table, 16 + 5 + 12 + 8 * piece + 2, fc);
  };
  // One piece's bytes, which 2000 pieces of the piece table all point at.
  WordDocument overlapping;
  overlapping.pieces = {{std::u16string(4000, u'a'), false}};
  overlapping.spoil = [](std::string& word, std::string& table) {
    // 2000 pieces of 4000 units claim 8,000,000 characters, while the stream stores 4000. Each
    // piece is within bounds by itself, so no range check stops it and the work budget has to.
    constexpr std::uint32_t kPieces = 2000;
    std::string cps, pcds;
    for (std::uint32_t i = 0; i <= kPieces; ++i) {
      tnef_test::Append32(cps, i * 4000);
    }
    for (std::uint32_t i = 0; i < kPieces; ++i) {
      tnef_test::Append16(pcds, 0);
      tnef_test::Append32(pcds, 0x800);
      tnef_test::Append16(pcds, 0);
    }
    // Keeps the 16 bytes of padding, so the CLX still starts where the FIB says and only its
    // length and the character count need rewriting below.
    table.resize(16);
    table.push_back('\x02');
    tnef_test::Append32(table, static_cast<std::uint32_t>(cps.size() + pcds.size()));
    table += cps + pcds;
    Put32(word, 154 + 8 * 33 + 4, static_cast<std::uint32_t>(table.size() - 16));
    // Without a matching total the document would still claim 4000 characters, and the repeated
    // pieces would lie beyond the end of the main text.
    Put32(word, 64 + 12, kPieces * 4000);  // ccpText
  };
  struct Case {
    const char* name;
    std::string bytes;
    std::uint64_t least_budget;
    DocumentUnread reason;
    const char* detail;
  };
  const Case cases[] = {
      {"not a compound file", "plain words", WorkBudget::kLeast, DocumentUnread::kUndecodable,
       "not a compound file"},
      {"no WordDocument stream", CompoundFileOf({{"Workbook", "x"}}), WorkBudget::kLeast,
       DocumentUnread::kUndecodable, "WordDocument"},
      {"FIB not Word's", spoiled([](std::string& word, std::string&) { word[0] = 'x'; }),
       WorkBudget::kLeast, DocumentUnread::kUndecodable, "FIB"},
      {"encrypted", spoiled([](std::string& word, std::string&) { word[0x0B] |= 0x01; }),
       WorkBudget::kLeast, DocumentUnread::kEncrypted, "encrypted"},
      {"older than Word 97", spoiled([](std::string& word, std::string&) {
         // Sets the version to 0x0068, which is 104, in place of 0x00C1, which is 193.
         word[2] = 0x68;
         word[3] = 0;
       }),
       WorkBudget::kLeast, DocumentUnread::kNotRead, "older than Word 97"},
      {"FIB cut short", spoiled([](std::string& word, std::string&) {
         // Claims 0x7FFF 16-bit values, 65534 bytes, which is far more than the stream holds, so
         // the counts and arrays after them cannot be reached.
         word[32] = '\xFF';
         word[33] = '\x7F';
       }),
       WorkBudget::kLeast, DocumentUnread::kUndecodable, "cut short"},
      {"0Table named but missing", spoiled([](std::string& word, std::string&) { word[0x0B] = 0; }),
       WorkBudget::kLeast, DocumentUnread::kUndecodable, "0Table"},
      {"CLX beyond the table stream",
       spoiled([](std::string& word, std::string&) { Put32(word, 154 + 8 * 33, 0x7FFFFFF0); }),
       WorkBudget::kLeast, DocumentUnread::kUndecodable, "outside"},
      {"huge claimed piece table",
       spoiled([](std::string&, std::string& table) { Put32(table, 17, 0xFFFFFFF0); }),
       WorkBudget::kLeast, DocumentUnread::kUndecodable, "piece table is broken"},
      {"Prc of a wrong size", spoiled([](std::string&, std::string& table) {
         // Turns the piece table's type byte into that of a Prc and gives it a size of 0x7FFF,
         // which runs past the end of the table stream.
         table[16] = 0x01;
         table[17] = '\xFF';
         table[18] = 0x7F;
       }),
       WorkBudget::kLeast, DocumentUnread::kUndecodable, "piece table is broken"},
      {"CPs out of order",
       spoiled([](std::string&, std::string& table) { Put32(table, 16 + 5 + 4, 0x7FFFFFFF); }),
       WorkBudget::kLeast, DocumentUnread::kUndecodable, "out of order"},
      {"a piece beyond the stream",
       spoiled([&](std::string&, std::string& table) { fc_of_piece(table, 1, 0x3FFFFFF0); }),
       WorkBudget::kLeast, DocumentUnread::kUndecodable, "outside the WordDocument stream"},
      {"a compressed piece beyond the stream",
       spoiled([&](std::string&, std::string& table) { fc_of_piece(table, 0, 0x7FFFFFFE); }),
       WorkBudget::kLeast, DocumentUnread::kUndecodable, "outside the WordDocument stream"},
      {"pieces that share their bytes", BuildWord(overlapping), 1 << 20, DocumentUnread::kTooLarge,
       "the work allowed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DocumentText text = ReadWord(c.bytes, c.least_budget);
    // Stops here when no problem was listed, since front() below needs at least one.
    ASSERT_FALSE(text.problems.empty()) << text.text;
    EXPECT_EQ(text.problems.front().reason, c.reason) << Describe(text);
    EXPECT_NE(text.problems.front().detail.find(c.detail), std::string::npos) << Describe(text);
  }
}

// The contents are the same "x" in every case, so the stream's name alone decides the kind.
TEST(OfficeText, CompoundDocumentKinds) {
  struct Case {
    std::vector<Entry> streams;
    CompoundDocument kind;
  };
  const Case cases[] = {
      {{{"Workbook", "x"}}, CompoundDocument::kExcel},
      {{{"Book", "x"}}, CompoundDocument::kExcel},
      {{{"PowerPoint Document", "x"}}, CompoundDocument::kPowerPoint},
      {{{"__properties_version1.0", "x"}}, CompoundDocument::kOutlookItem},
      {{{"__substg1.0_0037001F", "x"}}, CompoundDocument::kOutlookItem},
      {{{"Contents", "x"}}, CompoundDocument::kOther},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompoundDocumentOf(CompoundFile(CompoundFileOf(c.streams))), c.kind)
        << c.streams.front().name;
  }
  // Bytes that are no compound file give kNone, which differs from kOther, the answer for a sound
  // compound file whose streams are not recognised.
  EXPECT_EQ(CompoundDocumentOf(CompoundFile("not one")), CompoundDocument::kNone);
}

}  // namespace
