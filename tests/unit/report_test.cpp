#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "app/report.h"
#include "fingerprint/fingerprint.h"
#include "hostinfo/license_exception.h"

namespace {

const std::string kClosing = std::string("Please visit ") + HF_LICENSE_SITE +
                             "/doc/latest/en/html/installation/license.html"
                             " to apply for and set up your license.";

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
    text.push_back("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"[i % 62]);
  }
  return text;
}

TEST(Report, LaysOutEveryFingerprintLength) {
  for (const std::size_t length : {1, 15, 16, 17, 33, 60, 64}) {
    const std::string fingerprint = Fingerprint(length);
    const std::vector<std::string> lines = Lines(FormatReport(fingerprint));
    const std::size_t rows = (length + 15) / 16;
    ASSERT_EQ(lines.size(), 2 + rows + 5) << "length " << length;
    EXPECT_EQ(lines[0], "The current host fingerprint is as follows:");
    EXPECT_EQ(lines[1], "");
    std::string joined;
    for (std::size_t row = 0; row < rows; ++row) {
      const std::string& line = lines[2 + row];
      ASSERT_EQ(line.substr(0, 4), "    ");
      const std::size_t expected = row + 1 < rows ? 16 : length - 16 * row;
      EXPECT_EQ(line.size(), 4 + expected) << "length " << length << " row " << row;
      joined += line.substr(4);
    }
    EXPECT_EQ(joined, fingerprint);
    EXPECT_EQ(lines[2 + rows], "");
    EXPECT_EQ(lines[3 + rows], "    MD5Check: " + ComputeMd5Check(fingerprint));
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

// A stream whose every write fails, like standard output on a full disk.
class FailingBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

struct RunCase {
  const char* note;
  std::function<std::string()> compute;
  const char* error_line;
};

TEST(RunReport, ReportsEveryErrorAsOneLineAndFails) {
  const RunCase cases[] = {
      {"the program's own error", []() -> std::string { throw FingerprintException("no uuid"); },
       "no uuid\n"},
      {"a standard library error",
       []() -> std::string { throw std::range_error("bad conversion"); }, "bad conversion\n"},
      {"anything else thrown", []() -> std::string { throw 42; },
       "Unexpected error while computing the host fingerprint.\n"},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunReport(c.compute, out, err), 1) << c.note;
    EXPECT_EQ(out.str(), "") << c.note;
    EXPECT_EQ(err.str(), c.error_line) << c.note;
  }
}

TEST(RunReport, WritesTheReportAndSucceeds) {
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(RunReport([] { return std::string("Abc123"); }, out, err), 0);
  EXPECT_EQ(out.str(), FormatReport("Abc123"));
  EXPECT_EQ(err.str(), "");
}

TEST(RunReport, FailsWhenTheReportCannotBeWritten) {
  FailingBuffer failing;
  std::ostream out(&failing);
  std::ostringstream err;
  EXPECT_EQ(RunReport([] { return std::string("Abc123"); }, out, err), 1);
  EXPECT_EQ(err.str(), "Cannot write the report to standard output.\n");
}

}  // namespace
