// The one report policy of every command: what a repeat is, what a fault is
// and what is only words, over the text parts of one file as the mail reader
// hands them on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "inspect/decide/report_policy.h"
#include "report_fixtures.h"

namespace {

using fixtures::kUuid;
using fixtures::Plain;

const std::string& Machine() {
  static const std::string report = fixtures::Report(Plain(kUuid, {"0242AC110002"}));
  return report;
}

const std::string& Other() {
  static const std::string report = fixtures::Report(Plain(kUuid, {"525400ABCDEF"}));
  return report;
}

// The machine's report with one character of its fingerprint mistyped.
std::string Typo() {
  std::string typo = Machine();
  char& mistyped = typo[typo.find("    ") + 4];
  mistyped = mistyped == 'Q' ? 'R' : 'Q';
  return typo;
}

// The first `lines` lines of `report`, and the lines after them.
std::string LinesBefore(const std::string& report, std::size_t lines) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < lines; ++i) {
    at = report.find('\n', at) + 1;
  }
  return report.substr(0, at);
}
std::string LinesFrom(const std::string& report, std::size_t lines) {
  return report.substr(LinesBefore(report, lines).size());
}

std::string OtherKey() {
  return fixtures::Report(Plain(kUuid, {"0242AC110002"}), "A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6Q7");
}

// One text part, in the mail numbered `mail` (0: a plain text file).
struct Part {
  int mail;
  const char* media_type;
  std::string text;
  const char* filename = "";
};

// What the policy handed on, one word each: the decoded report's address
// group, or the fault's name.
class Record final : public FoundReports {
 public:
  void Decoded(const TextPart&, ParsedReport&&, DecodedFingerprint&& decoded) override {
    events.push_back(decoded.address_group);
  }
  void Faulty(ReportFault fault, InputProblem&&) override {
    static constexpr const char* kNames[] = {"digest-mismatch", "undecodable", "malformed"};
    events.push_back(kNames[static_cast<int>(fault)]);
  }
  std::vector<std::string> events;
};

struct PolicyCase {
  const char* note;
  std::vector<Part> parts;
  std::vector<std::string> events;
  bool found_any;
};

TEST(ReportPolicy, DecidesRepeatsFaultsAndWordsAlikeForEveryCommand) {
  const std::string html_machine = "<div>" + fixtures::ReplaceAll(Machine(), "\n", "<br>\n");
  const std::vector<PolicyCase> cases = {
      {"a report in a mail's text and its HTML alternative is one report",
       {{1, "text/plain", Machine()}, {1, "text/html", Machine()}},
       {"0242AC110002"},
       true},
      {"the same report in two mails is two reports (two applications, perhaps)",
       {{1, "text/plain", Machine()}, {2, "text/plain", Machine()}},
       {"0242AC110002", "0242AC110002"},
       true},
      {"a report quoted again in a reply within one mail is one",
       {{1, "text/plain", Machine() + "\n" + fixtures::Quoted(Machine(), "> ")}},
       {"0242AC110002"},
       true},
      {"a saved thread in a plain text file: a repeat is within the file",
       {{0, "", Machine() + "\n" + fixtures::Quoted(Machine(), "> ") + "\n" + Other()}},
       {"0242AC110002", "525400ABCDEF"},
       true},
      {"two different reports in one mail are both passed on",
       {{1, "text/plain", Machine() + "\n" + Other()}},
       {"0242AC110002", "525400ABCDEF"},
       true},
      {"a report whose MD5Check does not match is a fault",
       {{1, "text/plain", Typo()}},
       {"digest-mismatch"},
       true},
      {"the same fault in the HTML alternative is not counted again",
       {{1, "text/plain", Typo()}, {1, "text/html", Typo()}},
       {"digest-mismatch"},
       true},
      {"a fault in HTML with no plain text before it is a fault",
       {{1, "text/html", Typo()}},
       {"digest-mismatch"},
       true},
      {"a report made with another key, found by its markers, is undecodable",
       {{1, "text/plain", OtherKey()}},
       {"undecodable"},
       true},
      {"a block of letters without markers that does not decode is words",
       {{1, "text/plain", "Hello,\n\nAbcdefghijklmnopqrstUVWXYZ0123456789\n\nRegards\n"}},
       {},
       false},
      {"a report quoted with bars, and again with colons, is one report",
       {{1, "text/plain",
         fixtures::Quoted(Machine(), "| ") + "\n" + fixtures::Quoted(Machine(), ": ")}},
       {"0242AC110002"},
       true},
      {"letters after a colon or a bar that do not decode are words",
       {{1, "text/plain",
         ":AbcdefghijklmnopqrstUVWXYZ0123456789\n| Abcdefghijklmnopqrst |\n::1 localhost\n"}},
       {},
       false},
      {"an MD5Check line with no fingerprint above it is words",
       {{1, "text/plain", "Hello,\n\n    MD5Check: 0123456789abcdef0123456789abcdef\n"}},
       {},
       false},
      {"a report cut short after its heading is malformed",
       {{1, "text/plain",
         Machine().substr(0, Machine().find("MD5Check")) + "    MD5Check: 1234\n"}},
       {"malformed"},
       true},
      {"a faulty report in an HTML attachment after the text is a fault",
       {{1, "text/plain", "Please find our report attached.\n"},
        {1, "text/html", Typo(), "report.html"}},
       {"digest-mismatch"},
       true},
      {"a faulty report quoted three times in one mail is one fault",
       {{1, "text/plain",
         Typo() + "\n" + fixtures::Quoted(Typo(), "> ") + "\n" + fixtures::Quoted(Typo(), ">> ") +
             "\n" + fixtures::Quoted(Typo(), "> > > ")}},
       {"digest-mismatch"},
       true},
      {"the same fault in HTML, then in the plain text, is one fault",
       {{1, "text/html", Typo(), "report.html"}, {1, "text/plain", Typo()}},
       {"digest-mismatch"},
       true},
      {"the same fault in two mails is a fault in each",
       {{1, "text/plain", Typo()}, {2, "text/plain", Typo()}},
       {"digest-mismatch", "digest-mismatch"},
       true},
      {"two different faulty reports in one mail are two faults",
       {{1, "text/plain",
         Typo() + "\n" + fixtures::ReplaceAll(Other(), "MD5Check: ", "MD5Check: 0")}},
       {"digest-mismatch", "malformed"},
       true},
      {"a report cut short after its heading and two lines is malformed, not undecodable",
       {{1, "text/plain", "Hello,\n\n" + LinesBefore(Machine(), 4)}},
       {"malformed"},
       true},
      {"a report cut short after its heading and three lines is malformed too",
       {{1, "text/plain", LinesBefore(Machine(), 5)}},
       {"malformed"},
       true},
      {"a report split across two parts of a mail is one report",
       {{1, "text/plain", LinesBefore(Machine(), 4)},
        {1, "text/plain", LinesFrom(Machine(), 4) + "\nRegards\n"}},
       {"0242AC110002"},
       true},
      {"a report split across two parts that still does not match is one fault",
       {{1, "text/plain", LinesBefore(Typo(), 4)}, {1, "text/plain", LinesFrom(Typo(), 4)}},
       {"digest-mismatch"},
       true},
      {"a report cut at a part's end, and a whole report of its own in the next part",
       {{1, "text/plain", LinesBefore(Machine(), 4)}, {1, "text/plain", LinesFrom(Other(), 2)}},
       {"malformed", "525400ABCDEF"},
       true},
      {"a report cut at the end of a mail is not joined to the next mail: a fault in each",
       {{1, "text/plain", LinesBefore(Machine(), 4)}, {2, "text/plain", LinesFrom(Machine(), 4)}},
       {"malformed", "digest-mismatch"},
       true},
      {"a malformed report cut at a part's end, quoted again in the next part, is one fault",
       {{1, "text/plain", fixtures::ReplaceAll(LinesBefore(Machine(), 4), "    ", "    $")},
        {1, "text/plain",
         "Thanks.\n\n" +
             fixtures::Quoted(fixtures::ReplaceAll(LinesBefore(Machine(), 4), "    ", "    $"),
                              "> ")}},
       {"malformed"},
       true},
  };
  for (const PolicyCase& c : cases) {
    SCOPED_TRACE(c.note);
    Record record;
    ReportPolicy policy(fixtures::kTestKey, record);
    std::vector<MailOrigin> mails(3);
    int mail = -1;
    for (const Part& part : c.parts) {
      if (part.mail != mail && part.mail != 0) {
        policy.MailStart();
      }
      mail = part.mail;
      TextPart text;
      text.text = part.text;
      text.media_type = part.media_type;
      text.filename = part.filename;
      text.mail = part.mail == 0 ? nullptr : &mails[static_cast<std::size_t>(part.mail)];
      text.inner_mail = text.mail;
      policy.Text(text);
    }
    policy.Finish();
    EXPECT_EQ(record.events, c.events);
    EXPECT_EQ(policy.found_any(), c.found_any);
  }
}

// A text part too long to hold whole comes in pieces cut at line ends
// (TextPart::continued): the policy finds in them what it finds in the whole
// part, on the same file lines, wherever the cuts fall, a cut within a
// report included.
TEST(ReportPolicy, ReadsAPartInPiecesAsTheWholePart) {
  const std::string prose = "Hello,\n\nthe log says nothing of note.\n\n";
  std::string long_prose;
  while (long_prose.size() <= ReportPolicy::kMostCarried * 5 / 4) {
    long_prose += "the log says nothing of note, line " + std::to_string(long_prose.size()) + "\n";
  }
  const std::string texts[] = {
      Machine(),
      prose + Machine() + "\n" + fixtures::Quoted(Machine(), "> ") + "\n" + Other() + prose,
      prose + Typo() + prose + fixtures::Quoted(Typo(), "> "),
      prose + OtherKey(),
      // Sent without its MD5Check line, and a heading alone at the end.
      prose + LinesBefore(Machine(), 7) + prose + "The current host fingerprint is as follows:\n",
      "Hello,\n\nAbcdefghijklmnopqrstUVWXYZ0123456789\n\nRegards\n",
      prose + Machine().substr(0, Machine().find("MD5Check")) + "    MD5Check: 1234\n" + Other(),
      // More prose after a report sent without its MD5Check line than a
      // piece carries on, and a report after it.
      LinesBefore(Machine(), 7) + long_prose + Machine() + long_prose,
  };
  // Each event with the file line of its report.
  class Lines final : public FoundReports {
   public:
    void Decoded(const TextPart&, ParsedReport&& report, DecodedFingerprint&& decoded) override {
      events.push_back(decoded.address_group + " " + std::to_string(report.first_line));
    }
    void Faulty(ReportFault fault, InputProblem&& problem) override {
      events.push_back(std::to_string(static_cast<int>(fault)) + " " +
                       std::to_string(problem.line));
    }
    std::vector<std::string> events;
  };
  MailOrigin mail;
  // The part cut before each of `cuts` (line numbers, ascending), its file
  // lines those of a mail whose body starts on line 11.
  const auto read = [&mail](const std::string& text, const std::vector<std::size_t>& cuts) {
    Lines found;
    ReportPolicy policy(fixtures::kTestKey, found);
    policy.MailStart();
    std::size_t line = 1;
    std::size_t at = 0;
    for (std::size_t piece = 0; piece <= cuts.size(); ++piece) {
      const std::size_t end =
          piece < cuts.size() ? LinesBefore(text, cuts[piece] - 1).size() : text.size();
      TextPart part;
      part.text = std::string_view(text).substr(at, end - at);
      std::vector<std::size_t> file_lines;
      for (std::size_t i = 0;
           i <= static_cast<std::size_t>(std::count(part.text.begin(), part.text.end(), '\n'));
           ++i) {
        file_lines.push_back(10 + line + i);
      }
      part.file_lines = file_lines;
      part.media_type = "text/plain";
      part.mail = &mail;
      part.inner_mail = &mail;
      part.continued = piece < cuts.size();
      policy.Text(part);
      line += static_cast<std::size_t>(std::count(part.text.begin(), part.text.end(), '\n'));
      at = end;
    }
    policy.Finish();
    return found.events;
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 200));
    const std::vector<std::string> whole = read(text, {});
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    // A long text is cut every so many lines, lest the test read it
    // thousands of times.
    const std::size_t step = lines > 1000 ? lines / 7 : 1;
    std::vector<std::size_t> every;
    for (std::size_t cut = 2; cut <= lines; cut += step) {
      EXPECT_EQ(read(text, {cut}), whole) << "cut before line " << cut;
      every.push_back(cut);
    }
    EXPECT_EQ(read(text, every), whole) << "a line a piece";
  }
}

}  // namespace

namespace {

// A mail that quotes many reports, each again: every one is a repeat the
// second time, before and after there are too many to compare one by one.
TEST(TextsMet, KnowsEachTextAgainHoweverManyWereMet) {
  TextsMet met;
  for (int i = 0; i < 40; ++i) {
    const std::string text = "report " + std::to_string(i);
    EXPECT_TRUE(met.First(text)) << i;
    EXPECT_FALSE(met.First(text)) << i;
    EXPECT_FALSE(met.First("report 0")) << i;
  }
  met.Clear();
  EXPECT_TRUE(met.First("report 0"));
}

}  // namespace
