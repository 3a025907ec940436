/*
 * Checks how fingerprint reports are read out of whatever text a licensee sends, from whole
 * reports to damaged, doubled or missing ones. A Sample holds one known report with its parts, and
 * tables of cases turn it into inputs through small functions, each row carrying the result it
 * expects. InspectReport is run with the key to compare the decoded values, ParseReport without
 * one to check the single report or the problem it names, and FindReports where an input may hold
 * several. Each test builds its own Sample, so the tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "inspect/decide/inspection.h"
#include "inspect/read/inspect_error.h"
#include "inspect/read/report_parser.h"
#include "report_fixtures.h"

namespace {

using fixtures::ReplaceAll;

// These two addresses help set the fingerprint's length, and so the line numbers written into the
// tables below. With them it fills five lines; another address could add a line and shift the
// expected numbers.
std::vector<std::string> Addresses() {
  return {"0242AC110002", "525400ABCDEF"};
}

// The members are initialised in the order they are declared, and the later ones read the earlier
// ones, so plain must stay first and fingerprint must come before digest. The report is encoded
// from plain a second time with the same default key, which is why its lines can be searched for
// pieces of fingerprint.
struct Sample {
  std::string plain = fixtures::Plain(fixtures::kUuid, Addresses());
  std::string fingerprint = fixtures::Fingerprint(plain);
  std::string report = fixtures::Report(plain);
  std::string digest = ComputeMd5Check(fingerprint);
};

// The fingerprint's lines as the report indents them.
std::string IndentedLines(const std::string& fingerprint) {
  // Cuts the fingerprint into rows of 16. For the last row substr takes what is left, so 72
  // characters give four rows of 16 and one of 8. An empty fingerprint gives an empty string.
  std::string lines;
  for (std::size_t at = 0; at < fingerprint.size(); at += 16) {
    lines += "    " + fingerprint.substr(at, 16) + "\n";
  }
  return lines;
}

// The test prints note when a row fails, so it should say what was done to the text. Set
// has_digest to false when mangle drops the MD5Check line: the test then demands that no digest is
// reported, rather than skipping the check.
struct MangledCase {
  const char* note;
  std::function<std::string(const Sample&)> mangle;
  bool has_digest;
};

// What licensees' mail and chat programs have been seen to do to a report.
std::vector<MangledCase> MangledCases() {
  // Whatever a row does to the text, the same fingerprint, addresses and processor values must
  // come out. The rows therefore change line ends, margins and surroundings, but no character of
  // the fingerprint itself.
  return {
      {"as the Linux program prints it", [](const Sample& s) { return s.report; }, true},
      {"CRLF line ends, as the Windows program prints it",
       [](const Sample& s) { return ReplaceAll(s.report, "\n", "\r\n"); }, true},
      {"bare CR line ends", [](const Sample& s) { return ReplaceAll(s.report, "\n", "\r"); }, true},
      {"quoted in a reply", [](const Sample& s) { return fixtures::Quoted(s.report, "> "); }, true},
      {"quoted twice, both styles",
       [](const Sample& s) { return fixtures::Quoted(fixtures::Quoted(s.report, "> "), ">"); },
       true},
      {"quoted with spaced markers",
       [](const Sample& s) { return fixtures::Quoted(s.report, "> > "); }, true},
      {"quoted with bars", [](const Sample& s) { return fixtures::Quoted(s.report, "| "); }, true},
      {"quoted with bars, no space",
       [](const Sample& s) { return fixtures::Quoted(s.report, "|"); }, true},
      {"quoted with colons", [](const Sample& s) { return fixtures::Quoted(s.report, ": "); },
       true},
      {"quoted with a bar inside a '>' quote",
       [](const Sample& s) { return fixtures::Quoted(fixtures::Quoted(s.report, "| "), "> "); },
       true},
      {"a colon-quoted reply quoting a mail that holds the report",
       [](const Sample& s) {
         // The unquoted line above also ends in a colon, the very sign that marks the quoted lines
         // here, and the quoted mail has words of its own before and after the report.
         return "On Monday Jane wrote:\n" +
                fixtures::Quoted("Here it is.\n\n" + s.report + "Jane\n", ": ");
       },
       true},
      {"indent turned into a tab and trailing spaces added",
       [](const Sample& s) { return ReplaceAll(ReplaceAll(s.report, "    ", "\t"), "\n", "  \n"); },
       true},
      {"indent turned into no-break spaces by an HTML mail",
       [](const Sample& s) { return ReplaceAll(s.report, "    ", "\xC2\xA0\xC2\xA0"); }, true},
      {"heading left out",
       [](const Sample& s) { return fixtures::WithoutLinesContaining(s.report, "as follows"); },
       true},
      {"closing line left out",
       [](const Sample& s) { return fixtures::WithoutLinesContaining(s.report, "Please visit"); },
       true},
      {"only the fingerprint lines and the MD5Check line",
       [](const Sample& s) { return IndentedLines(s.fingerprint) + "\nMD5Check: " + s.digest; },
       true},
      {"fingerprint pasted as one line, then its MD5Check",
       [](const Sample& s) { return s.fingerprint + "\nMD5Check: " + s.digest + "\n"; }, true},
      {"fingerprint pasted as one line and nothing else",
       [](const Sample& s) { return s.fingerprint; }, false},
      {"heading and fingerprint without the rest",
       [](const Sample& s) {
         // There is no MD5Check line to mark the end, so the fingerprint has to be accepted
         // without a check and the digest must come back empty.
         return "The current host fingerprint is as follows:\n\n" + IndentedLines(s.fingerprint);
       },
       false},
      {"every line joined into one by a chat program",
       [](const Sample& s) { return ReplaceAll(s.report, "\n", " "); }, true},
      {"empty lines removed by a chat program",
       [](const Sample& s) { return ReplaceAll(s.report, "\n\n", "\n"); }, true},
      {"digest and label in other case",
       [](const Sample& s) {
         // The result is compared with the digest as ComputeMd5Check wrote it, so the changed case
         // must not show in the value that is read.
         std::string upper = s.digest;
         for (char& c : upper) {
           // The cast to unsigned char is needed because toupper is undefined for negative values,
           // which a plain char can hold.
           c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         }
         return ReplaceAll(ReplaceAll(s.report, s.digest, upper), "MD5Check", "md5check");
       },
       true},
      {"saved by Windows PowerShell: UTF-16 with byte-order mark, CRLF",
       [](const Sample& s) {
         // The line ends are replaced before the text is widened. The other way round, a single CR
         // byte would be put in front of each LF byte and would break the two-byte pairs that
         // follow.
         return fixtures::Utf16LittleEndian(ReplaceAll(s.report, "\n", "\r\n"));
       },
       true},
      {"saved by Notepad: UTF-8 byte-order mark",
       [](const Sample& s) { return "\xEF\xBB\xBF" + s.report; }, true},
      {"inside a mail, with prose before and after",
       [](const Sample& s) {
         return "Hello,\n\nplease find our fingerprint below:\n\n" + s.report +
                "Kind regards,\nJane Doe\nACME Ltd.\n";
       },
       true},
      {"the licensee's own sentence reads like a heading, above the whole report",
       [](const Sample& s) { return "Hello, our host fingerprint is as follows:\n\n" + s.report; },
       true},
      {"the same, all joined into one line",
       [](const Sample& s) {
         // The join covers the added sentence and the report together, so two headings stand on
         // the same line ahead of one fingerprint. This must still count as one report.
         return ReplaceAll("Hello, our host fingerprint is as follows: " + s.report, "\n", " ");
       },
       true},
      {"a greeting right above the pasted lines",
       [](const Sample& s) {
         // No empty line parts the greeting from the fingerprint, so its letters must not be taken
         // for the fingerprint's first row.
         return "Hi John\n" + IndentedLines(s.fingerprint) + "MD5Check: " + s.digest + "\nThanks\n";
       },
       true},
      {"a reply quoting a mail that holds the report",
       [](const Sample& s) {
         return "Thanks, we will look into it.\n\nOn Monday Jane wrote:\n" +
                fixtures::Quoted("Here it is.\n\n" + s.report + "Jane\n", "> ");
       },
       true},
  };
}

TEST(ParseReport, ReadsReportsAsLicenseesSendThem) {
  const Sample sample;
  for (const MangledCase& c : MangledCases()) {
    SCOPED_TRACE(c.note);
    const std::string input = c.mangle(sample);
    // Declared outside the macro because the assignment inside ASSERT_NO_THROW has a scope of its
    // own, and the checks below need the result.
    Inspection inspection;
    ASSERT_NO_THROW(inspection = InspectReport(input, fixtures::kTestKey));
    EXPECT_EQ(inspection.report.fingerprint, sample.fingerprint);
    // This must be an ASSERT: the value is read through the optional just below. A failed ASSERT
    // leaves the whole test, so the rows after it are not run.
    ASSERT_EQ(inspection.report.digest.has_value(), c.has_digest);
    if (c.has_digest) {
      EXPECT_EQ(inspection.report.digest->value, sample.digest);
    }
    // The decoded values show that the key given was used and that the joined plain text was split
    // again at the right places, with the addresses in their order.
    EXPECT_EQ(inspection.decoded.uuid, fixtures::kUuid);
    EXPECT_EQ(inspection.decoded.addresses, Addresses());
    EXPECT_EQ(inspection.decoded.edx, fixtures::kEdx);
    EXPECT_EQ(inspection.decoded.eax, fixtures::kEax);
  }
}

// The report ParseReport reads in `input`, which must hold one.
ParsedReport Parsed(const std::string& input) {
  // The function returns a value, so the ASSERT macros, which need a void function, cannot be used
  // here. A refusal is recorded as a failure with its message, and an empty report is returned.
  ReportOutcome outcome = ParseReport(input);
  if (const auto* problem = std::get_if<InputProblem>(&outcome)) {
    ADD_FAILURE() << "refused: " << problem->message;
    return {};
  }
  return std::get<ParsedReport>(std::move(outcome));
}

TEST(ParseReport, NamesTheLinesItReadFrom) {
  const Sample sample;
  // Heading, empty line, five fingerprint lines (72 characters), empty line,
  // MD5Check.
  const ParsedReport plain = Parsed(sample.report);
  EXPECT_EQ(plain.first_line, 3u);
  EXPECT_EQ(plain.last_line, 7u);
  EXPECT_EQ(plain.digest->line, 9u);

  const ParsedReport mailed =
      Parsed("Hi John\n" + IndentedLines(sample.fingerprint) + "MD5Check: " + sample.digest + "\n");
  EXPECT_EQ(mailed.first_line, 2u) << "the greeting is not part of the fingerprint";
  EXPECT_EQ(mailed.digest->line, 7u);
}

// The expected line is counted from 1; 0 means that the problem belongs to no line, as for empty
// input. message_part is looked for inside the message, so it need hold only the words that
// matter, such as the column or the length.
struct BadCase {
  const char* note;
  std::function<std::string(const Sample&)> input;
  Problem problem;
  std::size_t line;
  const char* message_part;
};

// The MD5Check line keeps the digest of the unchanged fingerprint. With four spaces of indent and
// four characters before it, the insertion lands in column 9, and where it is several bytes long
// the message is expected to name the first.
std::string WithCharacterInLine(const Sample& s, std::string_view inserted) {
  // Into the second fingerprint line (line 4), after its fourth character.
  std::string report = s.report;
  report.insert(report.find(s.fingerprint.substr(16, 16)) + 4, inserted);
  return report;
}

std::vector<BadCase> BadCases() {
  return {
      {"empty input", [](const Sample&) { return std::string(); }, Problem::kNoFingerprint, 0,
       "no fingerprint found"},
      {"prose only",
       [](const Sample&) { return std::string("Hello,\nwhere do I find the fingerprint?\n"); },
       Problem::kNoFingerprint, 0, "no fingerprint found"},
      {"heading without fingerprint",
       [](const Sample&) {
         return std::string("The current host fingerprint is as follows:\n\nError: no adapter\n");
       },
       Problem::kNoFingerprint, 1, "heading"},
      {"MD5Check line with prose above",
       [](const Sample& s) { return "I could not copy it, sorry.\n\nMD5Check: " + s.digest; },
       Problem::kNoFingerprint, 3, "above the MD5Check"},
      {"a zero-width space inside a fingerprint line",
       [](const Sample& s) { return WithCharacterInLine(s, "\xE2\x80\x8B"); },
       Problem::kBadCharacter, 4, "column 9: byte 0xE2 is not a letter or digit"},
      {"a hyphen inside a fingerprint line",
       [](const Sample& s) { return WithCharacterInLine(s, "-"); }, Problem::kBadCharacter, 4,
       "column 9: '-' is not a letter or digit"},
      {"a stray character without heading: the digest no longer matches",
       [](const Sample& s) {
         return fixtures::WithoutLinesContaining(WithCharacterInLine(s, "\xC2\xAD"), "as follows");
       },
       Problem::kBadCharacter, 3, "column 9: byte 0xC2"},
      {"one character mistyped",
       [](const Sample& s) {
         std::string report = s.report;
         char& c = report[report.find(s.fingerprint.substr(0, 16)) + 5];
         // Picks a letter that differs from the one already there, so the text does change, yet
         // stays letters and digits. That leaves the digest as the one thing that can reveal it.
         c = c == 'x' ? 'y' : 'x';
         return report;
       },
       Problem::kDigestMismatch, 9, "does not match the fingerprint on lines 3 to 7"},
      {"a fingerprint line lost",
       [](const Sample& s) {
         return fixtures::WithoutLinesContaining(s.report, s.fingerprint.substr(32, 16));
       },
       Problem::kDigestMismatch, 8, "does not match"},
      {"a digest of 31 digits",
       [](const Sample& s) { return ReplaceAll(s.report, s.digest, s.digest.substr(1)); },
       Problem::kBadDigest, 9, "has 31 digits"},
      {"a digest with a letter beyond f",
       [](const Sample& s) { return ReplaceAll(s.report, s.digest, "g" + s.digest.substr(1)); },
       Problem::kBadDigest, 9, "'g' in the MD5Check value"},
      {"an MD5Check label without value",
       [](const Sample& s) { return ReplaceAll(s.report, s.digest, ""); }, Problem::kBadDigest, 9,
       "no value"},
      {"a fingerprint shorter than 19 characters, digest and all",
       [](const Sample&) { return FormatReport("AbCdEfGhIjKlMnOpQr"); }, Problem::kTooShort, 3,
       "has 18 characters"},
      {"a short line of letters alone", [](const Sample&) { return std::string("AbCdEf\n"); },
       Problem::kTooShort, 1, "has 6 characters"},
      {"two reports in one input", [](const Sample& s) { return s.report + s.report; },
       Problem::kSeveralReports, 21, "MD5Check line on line 9 and on line 21"},
      {"two reports without MD5Check lines",
       [](const Sample& s) {
         const std::string part =
             "The current host fingerprint is as follows:\n\n" + IndentedLines(s.fingerprint);
         return part + part;
       },
       Problem::kSeveralReports, 8, "heading on line 1 and on line 8"},
      {"two fingerprints without heading or digest",
       [](const Sample& s) { return s.fingerprint + "\n\n" + s.fingerprint + "\n"; },
       Problem::kSeveralReports, 3, "line 1, line 3"},
      {"heading after the MD5Check line",
       [](const Sample& s) {
         return IndentedLines(s.fingerprint) + "MD5Check: " + s.digest +
                "\nThe current host fingerprint is as follows:\n";
       },
       Problem::kSeveralReports, 7, "comes after the MD5Check line on line 6"},
      {"heading after the MD5Check value on the same line",
       [](const Sample& s) {
         return IndentedLines(s.fingerprint) + "MD5Check: " + s.digest +
                " The current host fingerprint is as follows:\n";
       },
       Problem::kSeveralReports, 6, "comes after the MD5Check line on line 6"},
  };
}

TEST(ParseReport, RefusesBadInputNamingProblemAndLine) {
  const Sample sample;
  for (const BadCase& c : BadCases()) {
    SCOPED_TRACE(c.note);
    const ReportOutcome outcome = ParseReport(c.input(sample));
    if (const auto* report = std::get_if<ParsedReport>(&outcome)) {
      ADD_FAILURE() << "accepted, fingerprint " << report->fingerprint;
      // The input was accepted, so there is no InputProblem to look at and std::get would throw.
      // Going on to the next row lets the others still be checked.
      continue;
    }
    const InputProblem& problem = std::get<InputProblem>(outcome);
    EXPECT_EQ(ProblemCode(problem.problem), ProblemCode(c.problem)) << problem.message;
    EXPECT_EQ(problem.line, c.line) << problem.message;
    EXPECT_NE(problem.message.find(c.message_part), std::string::npos) << problem.message;
  }
}

// Reports and errors are listed apart, so a row fixes the order within each list but not how the
// two are mixed. As bare comes last and has a default, rows can leave it out.
struct SeveralCase {
  const char* note;
  std::function<std::string(const Sample&)> input;
  std::vector<std::size_t> first_lines;  // of the reports found
  std::vector<Problem> problems;         // of the errors, in the order found
  bool bare = false;                     // the reports were found without markers
};

// First lines are those of the fingerprint, not of the heading. After a whole report of 12 lines
// the next one starts at 12 + 3 = 15; after one that ends with its fingerprint, at 7 + 3 = 10.
std::vector<SeveralCase> SeveralCases() {
  const auto unfinished = [](const Sample& s) {
    return "The current host fingerprint is as follows:\n\n" + IndentedLines(s.fingerprint);
  };
  return {
      {"two reports", [](const Sample& s) { return s.report + s.report; }, {3, 15}, {}},
      {"two reports without MD5Check lines",
       [&](const Sample& s) { return unfinished(s) + unfinished(s); },
       {3, 10},
       {}},
      {"a report without MD5Check line, then a whole one",
       [&](const Sample& s) { return unfinished(s) + s.report; },
       {3, 10},
       {}},
      {"the licensee's own heading above the report holds no report",
       [](const Sample& s) { return "Our host fingerprint is as follows:\n" + s.report; },
       {4},
       {Problem::kNoFingerprint}},
      {"a report, then one mistyped",
       [](const Sample& s) {
         return s.report + ReplaceAll(s.report, s.digest, "0" + s.digest.substr(1));
       },
       {3},
       {Problem::kDigestMismatch}},
      {"neither heading nor MD5Check line: a fingerprint printed alone is passed on as bare",
       [](const Sample& s) { return "Hi,\n\n" + IndentedLines(s.fingerprint) + "\nJane\n"; },
       {3},
       {},
       true},
      {"neither heading nor MD5Check line, and no line of 16 letters and digits: words only",
       [](const Sample&) { return std::string("Dear licensing team\nThanks\nRegards\nJane\n"); },
       {},
       {}},
      {"lines that merely start with a bar or a colon are words",
       [](const Sample&) {
         // The last row holds a word of 19 letters, one more than the 18 that BadCases has refused
         // as too short, so length alone does not rule it out as a fingerprint. The other rows
         // have a bar or a colon with little or nothing behind it.
         return std::string(
             "| host | state |\n|------|-------|\n| db1  | ok    |\n:-) thanks\n"
             ": note: the licence is due\n::1 localhost\n|\n:\n| ReplyBelowThisLineX |\n");
       },
       {},
       {}},
      {"a report quoted with bars among lines that start with a colon",
       [](const Sample& s) {
         return ": see below\n" + fixtures::Quoted(s.report, "| ") + ":-) Jane\n";
       },
       {4},
       {}},
  };
}

// Unlike ParseReport, which answers plain prose with a problem, FindReports is expected to return
// nothing for it: rows with two empty lists fail if it hands on either a report or an error.
TEST(FindReports, ReadsEachReportOfAnInputThatHoldsSeveral) {
  const Sample sample;
  for (const SeveralCase& c : SeveralCases()) {
    SCOPED_TRACE(c.note);
    std::vector<std::size_t> first_lines;
    std::vector<Problem> problems;
    for (const FoundReport& found : FindReports(c.input(sample))) {
      if (const auto* report = std::get_if<ParsedReport>(&found.outcome)) {
        // The reports in the table are copies of the same sample, so one fingerprint serves for
        // each report found, and the first lines tell them apart.
        EXPECT_EQ(report->fingerprint, sample.fingerprint);
        EXPECT_EQ(report->bare, c.bare);
        first_lines.push_back(report->first_line);
      } else {
        problems.push_back(std::get<InputProblem>(found.outcome).problem);
      }
    }
    // Comparing whole lists also checks the counts, so a report found twice or missed fails here.
    EXPECT_EQ(first_lines, c.first_lines);
    EXPECT_EQ(problems, c.problems);
  }
}

TEST(ParseReport, ShowsNoRawControlBytesInMessages) {
  // A hostile report must not get escape sequences onto the reader's terminal.
  const Sample sample;
  // An escape byte followed by [2J clears the screen on common terminals, so a message that copied
  // it raw would act on the reader's screen.
  const std::string input = WithCharacterInLine(sample, "\x1B[2J");
  const ReportOutcome outcome = ParseReport(input);
  ASSERT_TRUE(std::holds_alternative<InputProblem>(outcome)) << "accepted";
  const std::string& message = std::get<InputProblem>(outcome).message;
  EXPECT_EQ(message.find('\x1B'), std::string::npos);
  // Without this check an empty or unrelated message would pass too; the byte has to be named in
  // readable form.
  EXPECT_NE(message.find("byte 0x1B"), std::string::npos) << message;
}

}  // namespace
