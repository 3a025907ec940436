/*
 * Runs the fingerprint-inspect command line and checks its exit status and what it writes on both
 * output streams. Reports are built with the fixtures, put in a temporary directory or passed as
 * standard input, and handed to Inspect, which returns status, out and err together. The status is
 * 0 for success, 1 when compare finds different machines and 2 for a failure. With --json a
 * failure is written as a document on standard output as well as a message on standard error. One
 * test goes below this level to ErrorJson, and another gives RunInspect its own streams so that
 * writes can fail.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "fingerprint/fingerprint.h"
#include "fingerprint/layout.h"
#include "inspect/cli/cli.h"
#include "inspect/present/json_output.h"
#include "inspect/read/inspect_error.h"
#include "inspect_run.h"
#include "report_fixtures.h"

namespace {

using fixtures::kTestKey;
using fixtures::kUuid;
using fixtures::Plain;
using inspect_run::Inspect;
using inspect_run::KeyInEnvironment;
using inspect_run::Result;
using inspect_run::TempDir;

// Adapter addresses go into a fingerprint as twelve hex digits without separators; the output
// shows this one as 02:42:AC:11:00:02. The two share no digits by design of the tests: a report
// with one and a report with the other have no address in common.
constexpr const char* kEthernet = "0242AC110002";
constexpr const char* kDock = "525400ABCDEF";

// The whole text is compared, so column widths and the wrapping of the feature list count too. No
// processor is passed to Plain, so the signature is the fixture's default. Its version word
// 000906EA splits into stepping A (10), family 6, and model 9E (158), made of the extended digit 9
// and the low digit E.
TEST(FingerprintInspect, ShowPrintsWhatTheFingerprintHolds) {
  const TempDir dir;
  const std::string file = dir.Write("report.txt", fixtures::Report(Plain(kUuid, {kEthernet})));
  const Result result = Inspect({"show", file}, KeyInEnvironment());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  const std::string expected = "Report         " + file +
                               "\n"
                               "Fingerprint    60 characters on lines 3 to 6\n"
                               "MD5Check       matches (line 8)\n"
                               "Product UUID   4C4C4544-0037-3010-8052-B4C04F564433\n"
                               "Addresses      02:42:AC:11:00:02\n"
                               "CPU signature  BFEBFBFF000906EA\n"
                               "  version      000906EA: family 6 (0x6), model 158 (0x9E), "
                               "stepping 10\n"
                               "  features     BFEBFBFF: fpu vme de pse tsc msr pae mce cx8 apic "
                               "sep mtrr pge\n"
                               "                         mca cmov pat pse36 clfsh ds acpi mmx fxsr "
                               "sse sse2 ss\n"
                               "                         htt tm pbe\n";
  EXPECT_EQ(result.out, expected);
}

// Comparing the complete line fixes the order of the keys and rules out extra ones. The expected
// text builds the fingerprint a second time from the same plain data, which works only as long as
// the fixtures give the same result for the same input.
TEST(FingerprintInspect, ShowJsonHasTheDocumentedShape) {
  const std::string report = fixtures::Report(Plain(kUuid, {kEthernet}));
  const std::string fingerprint = fixtures::Fingerprint(Plain(kUuid, {kEthernet}));
  // No file is named, so the report is read from standard input and "source" says so. The option
  // stands before the command here and after it in other tests; both orders must work.
  const Result result = Inspect({"--json", "show"}, KeyInEnvironment(), report);
  EXPECT_EQ(result.status, 0);
  const std::string expected =
      R"({"format":1,"command":"show","key_source":"environment","source":"standard input",)"
      R"("fingerprint":{"text":")" +
      fingerprint +
      R"(","length":60,"first_line":3,"last_line":6},)"
      R"("digest":{"status":"match","value":")" +
      ComputeMd5Check(fingerprint) +
      R"(","line":8},)"
      R"("uuid":"4C4C4544-0037-3010-8052-B4C04F564433","addresses":["02:42:AC:11:00:02"],)"
      R"("address_group":"02:42:AC:11:00:02",)"
      R"("cpu":{"signature":"BFEBFBFF000906EA","edx":"BFEBFBFF","eax":"000906EA","family":6,)"
      R"("model":158,"stepping":10,"features":["fpu","vme","de","pse","tsc","msr","pae","mce",)"
      R"("cx8","apic","sep","mtrr","pge","mca","cmov","pat","pse36","clfsh","ds","acpi","mmx",)"
      R"("fxsr","sse","sse2","ss","htt","tm","pbe"],"architecture":"x86"}})"
      "\n";
  EXPECT_EQ(result.out, expected);
}

// The report of a Neoverse N1 (AWS Graviton2, Ampere Altra): the fixed
// features word, then MIDR_EL1 0x413FD0C1.
TEST(FingerprintInspect, ShowNamesAnArmProcessor) {
  // The word 413FD0C1 splits into implementer 41 (65), variant 3, architecture F (15), part D0C
  // (3340) and revision 1. Variant and revision together are printed as r3p1.
  const std::string report =
      fixtures::Report(Plain(kUuid, {kEthernet}, kArm64FeaturesWord, 0x413FD0C1));
  const Result text = Inspect({"show"}, KeyInEnvironment(), report);
  EXPECT_EQ(text.status, 0);
  const std::string cpu_lines =
      "CPU signature  00000000413FD0C1\n"
      "  architecture arm64 (the version word is MIDR_EL1)\n"
      "  version      413FD0C1: Arm Neoverse N1 r3p1 (implementer 0x41, part 0xD0C)\n"
      "  features     00000000: none (a fixed word on arm64)\n";
  // Guards the subtraction below: with a shorter output it would wrap around, and substr would
  // throw instead of reporting a failed expectation.
  ASSERT_GE(text.out.size(), cpu_lines.size());
  EXPECT_EQ(text.out.substr(text.out.size() - cpu_lines.size()), cpu_lines) << text.out;

  const Result json = Inspect({"--json", "show"}, KeyInEnvironment(), report);
  EXPECT_EQ(json.status, 0);
  // Family, model and stepping are x86 terms, so they are null here and "midr" carries the fields
  // of the version word instead. The keys stay present, so a reader finds the same ones for both
  // architectures.
  EXPECT_NE(json.out.find(R"("cpu":{"signature":"00000000413FD0C1","edx":"00000000",)"
                          R"("eax":"413FD0C1","family":null,"model":null,"stepping":null,)"
                          R"("features":[],"midr":{"implementer":65,"implementer_name":"Arm",)"
                          R"("variant":3,"architecture":15,"part":3340,"part_name":"Neoverse N1",)"
                          R"("revision":1},"architecture":"arm64"}})"),
            std::string::npos)
      << json.out;
}

// B has one more adapter than A. The address they share is enough for "same-machine", while
// "same_group" is false because the two sets are not equal.
TEST(FingerprintInspect, CompareJsonHasTheDocumentedShape) {
  const TempDir dir;
  const std::string a = dir.Write("a.txt", fixtures::Report(Plain(kUuid, {kEthernet})));
  const std::string b = dir.Write("b.txt", fixtures::Report(Plain(kUuid, {kDock, kEthernet})));
  const Result result = Inspect({"compare", "--json", a, b}, KeyInEnvironment());
  EXPECT_EQ(result.status, 0);
  const std::string head =
      R"({"format":1,"command":"compare","key_source":"environment","verdict":"same-machine",)"
      R"("reasons":[],"uuid":{"same":true},"cpu":{"same":true},)"
      R"("addresses":{"determined":true,"same_group":false,"common":["02:42:AC:11:00:02"],)"
      R"("only_a":[],"only_b":["52:54:00:AB:CD:EF"]},"a":{"source":)";
  // The comparison stops where the description of A begins, since its source is a path in the
  // temporary directory and differs from run to run.
  EXPECT_EQ(result.out.substr(0, head.size()), head);
  EXPECT_NE(result.out.find(R"("b":{"source":)"), std::string::npos);
  EXPECT_EQ(result.out.back(), '\n');
  // The first line end found is also the last character, so there is no other in between.
  EXPECT_EQ(result.out.find('\n'), result.out.size() - 1) << "one document on one line";
}

// Both reports carry the same UUID. It does not save the verdict when the processor differs and no
// address is shared, and both reasons must be given, in the text and in the JSON list.
TEST(FingerprintInspect, CompareSaysWhyMachinesDiffer) {
  const TempDir dir;
  const std::string a = dir.Write("a.txt", fixtures::Report(Plain(kUuid, {kEthernet})));
  const std::string b =
      dir.Write("b.txt", fixtures::Report(Plain(kUuid, {kDock}, 0x178BFBFF, 0x00B00F21)));
  const Result text = Inspect({"compare", a, b}, KeyInEnvironment());
  EXPECT_EQ(text.status, 1);
  // The verdict is a line of its own at the top, so everything up to the first line end is
  // compared.
  EXPECT_EQ(text.out.substr(0, text.out.find('\n')),
            "Different machines: the processor signature differs and no adapter address is in "
            "common.");
  EXPECT_NE(text.out.find("differs   A BFEBFBFF000906EA\n"
                          "                         B 178BFBFF00B00F21\n"),
            std::string::npos)
      << text.out;
  const Result json = Inspect({"compare", "--json", a, b}, KeyInEnvironment());
  EXPECT_NE(json.out.find(R"("verdict":"different-machines","reasons":["cpu-differs",)"
                          R"("no-common-address"])"),
            std::string::npos)
      << json.out;
}

struct StatusCase {
  const char* note;
  std::vector<std::string> arguments;  // "A", "B", "BAD": the files of the test
  int status;
  const char* err_part;  // empty: nothing on standard error
};

// In the row with OTHER the UUID differs while the adapter address is the same, and the verdict is
// still different machines. The number in "BAD:8" is the line of the MD5Check, where the mismatch
// is reported, not the line that was mistyped.
std::vector<StatusCase> StatusCases() {
  return {
      {"show decodes", {"show", "A"}, 0, ""},
      {"show reads standard input when no file is given", {"show"}, 0, ""},
      {"show reads standard input for -", {"show", "-"}, 0, ""},
      {"show refuses a report that was changed", {"show", "BAD"}, 2, "BAD:8: the MD5Check"},
      {"compare: same machine, one read from standard input", {"compare", "-", "B"}, 0, ""},
      {"compare: different machines", {"compare", "A", "OTHER"}, 1, ""},
      {"compare: one report changed", {"compare", "A", "BAD"}, 2, "BAD:8: the MD5Check"},
      {"compare: a file that does not exist", {"compare", "A", "MISSING"}, 2, "cannot open file"},
      {"no command", {}, 2, "no command given"},
      {"unknown command", {"decode", "A"}, 2, "unknown command 'decode'"},
      {"unknown option", {"show", "-x", "A"}, 2, "unknown option '-x'"},
      {"show with several files: each shown", {"show", "A", "B"}, 0, ""},
      {"show goes on past a bad file, and fails",
       {"show", "A", "BAD", "B"},
       2,
       "BAD:8: the MD5Check"},
      {"show reads standard input once only", {"show", "-", "A", "-"}, 2, "only once"},
      {"compare with one file", {"compare", "A"}, 2, "compare needs two reports"},
      {"compare with standard input twice", {"compare", "-", "-"}, 2, "only one of its reports"},
      {"--help", {"--help"}, 0, ""},
      {"--version", {"--version"}, 0, ""},
  };
}

TEST(FingerprintInspect, ExitStatusTellsTheOutcome) {
  const TempDir dir;
  const std::string a_report = fixtures::Report(Plain(kUuid, {kEthernet}));
  // One letter of the fingerprint's first line mistyped.
  std::string bad_report = a_report;
  // The first run of four spaces is the indent of the fingerprint's first line, so four further on
  // is its first letter. The offset found in a_report holds for the copy, as the two are still
  // equal.
  char& mistyped = bad_report[a_report.find("    ") + 4];
  // Q becomes R and anything else becomes Q, so the letter does change and is still one a
  // fingerprint may hold. The report is then refused by its digest and not for a bad character.
  mistyped = mistyped == 'Q' ? 'R' : 'Q';
  // Maps the short names used in the table to real paths. For MISSING a file is written, but the
  // path gets a suffix that makes it name a file nobody created.
  const std::map<std::string, std::string> files = {
      {"A", dir.Write("A", a_report)},
      {"B", dir.Write("B", fixtures::Report(Plain(kUuid, {kDock, kEthernet})))},
      {"OTHER", dir.Write("OTHER", fixtures::Report(
                                       Plain("0123456789ABCDEF0123456789ABCDEF", {kEthernet})))},
      {"BAD", dir.Write("BAD", bad_report)},
      {"MISSING", dir.Write("MISSING", "") + ".not-there"},
  };
  for (const StatusCase& c : StatusCases()) {
    SCOPED_TRACE(c.note);
    std::vector<std::string> arguments;
    std::string err_part = c.err_part;
    for (const std::string& argument : c.arguments) {
      // An argument that is not a key of the map, such as "show" or "-", is passed on as it
      // stands.
      const auto file = files.find(argument);
      arguments.push_back(file == files.end() ? argument : file->second);
    }
    // Puts the real path in place of the three letters, so "BAD:8: the MD5Check" becomes that path
    // followed by ":8: the MD5Check".
    if (err_part.starts_with("BAD")) {
      err_part = files.at("BAD") + err_part.substr(3);
    }
    // The intact report is on standard input in every run, including those whose arguments do not
    // ask for it.
    const Result result = Inspect(arguments, KeyInEnvironment(), a_report);
    EXPECT_EQ(result.status, c.status) << result.err;
    // An empty part needs its own branch: find would locate an empty string in any text, and the
    // check could never fail.
    if (err_part.empty()) {
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_NE(result.err.find(err_part), std::string::npos) << result.err;
    }
    // The row that shows A, BAD and B fails as well but has printed the good reports by then. It
    // has four arguments, so the limit keeps it out of this check.
    if (c.status == 2 && c.arguments.size() < 4) {
      EXPECT_EQ(result.out, "") << "nothing to trust on standard output";
    }
  }
}

TEST(FingerprintInspect, ShowGivesOneResultPerFileAndGoesOnPastBadOnes) {
  const TempDir dir;
  const std::string a = dir.Write("a.txt", fixtures::Report(Plain(kUuid, {kEthernet})));
  const std::string missing = dir.Path("missing.txt");
  const std::string b = dir.Write("b.txt", fixtures::Report(Plain(kUuid, {kDock})));
  const Result text = Inspect({"show", a, missing, b}, KeyInEnvironment());
  EXPECT_EQ(text.status, 2);
  // Two text results are separated by an empty line, and the missing file leaves no trace between
  // them: its message goes to standard error.
  EXPECT_EQ(text.out, Inspect({"show", a}, KeyInEnvironment()).out + "\n" +
                          Inspect({"show", b}, KeyInEnvironment()).out);
  const std::string error_head = "fingerprint-inspect: " + missing + ": cannot open file";
  EXPECT_EQ(text.err.substr(0, error_head.size()), error_head);
  EXPECT_EQ(text.err.find('\n'), text.err.size() - 1) << "one line per failure";

  const Result json = Inspect({"show", "--json", a, missing, b}, KeyInEnvironment());
  EXPECT_EQ(json.status, 2);
  // In JSON the failure takes the place of the missing file's result, so the documents stay in the
  // order of the arguments. The expected text ends after the source; the message that follows is
  // not compared.
  const std::string error_line = R"({"format":1,"command":"show","error":{"problem":"unreadable",)"
                                 R"("source":)" +
                                 inspect_run::JsonString(missing);
  // Adding one moves past the line end, so each piece below includes its own and can be compared
  // with the complete output of a run for that file alone.
  const std::size_t first_end = json.out.find('\n') + 1;
  const std::size_t second_end = json.out.find('\n', first_end) + 1;
  EXPECT_EQ(json.out.substr(0, first_end), Inspect({"show", "--json", a}, KeyInEnvironment()).out);
  EXPECT_EQ(json.out.substr(first_end, error_line.size()), error_line);
  EXPECT_EQ(json.out.substr(second_end), Inspect({"show", "--json", b}, KeyInEnvironment()).out);
}

TEST(FingerprintInspect, HelpAndVersionAsUsersExpect) {
  const Result help = Inspect({"--help"});
  EXPECT_EQ(help.out.substr(0, help.out.find('\n')),
            "Usage: fingerprint-inspect [OPTIONS] show [FILE...]");
  // Help wins even after a command, so this does not wait for a report on standard input.
  EXPECT_EQ(Inspect({"show", "-h"}).out, help.out) << "-h anywhere";
  EXPECT_EQ(help.err, "");
  const Result version = Inspect({"--version"});
  // The macro must be a string literal, since it is joined with its neighbours at compile time.
  EXPECT_EQ(version.out, "fingerprint-inspect " HF_INSPECT_VERSION "\n");
  const Result usage = Inspect({"frobnicate"});
  EXPECT_NE(usage.err.find("Try 'fingerprint-inspect --help'."), std::string::npos);
}

struct KeyCase {
  const char* note;
  std::string key_file_contents;  // empty: no --key-file
  std::map<std::string, std::string> environment;
  // Kept apart from the key given to the run, so that a row can pair a report with the wrong one.
  std::string report_key;  // the key the report was made with; empty: the build's
  int status;
  const char* err_part;  // empty: nothing on standard error
};

// It has 34 characters, all letters and digits, so it passes the checks of form and can fail only
// when a report is decoded with it. Without its first character it serves as the key that is one
// too short.
constexpr std::string_view kOtherKey = "A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6Q7";

std::vector<KeyCase> KeyCases() {
  // Having no variable and having an empty one are different cases: the first falls back on the
  // built-in key with a warning, the second is an error. The row with '-' replaces the first
  // character instead of adding one, so the length stays right and the alphabet check is what
  // refuses the key.
  return {
      {"from the environment", "", KeyInEnvironment(), std::string(kTestKey), 0, ""},
      {"from a file", std::string(kTestKey), {}, std::string(kTestKey), 0, ""},
      {"from a file written on Windows: BOM and CRLF",
       std::string("\xEF\xBB\xBF").append(kTestKey).append("\r\n"),
       {},
       std::string(kTestKey),
       0,
       ""},
      {"the file wins over the environment",
       std::string(kTestKey),
       {{"FINGERPRINT_KEY", std::string(kOtherKey)}},
       std::string(kTestKey),
       0,
       ""},
      {"none given: the built-in key, with a warning", "", {}, "", 0, "warning: no key given"},
      {"a key of 33 characters",
       "",
       {{"FINGERPRINT_KEY", std::string(kOtherKey.substr(1))}},
       std::string(kTestKey),
       2,
       "FINGERPRINT_KEY has 33 characters"},
      {"an empty key is not the same as none",
       "",
       {{"FINGERPRINT_KEY", ""}},
       std::string(kTestKey),
       2,
       "has 0 characters"},
      {"a key with a character outside the alphabet",
       std::string("-").append(kOtherKey.substr(1)),
       {},
       std::string(kTestKey),
       2,
       "character 1 of the key from"},
      {"the wrong key: the layout does not decode",
       "",
       {{"FINGERPRINT_KEY", std::string(kOtherKey)}},
       std::string(kTestKey),
       2,
       "key is probably not the one"},
  };
}

TEST(FingerprintInspect, TakesTheKeyFromFileOrEnvironmentOnly) {
  const TempDir dir;
  for (const KeyCase& c : KeyCases()) {
    SCOPED_TRACE(c.note);
    // A row without a report key uses the key built into the program, the one a run falls back on
    // when it is given none.
    const std::string report = dir.Write(
        "report.txt", fixtures::Report(Plain(kUuid, {kEthernet}),
                                       c.report_key.empty() ? FingerprintKey : c.report_key));
    std::vector<std::string> arguments = {"show", report};
    if (!c.key_file_contents.empty()) {
      arguments.push_back("--key-file");
      arguments.push_back(dir.Write("key", c.key_file_contents));
    }
    const Result result = Inspect(arguments, c.environment);
    EXPECT_EQ(result.status, c.status) << result.err;
    if (*c.err_part == '\0') {
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_NE(result.err.find(c.err_part), std::string::npos) << result.err;
    }
    // The value is searched for without its first and last character, so a message that quotes it
    // with its ends cut off is caught too.
    for (const auto& [name, value] : c.environment) {
      // Short values are left out. For the empty key substr would throw, and a piece of one or two
      // characters could turn up in a message by chance.
      if (value.size() > 4) {
        EXPECT_EQ(result.err.find(value.substr(1, value.size() - 2)), std::string::npos)
            << "the key is never shown";
      }
    }
  }
}

TEST(FingerprintInspect, RefusesAKeyOnTheCommandLine) {
  for (const char* argument : {"--key", "--key=Zq3xR7mP2vK9wL4nB8cT1yH6jF5dG0sA2e"}) {
    const Result result = Inspect({"show", argument});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("not taken from the command line"), std::string::npos);
    // Searching for just the first twelve characters also catches a message that repeats the key
    // in part.
    EXPECT_EQ(result.err.find("Zq3xR7mP2vK9"), std::string::npos);
  }
}

// The input is a bare fingerprint and a line end, with none of the report around it. It is still
// decoded with status 0; the warning on standard error and the "absent" digest in the JSON tell
// the user that nothing confirmed it.
TEST(FingerprintInspect, WarnsThatAReportWithoutDigestIsUnverified) {
  const std::string fingerprint = fixtures::Fingerprint(Plain(kUuid, {kEthernet}));
  const Result text = Inspect({"show"}, KeyInEnvironment(), fingerprint + "\n");
  EXPECT_EQ(text.status, 0);
  EXPECT_NE(text.err.find("standard input: the report has no MD5Check line"), std::string::npos);
  EXPECT_NE(text.out.find("MD5Check       none in the report"), std::string::npos);
  const Result json = Inspect({"show", "--json"}, KeyInEnvironment(), fingerprint + "\n");
  EXPECT_NE(json.out.find(R"("digest":{"status":"absent","value":null,"line":null})"),
            std::string::npos);
}

TEST(FingerprintInspect, JsonErrorsAreDocumentsToo) {
  std::string report = fixtures::Report(Plain(kUuid, {kEthernet}));
  // The three bytes are U+200B, a zero-width space. They go in after the four spaces of indent and
  // four letters, so the first of them is at column 9, counted from 1 and in bytes.
  report.insert(report.find("    ") + 8, "\xE2\x80\x8B");
  const Result result = Inspect({"--json", "show", "-"}, KeyInEnvironment(), report);
  EXPECT_EQ(result.status, 2);
  // Part of the expected text uses the raw string delimiter j, because the message contains a
  // closing parenthesis followed by a quote, which would end a plain raw string early.
  EXPECT_EQ(result.out,
            R"({"format":1,"command":"show","error":{"problem":"bad-character",)"
            R"("source":"standard input","line":3,"message":"column 9: byte 0xE2 is not a )"
            R"(letter or digit; a fingerprint holds only A-Z, a-z and 0-9 (this one was )"
            R"j(probably added by a mail or chat program, and may be invisible)"})j"
            "}\n");
  EXPECT_NE(result.err.find("standard input:3: column 9"), std::string::npos) << result.err;

  // A usage error belongs to no report, so "source" and "line" are null. The keys remain, and
  // "command" still names what was asked for.
  const Result usage = Inspect({"--json", "compare", "a"});
  EXPECT_EQ(usage.out,
            R"({"format":1,"command":"compare","error":{"problem":"usage","source":null,)"
            R"("line":null,"message":"compare needs two reports, FILE_A and FILE_B"}})"
            "\n");
}

struct QuoteCase {
  const char* note;
  std::string text;
  const char* quoted;
};

// How a name is written in a document: whatever its bytes, the document stays
// valid JSON. Bytes that are not UTF-8 become U+FFFD in "source", and the
// exact bytes follow in "source_base64", so no two names read as one.
std::vector<QuoteCase> QuoteCases() {
  // The number of U+FFFD depends on how far a sequence was well formed. E2 82 is a proper
  // beginning cut short and becomes one. C0 can begin nothing and A0 may not follow ED, so in
  // those rows each byte gets its own: two for C0 AF, three for ED A0 80. The byte 7F stays as it
  // is, as JSON requires escapes only below 20.
  return {
      {"plain text", "report.txt", R"("report.txt")"},
      {"quotes and backslashes", R"(C:\a "b")", R"("C:\\a \"b\"")"},
      {"line ends and tabs", "a\nb\r\tc", R"("a\nb\r\tc")"},
      {"other control characters", std::string("\x1B[0m\x7F\0", 6), "\"\\u001b[0m\x7F\\u0000\""},
      {"valid UTF-8 is kept", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\x91",
       "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\x91\""},
      {"a Latin-1 byte is not UTF-8", "caf\xE9",
       "\"caf\xEF\xBF\xBD\",\"source_base64\":\"Y2Fm6Q==\""},
      {"an overlong form is not UTF-8", "\xC0\xAF",
       "\"\xEF\xBF\xBD\xEF\xBF\xBD\",\"source_base64\":\"wK8=\""},
      {"an encoded surrogate is not UTF-8", "\xED\xA0\x80",
       "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\",\"source_base64\":\"7aCA\""},
      {"a sequence cut short at the end", "a\xE2\x82",
       "\"a\xEF\xBF\xBD\",\"source_base64\":\"YeKC\""},
  };
}

TEST(JsonOutput, KeepsTheDocumentValidWhateverTheName) {
  for (const QuoteCase& c : QuoteCases()) {
    SCOPED_TRACE(c.note);
    InspectError error(Problem::kUnreadable, 0, "cannot read");
    error.set_source(c.text);
    const std::string document = ErrorJson("show", error);
    const std::string head = R"({"format":1,"command":"show","error":{"problem":"unreadable",)"
                             R"("source":)";
    // Stops the row here if the beginning is wrong, since the position of the source below is
    // counted from it.
    ASSERT_EQ(document.substr(0, head.size()), head);
    const std::string source =
        document.substr(head.size(), document.find(",\"line\"") - head.size());
    EXPECT_EQ(source, c.quoted);
  }
}

// A stream whose every write fails, as a full disk or a closed pipe makes it.
class FailingBuffer : public std::streambuf {
 protected:
  // The buffer has no room of its own, so each single character written ends up here and is
  // refused.
  int_type overflow(int_type) override { return traits_type::eof(); }
  // Whole strings come this way. Taking fewer characters than offered makes the stream set its bad
  // state, which is how the program can notice the loss.
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

// The run's result must reach both streams: what one of them lost makes the
// run fail (2), and what standard output lost is named on standard error.
TEST(FingerprintInspect, AFailedWriteOfEitherStreamFailsTheRun) {
  const TempDir dir;
  dir.Write("archive/a.txt", fixtures::Report(Plain(kUuid, {kEthernet})));
  dir.Write("archive/b.txt", fixtures::Report(Plain(kUuid, {kDock, kEthernet})));
  const std::vector<std::string> group = {"group", dir.Path("archive")};
  // RunInspect looks variables up through a function. An empty optional means the variable is not
  // set, which has to stay distinct from one set to an empty string.
  const auto environment = [](const char* name) -> std::optional<std::string> {
    const auto key = KeyInEnvironment();
    const auto found = key.find(name);
    return found == key.end() ? std::nullopt : std::optional<std::string>(found->second);
  };
  // The reference run with working streams. It must succeed, or a status of 2 further down would
  // prove nothing about the lost writes.
  const Result whole = Inspect(group, KeyInEnvironment());
  ASSERT_EQ(whole.status, 0) << whole.err;

  std::istringstream in;
  FailingBuffer failing;
  std::ostream lost(&failing);
  std::ostringstream out;
  std::ostringstream err;
  // The status can turn to 2 only if group writes something on standard error for these reports.
  // Standard output is not affected and must be complete.
  EXPECT_EQ(RunInspect(group, in, out, lost, environment), 2);
  EXPECT_EQ(out.str(), whole.out);
  // A new stream for each run, because one that has failed keeps its error state. The buffer below
  // holds none and can be shared.
  std::ostream lost_out(&failing);
  EXPECT_EQ(RunInspect(group, in, lost_out, err, environment), 2);
  // The usual messages come first and the notice of the lost output last.
  EXPECT_EQ(err.str(), whole.err + "fingerprint-inspect: cannot write to standard output\n");
  std::ostream lost_both(&failing);
  std::ostream lost_err(&failing);
  EXPECT_EQ(RunInspect(group, in, lost_both, lost_err, environment), 2);
  // Nothing written to standard error, nothing lost there.
  std::ostream lost_quiet(&failing);
  std::ostringstream help;
  const std::vector<std::string> help_line = {"--help"};
  EXPECT_EQ(RunInspect(help_line, in, help, lost_quiet, environment), 0);
}

// An mbox of thousands of reports: each is looked up once, and the error is
// one short line that names how many there are and where the first stand.
TEST(FingerprintInspect, ShowOfAnMboxWithManyReportsNamesTheCount) {
  const TempDir dir;
  std::string mbox;
  std::vector<std::size_t> starts;  // the line each mail's report starts on
  std::size_t line = 1;
  for (std::size_t i = 0; i < 3000; ++i) {
    char uuid[64];
    // Numbers from 0 to 1999 as 32 hex digits make 2000 different UUIDs, and mails 2000 to 2999
    // repeat the first thousand. Those repeats must not be counted as further reports.
    std::snprintf(uuid, sizeof uuid, "%032zX", i % 2000);  // the last 1000 again
    const std::string report = fixtures::Report(Plain(uuid, {kEthernet}));
    const std::string mail =
        "From licensee@example.org Mon Jan  2 10:00:00 2023\nFrom: it@example.org\n"
        "Subject: application\n\n" +
        report + "\n";
    starts.push_back(line + 4);
    line += static_cast<std::size_t>(std::count(mail.begin(), mail.end(), '\n'));
    mbox += mail;
  }
  const std::string file = dir.Write("many.mbox", mbox);
  // The search starts at 1 to skip the separator of the first mail and find the second, which
  // leaves a mailbox of one mail. The "From:" header does not match, as a colon follows the word
  // instead of a space.
  const Result one = Inspect({"show", dir.Write("one.mbox", mbox.substr(0, mbox.find("From ", 1)))},
                             KeyInEnvironment());
  ASSERT_EQ(one.status, 0) << one.err;
  const std::string first_line = one.out.substr(one.out.find("on lines ") + 9);
  const std::size_t offset = std::stoul(first_line) - starts[0];  // heading to fingerprint

  const Result result = Inspect({"show", file}, KeyInEnvironment());
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  std::string lines;
  // The message lists the first five lines and counts the rest: 2000 less 5 leaves 1995.
  for (std::size_t i = 0; i < 5; ++i) {
    lines += (i == 0 ? "" : ", ") + std::to_string(starts[i] + offset);
  }
  // The line given after the file name is that of the second report, the first one that makes the
  // choice unclear.
  EXPECT_EQ(result.err, "fingerprint-inspect: " + file + ":" + std::to_string(starts[1] + offset) +
                            ": the mail holds 2000 different reports, on lines " + lines +
                            " and 1995 more; give one report per file, or search the mail with "
                            "match or group\n");
}

}  // namespace
