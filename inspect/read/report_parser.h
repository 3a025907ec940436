// Finds the fingerprint and its check digest in a report as it reaches the
// vendor: pasted into a mail or a chat, quoted in replies, saved on Windows or
// on Linux, with or without its heading and closing line.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fingerprint/layout.h"
#include "inspect/read/inspect_error.h"

// The shortest fingerprint there can be: the cipher keeps the plain text's
// length.
inline constexpr std::size_t kShortestFingerprint = kShortestPlainText;

struct ReportDigest {
  std::string value;  // 32 lower-case hexadecimal digits
  std::size_t line = 0;
};

struct ParsedReport {
  std::string fingerprint;     // letters and digits only, at least kShortestFingerprint
  std::size_t first_line = 0;  // the lines of the input it was read from
  std::size_t last_line = 0;
  // The report's MD5Check, which matches the fingerprint. Absent when the
  // report has no MD5Check line: then nothing vouches for the fingerprint.
  std::optional<ReportDigest> digest;
  // Found without heading and MD5Check line, as a block of letters and
  // digits: a report only if it decodes with the key.
  bool bare = false;
};

// A report, or why the input holds none that can be read.
using ReportOutcome = std::variant<ParsedReport, InputProblem>;

// Reads a report the way licensees send it:
// - Lines end with LF, CRLF or CR. A UTF-8 byte-order mark is skipped, and a
//   text with a UTF-16 byte-order mark (what Windows PowerShell's ">" saves)
//   is read as UTF-16.
// - Quote markers (">", ">>", "> > ") at the start of a line are ignored, and
//   so is whitespace (spaces, tabs, no-break spaces) anywhere in a line.
// - The heading ("... fingerprint is as follows:") and the "MD5Check:" label
//   are found anywhere in a line, in any case, so a report whose lines a chat
//   program joined into one is still read.
// Where the fingerprint is:
// - heading and MD5Check line: everything between them (of several headings,
//   the one nearest the MD5Check line: a licensee may write "our host
//   fingerprint is as follows:" above the report);
// - MD5Check line only: the block of lines right above it; up to four lines at
//   the top of that block (a greeting typed just above the pasted lines) are
//   left out when that is what makes the digest match;
// - heading only: the first block of lines after it;
// - neither: the one block of lines holding at least 19 letters and digits.
// A block ends at an empty line or at a line of prose.
//
// When the report has an MD5Check line, the fingerprint returned matches it.
// Everything else is a problem, with the line concerned: no fingerprint, a
// character outside A-Z, a-z and 0-9 in it, a digest that does not match, a
// malformed digest, a fingerprint shorter than 19 characters, and more than
// one report in the input.
ReportOutcome ParseReport(std::string_view input);

// "line N" or "lines N to M", as messages name the lines of a report.
std::string LineRange(std::size_t first, std::size_t last);

// One report of an input that may hold several.
struct FoundReport {
  ReportOutcome outcome;
  // For a problem: the letters and digits of the report's lines, its
  // fingerprint's and its MD5Check value's, whatever quote markers, spaces,
  // line breaks or markup stood around them. The same faulty report found
  // again (quoted in a reply, in an HTML copy) gives the same letters.
  std::string letters;
  // The line of the heading of a report that has no MD5Check line after it
  // and runs to the end of the input, where a mail program may have cut it
  // (the rest may stand in the mail's next part); 0 for any other.
  std::size_t open_from = 0;
  // The first line of the lines it was read from: where its MD5Check line's
  // report began to be read (the line after the MD5Check line before it),
  // or its heading.
  std::size_t from = 0;
};

// Every report in an input that may hold several, such as a saved mail
// thread, read as ParseReport reads one: each MD5Check line ends a report,
// and every heading but the one nearest an MD5Check line starts one. Each is
// the report, or the problem ParseReport would give for it; line numbers are
// those of the whole input. Takes time linear in the input's size.
//
// An input with neither marker may hold a fingerprint pasted alone. Any line
// of words in a mail reads like one, so it is looked for only where a line
// holds nothing but 16 or more letters and digits, as the program prints
// them; it is passed on as `bare`, and no problem is given for such an input.
//
// `unsettled`, when given, is set to the first line after the input's last
// MD5Check line (1 when it has none): the reports read from there on are
// those that lines added to the input could still change.
std::vector<FoundReport> FindReports(std::string_view input, std::size_t* unsettled = nullptr);

// The number of the line, in `input`, that holds its first MD5Check line,
// when no heading stands before it: the end of a report whose start stood in
// what came before. 0 when there is none.
std::size_t ContinuationEnd(std::string_view input);
