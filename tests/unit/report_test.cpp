/*
 * Checks the text of the fingerprint report, and how RunReport turns a computation and two output
 * streams into an exit status. The layout tests split or rebuild FormatReport's text and compare
 * it line by line or whole. The RunReport tests pass in their own compute function and writers, so
 * a thrown error or a failed write can be provoked without a real console. The last test covers
 * the conversion to Windows line ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/report.h"
#include "base/console.h"
#include "fingerprint/fingerprint.h"
#include "hostinfo/license_exception.h"

namespace {

const std::string kClosing = std::string("Please visit ") + HF_LICENSE_SITE +
                             "/doc/latest/en/html/installation/license.html"
                             " to apply for and set up your license.";

// Each line end closes one line, so "a\n\nb\n" gives "a", "" and "b". Text after the last line end
// would be dropped, which the check below the loop reports.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "the report ends with a line end";
  return lines;
}

std::string Fingerprint(std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    // The first 62 characters all differ, so a lost or swapped character shows up when the rows
    // are joined again.
    text.push_back("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"[i % 62]);
  }
  return text;
}

TEST(Report, LaysOutEveryFingerprintLength) {
  // The lengths lie on and beside the 16-character row limit, where a row too many or too few
  // would appear.
  for (const std::size_t length : {1, 15, 16, 17, 33, 60, 64}) {
    const std::string fingerprint = Fingerprint(length);
    const std::vector<std::string> lines = Lines(FormatReport(fingerprint));
    // Rounds up: 16 gives 31 / 16 = 1 row, 17 gives 2, and 60 gives 4.
    const std::size_t rows = (length + 15) / 16;
    // Two lines of heading, the rows, then five: empty, checksum, empty, closing, empty. It is an
    // ASSERT because the indexes below would otherwise run past the vector.
    ASSERT_EQ(lines.size(), 2 + rows + 5) << "length " << length;
    EXPECT_EQ(lines[0], "The current host fingerprint is as follows:");
    EXPECT_EQ(lines[1], "");
    std::string joined;
    for (std::size_t row = 0; row < rows; ++row) {
      const std::string& line = lines[2 + row];
      ASSERT_EQ(line.substr(0, 4), "    ");
      // The last row takes what is left: for 60 characters, 60 - 48 = 12.
      const std::size_t expected = row + 1 < rows ? 16 : length - 16 * row;
      EXPECT_EQ(line.size(), 4 + expected) << "length " << length << " row " << row;
      joined += line.substr(4);
    }
    EXPECT_EQ(joined, fingerprint);
    EXPECT_EQ(lines[2 + rows], "");
    EXPECT_EQ(lines[3 + rows], "    MD5Check: " + ComputeMd5Check(fingerprint));
    // 14 is four spaces and "MD5Check: "; 32 is an MD5 digest in hexadecimal.
    EXPECT_EQ(lines[3 + rows].size(), 14u + 32u);
    EXPECT_EQ(lines[4 + rows], "");
    EXPECT_EQ(lines[5 + rows], kClosing);
    EXPECT_EQ(lines[6 + rows], "");
  }
}

TEST(Report, SixtyCharacterFingerprintGivesElevenLines) {
  const std::string fingerprint = Fingerprint(60);
  const std::string expected =
      "The current host fingerprint is as follows:\n\n    " + fingerprint.substr(0, 16) + "\n    " +
      fingerprint.substr(16, 16) + "\n    " + fingerprint.substr(32, 16) + "\n    " +
      fingerprint.substr(48) + "\n\n    MD5Check: " + ComputeMd5Check(fingerprint) + "\n\n" +
      kClosing + "\n\n";
  EXPECT_EQ(FormatReport(fingerprint), expected);
}

// A stream that keeps what is written to it.
struct Captured {
  std::string text;
  // The writer keeps a pointer to this object, which must outlive it and stay in place.
  StreamWriter Sink() {
    return [this](std::string_view written) {
      text.append(written);
      return true;
    };
  }
};

// A stream whose every write fails, like standard output on a full disk.
bool Failing(std::string_view) {
  return false;
}

struct RunCase {
  const char* note;
  std::function<std::string()> compute;
  const char* error_line;
};

TEST(RunReport, ReportsEveryErrorAsOneLineAndFails) {
  // The lambdas state their return type because a body that only throws would be deduced as void
  // and not fit compute.
  const RunCase cases[] = {
      {"the program's own error", []() -> std::string { throw FingerprintException("no uuid"); },
       "no uuid\n"},
      {"a standard library error",
       []() -> std::string { throw std::range_error("bad conversion"); }, "bad conversion\n"},
      {"anything else thrown", []() -> std::string { throw 42; },
       "Unexpected error while computing the host fingerprint.\n"},
  };
  for (const auto& c : cases) {
    Captured out;
    Captured err;
    EXPECT_EQ(RunReport(c.compute, out.Sink(), err.Sink()), 1) << c.note;
    // A failed computation must leave standard output empty, with no half report.
    EXPECT_EQ(out.text, "") << c.note;
    EXPECT_EQ(err.text, c.error_line) << c.note;
  }
}

TEST(RunReport, WritesTheReportAndSucceeds) {
  Captured out;
  Captured err;
  EXPECT_EQ(RunReport([] { return std::string("Abc123"); }, out.Sink(), err.Sink()), 0);
  EXPECT_EQ(out.text, FormatReport("Abc123"));
  EXPECT_EQ(err.text, "");
}

TEST(RunReport, FailsWhenTheReportCannotBeWritten) {
  Captured err;
  EXPECT_EQ(RunReport([] { return std::string("Abc123"); }, Failing, err.Sink()), 1);
  EXPECT_EQ(err.text, "Cannot write the report to standard output.\n");
}

TEST(CrlfLineEnds, WritesEveryLineEndAsWindowsDoes) {
  EXPECT_EQ(WithCrlfLineEnds(""), "");
  EXPECT_EQ(WithCrlfLineEnds("no line end"), "no line end");
  EXPECT_EQ(WithCrlfLineEnds("a\n\nb\n"), "a\r\n\r\nb\r\n");
  // The report ends with an empty line, and keeps it.
  const std::string report = FormatReport("Abc123");
  const std::string crlf = WithCrlfLineEnds(report);
  EXPECT_TRUE(crlf.ends_with("license.\r\n\r\n"));
  // Exactly one carriage return is added for each line end.
  EXPECT_EQ(crlf.size(), report.size() + static_cast<std::size_t>(
                                             std::count(report.begin(), report.end(), '\n')));
}

}  // namespace
