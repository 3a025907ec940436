// The progress line of a long run: when it is shown, how often, and that
// what a run prints is the same with it as without it.
#include "inspect/cli/progress.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "inspect/cli/cli.h"
#include "inspect/present/text_output.h"
#include "inspect_run.h"
#include "report_fixtures.h"

namespace {

using fixtures::kUuid;
using fixtures::Plain;
using fixtures::ReplaceAll;
using inspect_run::KeyInEnvironment;
using inspect_run::TempDir;
using std::chrono::milliseconds;

TEST(Progress, ShownOnATerminalOnlyAndNeverWithJson) {
  const struct {
    bool terminal;
    bool json;
    bool shown;
  } cases[] = {
      {true, false, true},
      {true, true, false},    // JSON's reader is a program
      {false, false, false},  // a pipe or a file
      {false, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShowsProgress(c.terminal, c.json), c.shown)
        << "terminal " << c.terminal << ", json " << c.json;
  }
}

TEST(Progress, DrawnAtOnceThenAtMostOnceAnInterval) {
  ProgressThrottle throttle(milliseconds(250));
  const ProgressClock::time_point start{};
  const struct {
    int at_ms;
    bool due;
  } steps[] = {
      {0, true},     // the first at once
      {1, false},    //
      {249, false},  //
      {250, true},   // an interval after the last drawn
      {400, false},  // measured from 250, not from 0
      {499, false},  //
      {500, true},   //
      {5000, true},  // a long file in between: drawn when asked
  };
  for (const auto& step : steps) {
    EXPECT_EQ(throttle.Due(start + milliseconds(step.at_ms)), step.due) << step.at_ms << " ms";
  }
}

// What a terminal shows in the end of what was written to it: a carriage
// return goes back to the line's start and what follows writes over it;
// spaces left at a line's end show as nothing.
std::string Screen(const std::string& written) {
  std::vector<std::string> lines(1);
  std::size_t column = 0;
  for (const char c : written) {
    std::string& line = lines.back();
    if (c == '\n') {
      lines.emplace_back();
      column = 0;
    } else if (c == '\r') {
      column = 0;
    } else {
      if (column < line.size()) {
        line[column] = c;
      } else {
        line.push_back(c);
      }
      ++column;
    }
  }
  std::string screen;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string& line = lines[i];
    line.erase(line.find_last_not_of(' ') + 1);
    screen += line + (i + 1 < lines.size() ? "\n" : "");
  }
  return screen;
}

TEST(Progress, TheLineIsClearedBeforeAnythingElseIsWritten) {
  std::ostringstream terminal;  // standard output and error on one terminal
  ProgressClock::time_point now{};
  ProgressLine line(terminal, terminal, [&] { return now; });
  EXPECT_FALSE(line.Due()) << "off until enabled";
  line.Enable();
  ASSERT_TRUE(line.Due());
  line.Draw("10 files read (1.0 MiB), 2 reports decoded");
  EXPECT_EQ(terminal.str(), "\r10 files read (1.0 MiB), 2 reports decoded");
  now += milliseconds(300);
  line.out() << "Machine        1, in 2 reports\n";
  EXPECT_EQ(Screen(terminal.str()), "Machine        1, in 2 reports\n");
  ASSERT_TRUE(line.Due());
  line.Draw("20 files read");
  line.err() << "fingerprint-inspect: cannot read x: denied\n";
  EXPECT_EQ(Screen(terminal.str()),
            "Machine        1, in 2 reports\nfingerprint-inspect: cannot read x: denied\n");

  // Half a line written: a drawing now would write over it.
  now += milliseconds(300);
  line.out() << "Reports        a.txt";
  EXPECT_FALSE(line.Due());
  line.out() << ":14\n";
  EXPECT_TRUE(line.Due());
  line.Draw("a line longer than any before it, drawn last");
  line.Draw("short");
  EXPECT_EQ(Screen(terminal.str()),
            "Machine        1, in 2 reports\nfingerprint-inspect: cannot read x: denied\n"
            "Reports        a.txt:14\nshort");
  line.Clear();
  EXPECT_EQ(Screen(terminal.str()),
            "Machine        1, in 2 reports\nfingerprint-inspect: cannot read x: denied\n"
            "Reports        a.txt:14\n");
}

TEST(Progress, TheLineSaysWhatWasReadInUnitsThatFit) {
  const struct {
    ReadSoFar so_far;
    const char* text;
  } cases[] = {
      {{0, 0, 0}, "0 files read (0 bytes), 0 reports decoded"},
      {{1, 1, 1}, "1 file read (1 byte), 1 report decoded"},
      {{2, 1023, 0}, "2 files read (1023 bytes), 0 reports decoded"},
      {{3, 1024, 0}, "3 files read (1.0 KiB), 0 reports decoded"},
      {{4, (std::uint64_t{1} << 20) - 1, 0}, "4 files read (1023.9 KiB), 0 reports decoded"},
      {{48213, std::uint64_t{1536} << 20, 43390},
       "48213 files read (1.5 GiB), 43390 reports decoded"},
      {{5, std::uint64_t{3} << 40, 0}, "5 files read (3.0 TiB), 0 reports decoded"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProgressText(c.so_far), c.text);
  }
  EXPECT_EQ(BytesReadText(std::uint64_t{5} << 29), "2.5 GiB read");
}

// `fingerprint-inspect ARGUMENTS` with standard output and error on one
// stream, as on a terminal or in `2>&1`.
struct Written {
  int status;
  std::string written;
};
Written InspectBoth(const std::vector<std::string>& arguments, bool terminal) {
  std::istringstream in;
  std::ostringstream both;
  const auto key = KeyInEnvironment();
  const int status = RunInspect(
      arguments, in, both, both,
      [&](const char* name) -> std::optional<std::string> {
        const auto found = key.find(name);
        return found == key.end() ? std::nullopt : std::optional<std::string>(found->second);
      },
      terminal);
  return {status, both.str()};
}

// On a terminal a run shows its progress and in the end shows exactly what
// it prints to a pipe; with --json it writes byte for byte the same.
TEST(Progress, ARunOnATerminalEndsShowingWhatItPrintsToAPipe) {
  const TempDir dir;
  for (int i = 0; i < 40; ++i) {
    dir.Write("archive/" + std::to_string(i) + ".txt",
              i % 4 == 0 ? fixtures::Report(Plain(kUuid, {"0242AC110002"})) : "no report here\n");
  }
  dir.Write("archive/broken.txt", ReplaceAll(fixtures::Report(Plain(kUuid, {"0242AC110002"})),
                                             "MD5Check: ", "MD5Check: 0"));
  const std::string report =
      dir.Write("report.txt", fixtures::Report(Plain(kUuid, {"0242AC110002"})));
  const std::vector<std::vector<std::string>> runs = {
      {"group", dir.Path("archive")},
      {"match", report, dir.Path("archive")},
      {"show", report, dir.Path("archive/broken.txt")},
      {"group", dir.Path("archive"), dir.Path("missing")},
  };
  for (const std::vector<std::string>& arguments : runs) {
    SCOPED_TRACE(arguments[0]);
    const Written piped = InspectBoth(arguments, false);
    const Written shown = InspectBoth(arguments, true);
    EXPECT_EQ(shown.status, piped.status);
    EXPECT_EQ(piped.written.find('\r'), std::string::npos);
    // A missing archive is a usage error, before anything is read.
    if (arguments.back() != dir.Path("missing")) {
      EXPECT_NE(shown.written.find(" read"), std::string::npos) << shown.written;
    }
    EXPECT_EQ(Screen(shown.written), piped.written);

    std::vector<std::string> json = arguments;
    json.insert(json.begin(), "--json");
    EXPECT_EQ(InspectBoth(json, true).written, InspectBoth(json, false).written);
  }
}

}  // namespace
