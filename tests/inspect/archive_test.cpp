/*
 * Runs the match and group commands over folders of fixture files and checks status, text, JSON
 * lines and summary, then tests the parts below them directly. Archive writes the folder and notes
 * on which lines its reports begin; ArchiveCases holds the expected texts with placeholders, which
 * Archive::Fill replaces. The counts of a case are written once, as JSON: SummaryLine turns them
 * into the words the text run must print. A file added to Archive or taken from it therefore
 * changes the counts of the cases that walk the whole folder. The later tests drive
 * GroupSameMachines, ArchivedFileReader, ReportStore, FilesSeen and PageMemory without the fixture
 * folder, several against a simpler computation of the same answer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fingerprint/fingerprint.h"
#include "inspect/decide/archive_reports.h"
#include "inspect/decide/compare.h"
#include "inspect/decide/machine_groups.h"
#include "inspect/decide/report_store.h"
#include "inspect/mail/mail_reader.h"
#include "inspect/read/archive.h"
#include "inspect/read/input_file.h"
#include "inspect/read/page_memory.h"
#include "inspect_run.h"
#include "report_fixtures.h"

namespace {

namespace fs = std::filesystem;
using fixtures::kUuid;
using fixtures::Plain;
using fixtures::ReplaceAll;
using inspect_run::Inspect;
using inspect_run::KeyInEnvironment;
using inspect_run::Result;
using inspect_run::TempDir;

// Addresses go into a fingerprint as twelve bare hex digits and come out in pairs with colons,
// 0242AC110002 as 02:42:AC:11:00:02. Output lists them sorted, so kE3, which begins with 00, is
// printed before kE1 although it is added last.
constexpr const char* kE1 = "0242AC110002";
constexpr const char* kE2 = "525400ABCDEF";
constexpr const char* kE3 = "001A2B3C4D5E";
constexpr const char* kE4 = "3C970E112233";
constexpr const char* kE5 = "F0DEF1445566";
// Printed with dashes as 01234567-89AB-CDEF-0123-456789ABCDEF in the expected groups. It is the
// same read in either half, but differs from kUuid, which is all the tests need.
constexpr std::string_view kOtherUuid = "0123456789ABCDEF0123456789ABCDEF";
constexpr std::uint32_t kOtherEdx = 0x178BFBFF;  // an AMD Ryzen 7 5800X
// EDX and EAX written one after the other make the signature 178BFBFF00A20F10, which the random
// grouping test uses as its second processor.
constexpr std::uint32_t kOtherEax = 0x00A20F10;
// Encodes other-key.txt, while the commands run with the key of the environment: that file has the
// form of a report and is counted as undecodable, not as a file without a report.
constexpr std::string_view kOtherKey = "A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6Q7";

// Expects bare "\n" line ends: a "\r\n" already in the text would become "\r\r\n".
std::string Crlf(const std::string& text) {
  return ReplaceAll(text, "\n", "\r\n");
}

// Changes ASCII letters alone, by adding 32 ('A' is 65, 'a' is 97), so the result does not depend
// on the locale. Digits of a UUID stay as they are.
std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return lower;
}

// The 1-based line of `text` on which `needle` first occurs.
std::size_t LineOf(const std::string& text, std::string_view needle) {
  // The first occurrence decides, so a needle that also stands earlier in the text gives the wrong
  // line. Callers pass the beginning of a fingerprint.
  const std::size_t at = text.find(needle);
  if (at == std::string::npos) {
    // Fails the test but lets it go on, with 0, which is no line number since lines count from 1.
    ADD_FAILURE() << needle << " not found";
    return 0;
  }
  return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + at, '\n'));
}

// A reply from a mail program that sends text as quoted-printable, with an
// HTML alternative in base64: the heading and the first fingerprint line cut
// by soft line breaks, the indent in no-break spaces, "=" in its own code.
std::string QuotedPrintableMail(const std::string& fingerprint) {
  // The fingerprint must have at least 8 characters, or the insertion of the soft break below
  // throws. The digest is taken over the bare fingerprint, so a reader must undo the encoding and
  // the line breaks before the MD5Check line can match.
  std::string mail =
      "From: Licensee <it@example.org>\r\n"
      "To: licensing@example.com\r\n"
      "Subject: Licence application\r\n"
      "MIME-Version: 1.0\r\n"
      "Content-Type: multipart/alternative;\r\n"
      " boundary=\"=_part_1\"\r\n"
      "\r\n"
      "--=_part_1\r\n"
      "Content-Type: text/plain; charset=utf-8\r\n"
      "Content-Transfer-Encoding: quoted-printable\r\n"
      "\r\n"
      "Hello,=C2=A0here is our report (key=3Dvalue):\r\n"
      "\r\n"
      "The current host fingerprint is =\r\n"
      "as follows:\r\n"
      "\r\n";
  // Rows of 16 characters; substr gives a shorter last row when the length is no multiple of 16.
  for (std::size_t at = 0; at < fingerprint.size(); at += 16) {
    std::string line = fingerprint.substr(at, 16);
    if (at == 0) {
      // The soft break leaves just the first 8 characters of the fingerprint on its first raw
      // line. The Archive constructor relies on that 8 when it looks up mail_line.
      line.insert(8, "=\r\n");
    }
    mail += "=C2=A0=C2=A0" + line + "\r\n";
  }
  // "=20" is an encoded space and "=2C" an encoded comma: the indent before MD5Check is visible to
  // a reader only after decoding.
  mail += "\r\n=20=20=20=20MD5Check: " + ComputeMd5Check(fingerprint) +
          "\r\n"
          "\r\n"
          "Regards=2C IT\r\n"
          "--=_part_1\r\n"
          "Content-Type: text/html; charset=utf-8\r\n"
          "Content-Transfer-Encoding: base64\r\n"
          "\r\n"
          "PGh0bWw+PC9odG1sPg==\r\n"
          "--=_part_1--\r\n";
  return mail;
}

// The archive of the tests: a folder of what a support desk keeps, and the
// report searched for beside it.
struct Archive {
  TempDir dir;
  std::string report;  // the machine M: UUID, kE1 and kE2, processor signature
  std::string folder;
  // These three are looked up in the finished text, not written as numbers, so the wording around
  // a report can change without an edit to the expected output. They count lines of the raw file,
  // before any decoding.
  std::size_t mail_line = 0;
  std::size_t thread_first_line = 0;
  std::size_t thread_second_line = 0;

  // Writes 13 files. Eight reports decode: one each in added, removed, replaced, other-uuid,
  // other-cpu and mail, and two in thread. Four of them are machine M: added, removed, mail and
  // the second of thread. The other files are there to be counted under one of the reasons for
  // skipping.
  Archive() {
    const std::string m = fixtures::Report(Plain(kUuid, {kE1, kE2}));
    report = dir.Write("report.txt", m);
    folder = dir.Path("archive");
    // Holds both addresses of M and one more, so it matches with two in common.
    Add("2023/added.txt", fixtures::Report(Plain(kUuid, {kE1, kE2, kE3})));
    const std::string removed = fixtures::Report(Plain(kUuid, {kE1}));
    Add("2023/removed.txt",
        Crlf("On 1 March 2023, it@example.org wrote:\n" + fixtures::Quoted(removed, "> ")));
    // The UUID and processor of M but neither of its addresses: the case that must not be taken
    // for the same machine.
    Add("2024/replaced.txt", fixtures::Report(Plain(kUuid, {kE4, kE5})));
    // This file and the next share both addresses with M and differ in one other thing, the UUID
    // here and the processor there. Either difference alone must keep them apart from M.
    Add("other-uuid.txt", fixtures::Report(Plain(kOtherUuid, {kE1, kE2})));
    Add("other-cpu.txt", fixtures::Report(Plain(kUuid, {kE1, kE2}, kOtherEdx, kOtherEax)));

    const std::string mail_fingerprint = fixtures::Fingerprint(Plain(kUuid, {kE1, kE2}));
    const std::string mail = QuotedPrintableMail(mail_fingerprint);
    Add("mail.eml", mail);
    // Searching for more than 8 characters would find nothing, because the raw mail breaks the
    // fingerprint there.
    mail_line = LineOf(mail, mail_fingerprint.substr(0, 8));

    // The same machine as other-uuid.txt, then M with its UUID in lower case.
    const std::string first = fixtures::Report(Plain(kOtherUuid, {kE1}));
    // Lower-case UUID digits must not make another machine: this report is expected among those of
    // M, with kE2 as the one address in common.
    const std::string second = fixtures::Report(Plain(Lower(kUuid), {kE2}));
    // A reply quotes the second report again: still one report.
    const std::string thread = "Here is the first machine:\n\n" + first +
                               "\nand the second one:\n\n" + second + "\nOn Tuesday you wrote:\n" +
                               fixtures::Quoted(second, "> ");
    Add("thread.txt", thread);
    // Both searches take 16 characters, and the two fingerprints must differ within them, or the
    // second search would stop at the first report. For the second report the first hit is the
    // unquoted copy, as the quotation comes after it.
    thread_first_line =
        LineOf(thread, fixtures::Fingerprint(Plain(kOtherUuid, {kE1})).substr(0, 16));
    thread_second_line =
        LineOf(thread, fixtures::Fingerprint(Plain(Lower(kUuid), {kE2})).substr(0, 16));

    Add("other-key.txt", fixtures::Report(Plain(kUuid, {kE1, kE2}), kOtherKey));
    std::string typo = m;
    char& mistyped = typo[m.find("    ") + 4];
    // Swapping between two letters makes sure that the character changes, whatever it was: 'Q'
    // becomes 'R', anything else becomes 'Q'.
    mistyped = mistyped == 'Q' ? 'R' : 'Q';
    Add("typo.txt", typo);
    std::string stray = m;
    // Four characters into the first fingerprint line, past the four spaces of the indent. The
    // three bytes make the report malformed, which is counted apart from a wrong digest.
    stray.insert(m.find("    ") + 8, "\xE2\x80\x8B");  // a zero-width space
    Add("stray.txt", stray);
    // A fixed seed, and the standard fixes what mt19937 gives for it, so the file has the same
    // bytes on every system and the expected counts stay valid.
    std::mt19937 random(1);
    std::string binary(4096, '\0');
    for (char& c : binary) {
      c = static_cast<char>(random() & 0xFF);
    }
    Add("binary.bin", binary);
    Add("notes.txt",
        "Hello,\n\nplease renew our licence for the build server\nThank you for your help\n\n"
        "Best regards\nJane Doe\n");
    // A good report followed by as many spaces as the largest part may have, so the file is over
    // the limit by the length of the report. It counts both as read and as too large, and its
    // report must not be among those decoded.
    Add("big.txt", m + std::string(FileTextReader::kLargestPart, ' '));
    // Neither is followed: a loop back to the archive, and a link to the
    // report searched for, which would match it.
    std::error_code ignored;
    // Where the system does not let the user create links, the error is dropped and the tests go
    // on: links add nothing to the expected counts, so these are the same with and without them.
    fs::create_directory_symlink(folder, fs::path(folder) / "loop", ignored);
    fs::create_symlink(report, fs::path(folder) / "link.txt", ignored);
  }

  void Add(const std::string& name, const std::string& contents) const {
    dir.Write("archive/" + name, contents);
  }

  // The placeholders of the expected texts: {A} the archive folder, {R} the
  // report, {L_MAIL}, {L_T1}, {L_T2} the lines of mail.eml and thread.txt.
  std::string Fill(const std::string& text) const {
    // The order of the steps matters. Separators are changed while the text still holds
    // placeholders, so the real paths come in last and untouched. Any other "/" in an expected
    // text would be changed too, so the texts have none outside their paths.
    std::string filled = text;
    if (fs::path::preferred_separator != '/') {
      filled = ReplaceAll(filled, "/", std::string(1, fs::path::preferred_separator));
    }
    filled = ReplaceAll(filled, "{L_MAIL}", std::to_string(mail_line));
    filled = ReplaceAll(filled, "{L_T1}", std::to_string(thread_first_line));
    filled = ReplaceAll(filled, "{L_T2}", std::to_string(thread_second_line));
    filled = ReplaceAll(filled, "{A}", folder);
    return ReplaceAll(filled, "{R}", report);
  }
};

// One run of the command line, checked twice by the test: as text and again with --json in front.
struct ArchiveCase {
  const char* note;
  std::vector<std::string> arguments;  // with the placeholders of Archive::Fill
  // 0 when a match or a group was found, 1 when the archive was read and none was, 2 when the run
  // failed.
  int status;
  std::string out;       // standard output of the text run
  // Compared byte for byte with the end of the output, so the order of the members counts as well
  // as their values.
  std::string summary;   // the JSON run's "summary" object; empty: no walk
  // Must not be null: the test reads its first character to choose between the two checks.
  const char* err_part;  // empty: standard error holds the walk's summary alone
};

// The addresses are the union over the four reports: 00:1A:2B:3C:4D:5E occurs in added.txt alone,
// and removed.txt has just one of the three. The reports are in the order of their paths.
constexpr const char* kGroupM =
    "Machine        1, in 4 reports\n"
    "Product UUID   4C4C4544-0037-3010-8052-B4C04F564433\n"
    "CPU signature  BFEBFBFF000906EA\n"
    "Addresses      00:1A:2B:3C:4D:5E\n"
    "               02:42:AC:11:00:02\n"
    "               52:54:00:AB:CD:EF\n"
    "Reports        {A}/2023/added.txt:3\n"
    "               {A}/2023/removed.txt:4\n"
    "               {A}/mail.eml:{L_MAIL}; mail: from Licensee <it@example.org>, \"Licence "
    "application\"\n"
    "               {A}/thread.txt:{L_T2}\n";

// The summary line of standard error that a JSON summary stands for, in the
// words the man page gives, so that the text run is checked whole.
std::string SummaryLine(const std::string& command, const std::string& summary_json) {
  // Throws on an empty string, so it is called just for cases that have a summary.
  const nlohmann::json summary = nlohmann::json::parse(summary_json);
  // One takes the singular and everything else the plural, zero included: "1 file", "0 files".
  const auto count = [](std::size_t n, const std::string& one, const std::string& many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  const nlohmann::json& skipped = summary["skipped"];
  const std::size_t mails = summary["mails_read"];
  const std::size_t unverified = summary["unverified"];
  // The mails and the unverified reports stand in parentheses that disappear when their count is
  // 0, unlike the skipped counts below, which are printed even when they are 0.
  std::string line = "fingerprint-inspect: " + count(summary["files_read"], "file", "files") +
                     " read" + (mails == 0 ? "" : " (" + count(mails, "mail", "mails") + ")") +
                     ", " + count(summary["reports_decoded"], "report", "reports") + " decoded" +
                     (unverified == 0 ? ""
                                      : " (" + std::to_string(unverified) +
                                            " without an MD5Check line: unverified)") +
                     ", ";
  // The JSON summary has "matches" for one command and "groups" for the other, so the command
  // decides which member may be read.
  line += command == "match"
              ? count(summary["matches"], "match", "matches")
              : count(summary["groups"], "machine", "machines") + " in several applications";
  line += "; skipped: " + count(skipped["no_report"], "file", "files") + " without a report, " +
          count(skipped["too_large"], "file", "files") + " over 1 MiB, " +
          count(skipped["not_a_file"], "special file (FIFO, socket, device)",
                "special files (FIFOs, sockets, devices)") +
          ", " +
          count(skipped["digest_mismatch"], "report whose MD5Check does not match",
                "reports whose MD5Check does not match") +
          ", " +
          count(skipped["undecodable"], "report that does not decode with the key",
                "reports that do not decode with the key") +
          ", " + count(skipped["malformed"], "malformed report", "malformed reports");
  // Rows are in the order of the printed line. The summary has five more kinds of unread part,
  // which are 0 in the cases here; a case where one of them is not 0 needs a row with its words.
  for (const auto& [name, words] : std::vector<std::pair<std::string, std::string>>{
           {"too_large", "over 1 MiB"},
           {"bad_base64", "whose base64 does not decode"},
           {"unsupported_charset", "in an unreadable charset"},
           {"too_deep", "nested too deep"},
           {"not_read", "of a kind not read"}}) {
    const std::size_t n = summary["unread_parts"][name];
    if (n != 0) {
      line += ", " + count(n, "mail part " + words, "mail parts " + words);
    }
  }
  return line + "; " + count(summary["unreadable"], "file or folder", "files or folders") +
         " unreadable\n";
}

// Matches are expected with the most addresses in common first, then by path: added.txt and
// mail.eml with two, then removed.txt and thread.txt with one. When REPORT itself lies in the
// archive, it is left out of the counts too: 12 files and 7 reports where the first case has 13
// and 8. Of the 8 reports, group puts 4 and 2 into machines; replaced.txt and other-cpu.txt stay
// alone and are not listed.
std::vector<ArchiveCase> ArchiveCases() {
  return {
      {"match: an address added, one removed, a quoted-printable mail and the second report "
       "of a thread; not all addresses replaced, another UUID, another processor, another key, "
       "a mistyped digest, a stray character, a binary file, a mail without report, a file too "
       "large, a link",
       {"match", "{R}", "{A}"},
       0,
       "{A}/2023/added.txt:3: 2 addresses in common; only in this one: 00:1A:2B:3C:4D:5E\n"
       "{A}/mail.eml:{L_MAIL}: the same 2 addresses; mail: from Licensee <it@example.org>, "
       "\"Licence application\"\n"
       "{A}/2023/removed.txt:4: 1 address in common; only in REPORT: 52:54:00:AB:CD:EF\n"
       "{A}/thread.txt:{L_T2}: 1 address in common; only in REPORT: 02:42:AC:11:00:02\n",
       R"({"files_read":13,"reports_decoded":8,"matches":4,"skipped":{"no_report":1,)"
       R"("too_large":1,"not_a_file":0,"digest_mismatch":1,"undecodable":1,"malformed":1},"unreadable":0,)"
       R"("unverified":0,"mails_read":1,"unread_parts":{"too_large":0,"bad_base64":0,)"
       R"("unsupported_charset":0,"too_deep":0,"undecodable":0,"over_format_limit":0,)"
       R"("bad_checksum":0,"encrypted":0,"not_read":1,"document_not_read":0}})",
       ""},
      {"match: the report searched for is left out when it is in the archive",
       {"match", "{A}/2023/added.txt", "{A}"},
       0,
       "{A}/mail.eml:{L_MAIL}: 2 addresses in common; only in REPORT: 00:1A:2B:3C:4D:5E; mail: "
       "from Licensee <it@example.org>, \"Licence application\"\n"
       "{A}/2023/removed.txt:4: 1 address in common; only in REPORT: 00:1A:2B:3C:4D:5E "
       "52:54:00:AB:CD:EF\n"
       "{A}/thread.txt:{L_T2}: 1 address in common; only in REPORT: 00:1A:2B:3C:4D:5E "
       "02:42:AC:11:00:02\n",
       R"({"files_read":12,"reports_decoded":7,"matches":3,"skipped":{"no_report":1,)"
       R"("too_large":1,"not_a_file":0,"digest_mismatch":1,"undecodable":1,"malformed":1},"unreadable":0,)"
       R"("unverified":0,"mails_read":1,"unread_parts":{"too_large":0,"bad_base64":0,)"
       R"("unsupported_charset":0,"too_deep":0,"undecodable":0,"over_format_limit":0,)"
       R"("bad_checksum":0,"encrypted":0,"not_read":1,"document_not_read":0}})",
       ""},
      {"match: every address replaced is another machine",
       {"match", "{R}", "{A}/2024"},
       1,
       "",
       R"({"files_read":1,"reports_decoded":1,"matches":0,"skipped":{"no_report":0,)"
       R"("too_large":0,"not_a_file":0,"digest_mismatch":0,"undecodable":0,"malformed":0},"unreadable":0,)"
       R"("unverified":0,"mails_read":0,"unread_parts":{"too_large":0,"bad_base64":0,)"
       R"("unsupported_charset":0,"too_deep":0,"undecodable":0,"over_format_limit":0,)"
       R"("bad_checksum":0,"encrypted":0,"not_read":0,"document_not_read":0}})",
       ""},
      {"match: a bad REPORT",
       {"match", "{A}/typo.txt", "{A}"},
       2,
       "",
       "",
       "typo.txt:9: the MD5Check"},
      {"match: a mistyped archive name",
       {"match", "{R}", "{A}/2025"},
       2,
       "",
       "",
       "no such file or folder: "},
      {"match: no archive", {"match", "{R}"}, 2, "", "", "match needs a REPORT and at least one"},
      {"group: two machines, largest first; another UUID or processor, or every address "
       "replaced, is a machine of its own",
       {"group", "{A}"},
       0,
       std::string(kGroupM) + "\n"
                              "Machine        2, in 2 reports\n"
                              "Product UUID   01234567-89AB-CDEF-0123-456789ABCDEF\n"
                              "CPU signature  BFEBFBFF000906EA\n"
                              "Addresses      02:42:AC:11:00:02\n"
                              "               52:54:00:AB:CD:EF\n"
                              "Reports        {A}/other-uuid.txt:3\n"
                              "               {A}/thread.txt:{L_T1}\n",
       R"({"files_read":13,"reports_decoded":8,"groups":2,"skipped":{"no_report":1,)"
       R"("too_large":1,"not_a_file":0,"digest_mismatch":1,"undecodable":1,"malformed":1},"unreadable":0,)"
       R"("unverified":0,"mails_read":1,"unread_parts":{"too_large":0,"bad_base64":0,)"
       R"("unsupported_charset":0,"too_deep":0,"undecodable":0,"over_format_limit":0,)"
       R"("bad_checksum":0,"encrypted":0,"not_read":1,"document_not_read":0}})",
       ""},
      {"group: files and folders together",
       {"group", "{A}/2023", "{R}"},
       0,
       "Machine        1, in 3 reports\n"
       "Product UUID   4C4C4544-0037-3010-8052-B4C04F564433\n"
       "CPU signature  BFEBFBFF000906EA\n"
       "Addresses      00:1A:2B:3C:4D:5E\n"
       "               02:42:AC:11:00:02\n"
       "               52:54:00:AB:CD:EF\n"
       "Reports        {A}/2023/added.txt:3\n"
       "               {A}/2023/removed.txt:4\n"
       "               {R}:3\n",
       R"({"files_read":3,"reports_decoded":3,"groups":1,"skipped":{"no_report":0,)"
       R"("too_large":0,"not_a_file":0,"digest_mismatch":0,"undecodable":0,"malformed":0},"unreadable":0,)"
       R"("unverified":0,"mails_read":0,"unread_parts":{"too_large":0,"bad_base64":0,)"
       R"("unsupported_charset":0,"too_deep":0,"undecodable":0,"over_format_limit":0,)"
       R"("bad_checksum":0,"encrypted":0,"not_read":0,"document_not_read":0}})",
       ""},
      {"group: no machine in two reports",
       {"group", "{A}/2024", "{A}/other-cpu.txt", "{R}"},
       1,
       "",
       R"({"files_read":3,"reports_decoded":3,"groups":0,"skipped":{"no_report":0,)"
       R"("too_large":0,"not_a_file":0,"digest_mismatch":0,"undecodable":0,"malformed":0},"unreadable":0,)"
       R"("unverified":0,"mails_read":0,"unread_parts":{"too_large":0,"bad_base64":0,)"
       R"("unsupported_charset":0,"too_deep":0,"undecodable":0,"over_format_limit":0,)"
       R"("bad_checksum":0,"encrypted":0,"not_read":0,"document_not_read":0}})",
       ""},
      {"group: no archive", {"group"}, 2, "", "", "group needs at least one ARCHIVE"},
  };
}

// The fixture is built once and shared by the cases, which is possible because the commands just
// read it.
TEST(ArchiveCommands, FindTheMatchesAndGroupsOfTheFixtureArchive) {
  const Archive archive;
  for (const ArchiveCase& c : ArchiveCases()) {
    SCOPED_TRACE(c.note);
    std::vector<std::string> arguments;
    for (const std::string& argument : c.arguments) {
      arguments.push_back(archive.Fill(argument));
    }
    const Result text = Inspect(arguments, KeyInEnvironment());
    EXPECT_EQ(text.status, c.status) << text.err;
    EXPECT_EQ(text.out, archive.Fill(c.out));
    // A run that walked the archive must print its summary and nothing else on standard error, so
    // a stray warning fails the case. For a failed run a part of the message is enough.
    if (*c.err_part == '\0') {
      // Nothing but the summary line of the walk, the same counts as JSON's.
      EXPECT_EQ(text.err, SummaryLine(arguments[0], c.summary));
    } else {
      EXPECT_NE(text.err.find(c.err_part), std::string::npos) << text.err;
    }

    // From here the command is arguments[1], no longer arguments[0].
    arguments.insert(arguments.begin(), "--json");
    const Result json = Inspect(arguments, KeyInEnvironment());
    EXPECT_EQ(json.status, c.status);
    // A run that fails with 2 has no summary to compare; its status has been checked.
    if (c.summary.empty()) {
      continue;
    }
    const std::string summary_line = R"({"format":1,"command":")" + arguments[1] +
                                     R"(","key_source":"environment","summary":)" + c.summary +
                                     "}\n";
    // Without this the subtraction below would wrap around for an output that is too short, and
    // substr would throw instead of giving a readable failure.
    ASSERT_GE(json.out.size(), summary_line.size());
    EXPECT_EQ(json.out.substr(json.out.size() - summary_line.size()), summary_line);
    // One line a match or a group, then the summary.
    const std::string_view each = arguments[1] == "match" ? "\n" : "\nReports  ";
    std::size_t results = 0;
    for (std::size_t at = 0; (at = text.out.find(each, at)) != std::string::npos; ++at) {
      ++results;
    }
    // The added one is the summary line. With no result the JSON output is that line alone.
    EXPECT_EQ(static_cast<std::size_t>(std::count(json.out.begin(), json.out.end(), '\n')),
              results + 1);
  }
}

// Compares a whole first line of each command, so that a member renamed, moved or added shows up
// here, where the table of cases looks at the summary alone.
TEST(ArchiveCommands, JsonLinesHaveTheDocumentedShape) {
  const Archive archive;
  const std::string folder = archive.Fill("{A}/2023");
  const Result match = Inspect({"--json", "match", archive.report, folder}, KeyInEnvironment());
  const std::string added = archive.Fill("{A}/2023/added.txt");
  // added.txt comes first because it has two addresses in common and removed.txt one. An output
  // without a line end gives npos + 1, which is 0, and so an empty string that fails the
  // comparison.
  EXPECT_EQ(match.out.substr(0, match.out.find('\n') + 1),
            R"({"format":1,"command":"match","source":)" + inspect_run::JsonString(added) +
                R"(,"line":3,"uuid":"4C4C4544-0037-3010-8052-B4C04F564433",)"
                R"("cpu":"BFEBFBFF000906EA","addresses":{"determined":true,"same_group":false,)"
                R"("common":["02:42:AC:11:00:02","52:54:00:AB:CD:EF"],"only_report":[],)"
                R"("only_archived":["00:1A:2B:3C:4D:5E"]},"verified":true})"
                "\n");
  const Result group = Inspect({"--json", "group", folder}, KeyInEnvironment());
  EXPECT_EQ(group.out.substr(0, group.out.find('\n') + 1),
            R"({"format":1,"command":"group","uuid":"4C4C4544-0037-3010-8052-B4C04F564433",)"
            R"("cpu":"BFEBFBFF000906EA","addresses":["00:1A:2B:3C:4D:5E","02:42:AC:11:00:02",)"
            R"("52:54:00:AB:CD:EF"],"unsplit_address_groups":[],"reports":[{"source":)" +
                inspect_run::JsonString(added) + R"(,"line":3,"verified":true},{"source":)" +
                inspect_run::JsonString(archive.Fill("{A}/2023/removed.txt")) +
                R"(,"line":4,"verified":true}],"applications":2})"
                "\n");
}

TEST(ArchiveCommands, SummaryIsOneLineOnStandardError) {
  const Archive archive;
  const Result result = Inspect({"group", archive.folder}, KeyInEnvironment());
  // Written out in full, not built by SummaryLine, so that an error in that helper cannot hide the
  // same error in the program. The counts of 1 check the singular forms as well.
  EXPECT_EQ(result.err,
            "fingerprint-inspect: 13 files read (1 mail), 8 reports decoded, 2 machines in several "
            "applications; skipped: 1 file without a report, 1 file over 1 MiB, 0 special files "
            "(FIFOs, sockets, devices), 1 report whose "
            "MD5Check does not match, 1 report that does not decode with the key, 1 malformed "
            "report, 1 mail part of a kind not read; 0 files or folders unreadable\n");
}

// A and C have no address in common, but each shares one with B: one
// machine whose adapters were replaced one at a time. match follows the rule
// between two reports only; group joins them.
TEST(ArchiveCommands, GroupJoinsReportsThroughAThird) {
  // a has kE1, b has kE1 and kE2, c has kE2 and kE3: a meets b through kE1, and b meets c through
  // kE2. Starting from a, match therefore lists b alone.
  const TempDir dir;
  const std::string a = dir.Write("a.txt", fixtures::Report(Plain(kUuid, {kE1})));
  dir.Write("archive/b.txt", fixtures::Report(Plain(kUuid, {kE1, kE2})));
  dir.Write("archive/c.txt", fixtures::Report(Plain(kUuid, {kE2, kE3})));
  const Result group = Inspect({"group", a, dir.Path("archive")}, KeyInEnvironment());
  EXPECT_EQ(group.status, 0) << group.err;
  EXPECT_NE(group.out.find("Machine        1, in 3 reports\n"), std::string::npos) << group.out;
  EXPECT_EQ(group.out.find("Machine        2"), std::string::npos) << group.out;
  const Result match = Inspect({"match", a, dir.Path("archive")}, KeyInEnvironment());
  EXPECT_EQ(match.status, 0);
  // The path is joined by fs::path because the walk names files with the separator of the system.
  EXPECT_EQ(match.out, (fs::path(dir.Path("archive")) / "b.txt").string() +
                           ":3: 1 address in common; only in this one: 52:54:00:AB:CD:EF\n");
}

// The groups are the connected components of CompareFingerprints' verdict
// taken pair by pair: checked on random archives small enough for that.
TEST(GroupSameMachines, GivesTheComponentsOfThePairwiseVerdict) {
  // Two of the three are one UUID in different case, so comparing them as plain text would split
  // groups that the verdict joins.
  const std::vector<std::string> uuids = {std::string(kUuid), Lower(kUuid),
                                          std::string(kOtherUuid)};
  const std::vector<std::string> cpus = {"BFEBFBFF000906EA", "178BFBFF00A20F10"};
  const std::vector<std::string> addresses = {kE1, kE2, kE3, kE4, kE5};
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    // Between 2 and 13 reports: few enough to compare each pair, and enough for chains that join
    // through a third report.
    std::vector<ArchivedReport> reports(2 + random() % 12);
    for (std::size_t i = 0; i < reports.size(); ++i) {
      DecodedFingerprint& decoded = reports[i].decoded;
      // Adding 100 keeps the names at three digits, so their order as text is that of i: "102"
      // sorts before "110", while "2" would sort after "10".
      reports[i].source = std::to_string(100 + i);  // in the order of i
      decoded.uuid = uuids[random() % uuids.size()];
      decoded.cpu_signature = cpus[random() % 2];
      // About one report in eight has a group of addresses that could not be split.
      decoded.addresses_split = random() % 8 != 0;
      for (const std::string& address : addresses) {
        if (decoded.addresses_split && random() % 3 == 0) {
          decoded.addresses.push_back(address);
          decoded.address_group += address;
        }
      }
      // Catches the reports whose draw gave no address, and the unsplit ones, which skip the draw:
      // each report leaves with a group that is not empty.
      if (decoded.addresses.empty()) {
        decoded.addresses.push_back(addresses[random() % addresses.size()]);
        decoded.address_group = decoded.addresses.front();
      }
      // Must come after the step above, which would otherwise fill the list again. An unsplit
      // report keeps its address_group as text and has no single addresses.
      if (!decoded.addresses_split) {
        decoded.addresses.clear();
      }
    }
    // Components by walking the pairwise relation.
    std::vector<std::size_t> component(reports.size(), reports.size());
    std::set<std::set<std::size_t>> expected;
    for (std::size_t start = 0; start < reports.size(); ++start) {
      if (component[start] != reports.size()) {
        continue;
      }
      std::set<std::size_t> members = {start};
      std::vector<std::size_t> pending = {start};
      component[start] = start;
      // A depth-first walk. A report is marked when it is pushed, not when it is popped, so it is
      // pushed once even if several members match it, and the loop ends.
      while (!pending.empty()) {
        const std::size_t at = pending.back();
        pending.pop_back();
        for (std::size_t other = 0; other < reports.size(); ++other) {
          if (component[other] == reports.size() &&
              CompareFingerprints(reports[at].decoded, reports[other].decoded).same_machine) {
            component[other] = start;
            members.insert(other);
            pending.push_back(other);
          }
        }
      }
      // A report that matches no other is no group: GroupSameMachines is expected to give just
      // machines with at least two reports.
      if (members.size() > 1) {
        expected.insert(members);
      }
    }
    std::set<std::set<std::size_t>> grouped;
    // No group can be larger than the number of reports, so the first comparison holds for any
    // correct result.
    std::size_t previous_size = reports.size();
    for (const std::vector<std::size_t>& group : GroupSameMachines(ReportStore(reports))) {
      EXPECT_LE(group.size(), previous_size) << "largest first";
      previous_size = group.size();
      // The members are indexes, and the names were made to sort like the indexes, so ascending
      // indexes mean an order by source.
      EXPECT_TRUE(std::is_sorted(group.begin(), group.end())) << "by source";
      grouped.insert(std::set<std::size_t>(group.begin(), group.end()));
    }
    // Sets of sets leave out the order of groups, which is checked above. The test stops at the
    // first round that differs; with the fixed seed that round comes out the same when it is run
    // again.
    ASSERT_EQ(grouped, expected) << "round " << round;
  }
}

// A report without its MD5Check line may be cut short and still decode, to
// another machine. It is listed, but marked, and counted.
TEST(ArchiveCommands, MarkReportsWithoutMd5CheckAsUnverified) {
  const TempDir dir;
  const std::string machine = fixtures::Report(Plain(kUuid, {kE1, kE2}));
  const std::string report = dir.Write("report.txt", machine);
  // The fingerprint stays whole, so the report still decodes and matches with both addresses; what
  // it lacks is the proof that nothing was cut off.
  dir.Write("archive/unchecked.txt", fixtures::WithoutLinesContaining(machine, "MD5Check"));
  // As the walk names it, with the system's separator.
  const std::string unchecked = (fs::path(dir.Path("archive")) / "unchecked.txt").string();
  const Result text = Inspect({"match", report, dir.Path("archive")}, KeyInEnvironment());
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out, unchecked + ":3 (no MD5Check line: unverified): the same 2 addresses\n");
  EXPECT_NE(text.err.find("1 report decoded (1 without an MD5Check line: unverified), 1 match"),
            std::string::npos)
      << text.err;
  const Result json = Inspect({"--json", "match", report, dir.Path("archive")}, KeyInEnvironment());
  // The mark has to show in both forms: beside the line number in the text, and as a member of the
  // match and a count of the summary in JSON.
  EXPECT_NE(json.out.find(R"(,"verified":false})"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find(R"("unverified":1,)"), std::string::npos) << json.out;
}

// Whatever the worker threads, what the files hold is passed on as if they
// had been read one after another: the same reports, parts and counts, in
// the order of the files, with a large file (streamed on the calling
// thread) and the points where the walk names an unreadable file in their
// place among them.
TEST(ArchivedFileReader, PassesOnInTheOrderOfTheFilesWhateverTheThreads) {
  const TempDir dir;
  std::vector<std::string> files;
  for (std::size_t i = 0; i < 700; ++i) {
    char uuid[33];
    // Zero-padded to 32 hex digits, which with the final NUL fills the 33 bytes. File 300 gets a
    // UUID that ends in 12C, so an event out of place can be traced to its file.
    std::snprintf(uuid, sizeof uuid, "%032zX", i);
    const std::string report = fixtures::Report(Plain(uuid, {kE1}));
    std::string contents;
    // The two special files are tested for first: 300 and 400 are multiples of five and would
    // otherwise become ordinary mails.
    if (i == 300) {
      // An mbox larger than the files handed to the workers.
      for (const std::size_t mail : {0, 1}) {
        // The filler alone makes 300,000 bytes in two mails. Both reports have the UUID of the
        // file but different addresses, so exchanged events would show.
        contents +=
            "From licensee@example.org Mon Jan  2 10:00:00 2023\nFrom: it@example.org\n"
            "Subject: application " +
            std::to_string(mail) + "\n\n" + std::string(150'000, 'x') + "\n\n" +
            fixtures::Report(Plain(uuid, {mail == 0 ? kE2 : kE3})) + "\n";
      }
    } else if (i == 400) {
      // Empty: its size tells nothing.
    } else if (i % 13 == 0) {
      contents = "Please renew our licence.\n";
    } else if (i % 5 == 0) {
      // A report, and a part that cannot be read.
      contents =
          "From: it@example.org\nSubject: report\nContent-Type: multipart/mixed; "
          "boundary=b\n\n--b\nContent-Type: text/plain\n\n" +
          report +
          "--b\nContent-Type: text/plain; name=more.txt\nContent-Transfer-Encoding: "
          "base64\n\n!!!!\n--b--\n";
    } else {
      contents = report;
    }
    files.push_back(dir.Write("archive/" + std::to_string(i) + ".txt", contents));
    // The size at opening decides whether a file goes to the workers.
    ASSERT_EQ(InputFile(files.back(), FollowLinks::kNo).size(), contents.size());
  }

  // What the reader passes on, written down, with a filter run on the
  // workers; reports whole or packed.
  class Events final : public ArchiveSink {
   public:
    // An empty function as filter keeps every report.
    Events(std::function<bool(const DecodedFingerprint&)> keep, bool packed)
        : keep_(std::move(keep)), packed_(packed) {}
    // May run on several workers at once, so it changes nothing, and a filter given to it must not
    // write to shared state either. The methods that append to events are the ones called in
    // order.
    bool KeepOnAnyThread(const DecodedFingerprint& decoded) const override {
      return !keep_ || keep_(decoded);
    }
    bool WantsUnreadParts() const override { return true; }
    bool WantsReportsPacked() const override { return packed_; }
    void ReportInOrder(ArchivedReport&& report) override {
      EXPECT_FALSE(packed_);
      Note(report);
    }
    // Unpacks the record in a store of its own, at index 0, and writes it down like a whole
    // report. The events of both forms can then be compared directly.
    void PackedReportInOrder(std::string_view record) override {
      EXPECT_TRUE(packed_);
      ReportStore store;
      store.AddPacked(record);
      Note(store.Get(0));
    }
    void UnreadPartInOrder(const UnreadPart& part) override {
      events.push_back(part.source + ":" + std::to_string(part.line) + " unread " + part.detail);
    }
    void UnreadableInOrder(const std::string& path, const std::string& reason) override {
      events.push_back("an unreadable folder named: " + path + ": " + reason);
    }
    std::vector<std::string> events;

   private:
    void Note(const ArchivedReport& report) {
      // Source and line, a space, then the UUID: the filter check further down takes these strings
      // apart by that layout.
      events.push_back(report.source + ":" + std::to_string(report.line) + " " +
                       report.decoded.uuid + " " + report.decoded.address_group);
    }

    std::function<bool(const DecodedFingerprint&)> keep_;
    bool packed_;
  };
  // Reads all files with a new sink and returns what it was passed. With 0 threads everything runs
  // on the calling thread, which gives the order the other runs must reproduce.
  const auto read = [&](std::size_t threads, std::function<bool(const DecodedFingerprint&)> keep,
                        bool packed = false) {
    Events sink(std::move(keep), packed);
    ArchivedFileReader reader(fixtures::kTestKey, sink, threads);
    for (std::size_t i = 0; i < files.size(); ++i) {
      reader.File({files[i], FollowLinks::kNo, false});
      // The folder is reported right after its file was handed over, when workers may still be
      // busy with earlier files. Its event must nevertheless follow theirs.
      if (i == 97 || i == 690) {  // with more files between than the workers hold
        reader.Unlisted(files[i] + ".folder", "Permission denied", false);
      }
    }
    const ArchiveCounts counts = reader.Finish();
    const ReportCounts& c = counts.reports;
    // Added after Finish, so the tally is the last event, and comparing two lists of events
    // compares the counts too.
    sink.events.push_back(std::to_string(counts.walk.files_read) + " files, " +
                          std::to_string(c.mails_read) + " mails, " +
                          std::to_string(c.reports_decoded) + " reports, " +
                          std::to_string(c.files_skipped[FileSkip::kNoReport]) + " without, " +
                          std::to_string(c.unread[UnreadReason::kBadBase64]) + " bad base64, " +
                          std::to_string(counts.walk.unreadable) + " unreadable");
    return sink.events;
  };
  // Of the 140 multiples of five, 11 are also multiples of 13, and 300 and 400 are special: 127
  // mails. The 700 files less 54 notes, 127 mails and the two special ones leave 517 plain
  // reports; with 127 and the 2 of the mbox that makes 646. Checking the literal line first keeps
  // the comparisons below from passing on a reader that is wrong in the same way for any number of
  // threads.
  const std::vector<std::string> alone = read(0, {});
  // 700 files: 54 notes and the empty file without a report, 127 mails with
  // a part that cannot be read, an mbox of two mails.
  ASSERT_EQ(alone.back(),
            "700 files, 129 mails, 646 reports, 55 without, 127 bad base64, 2 unreadable");
  for (const std::size_t threads : {1, 3}) {
    EXPECT_EQ(read(threads, {}), alone) << threads << " threads";
  }
  // Packed where they are found, the reports come out the same.
  for (const std::size_t threads : {0, 1, 3}) {
    // 0 is included here, since packing on the calling thread has not been compared with anything
    // yet.
    EXPECT_EQ(read(threads, {}, true), alone) << threads << " threads, packed";
  }
  // A filter, run on the workers, leaves out reports but counts them.
  const auto even = [](std::string_view uuid) {
    // The last hex digit tells whether the number of the file is even: 300 ends in C and is kept.
    // The UUID must not be empty.
    return std::string_view("02468ACE").find(uuid.back()) != std::string_view::npos;
  };
  std::vector<std::string> kept;
  for (const std::string& event : alone) {
    const std::size_t space = event.find(' ');
    const std::string_view uuid = std::string_view(event).substr(space + 1, 32);
    // Tells reports from other events: the 32 characters after the first space are a UUID if there
    // is no space among them. Unread parts, folders and the tally have a space there or are too
    // short, and are kept. The tally can stay unchanged because a report the filter leaves out is
    // still counted. The paths must have no space in them.
    if (uuid.size() < 32 || uuid.find(' ') != std::string_view::npos || even(uuid)) {
      kept.push_back(event);
    }
  }
  // Makes sure that the filter leaves something out; otherwise the comparison below would prove
  // nothing.
  ASSERT_LT(kept.size(), alone.size());
  EXPECT_EQ(read(3, [&](const DecodedFingerprint& decoded) { return even(decoded.uuid); }), kept);
}

// The parts of one mail that are not read, and its reports, share the one
// copy of its origin: a mail with a long subject and thousands of unread
// entries costs its header once, not once a part.
TEST(ArchivedFileReader, UnreadPartsShareTheirMailsOrigin) {
  // The boundary line follows the header at once, and the first part holds a report, so the set
  // below gets origins from a report as well as from unread parts.
  std::string mail = "From: it@example.org\nSubject: " + std::string(100000, 's') +
                     "\nContent-Type: multipart/mixed; boundary=b\n\n--b\n"
                     "Content-Type: text/plain\n\n" +
                     fixtures::Report(Plain(kUuid, {kE1})) + "\n";
  for (int i = 0; i < 50; ++i) {
    mail += "--b\nContent-Type: application/x-custom\n\n\x01\x02 bytes\n";  // no text
  }
  mail += "--b--\n";
  class Origins final : public ArchiveSink {
   public:
    bool WantsUnreadParts() const override { return true; }
    void ReportInOrder(ArchivedReport&& report) override { origins.insert(report.mail); }
    void UnreadPartInOrder(const UnreadPart& part) override {
      ++unread;
      origins.insert(part.mail);
    }
    void UnreadableInOrder(const std::string&, const std::string&) override {}
    // Shared pointers are ordered by the object they point to, not by its contents: two equal
    // copies would be two elements. A report or part without an origin would add a null element,
    // so a size of 1 also shows that none is missing.
    std::set<std::shared_ptr<const MailOrigin>> origins;
    std::size_t unread = 0;
  } sink;
  ArchivedFileReader reader(fixtures::kTestKey, sink);
  reader.Text("mail.eml", mail);
  EXPECT_EQ(reader.Finish().reports.reports_decoded, 1u);
  EXPECT_EQ(sink.unread, 50u);
  ASSERT_EQ(sink.origins.size(), 1u);
  // Well over half of the subject is still there, so the origin is of a size where a copy for each
  // of the 50 parts would matter.
  EXPECT_GT((*sink.origins.begin())->subject.size(), 60000u);
}

}  // namespace

namespace {

// Records across blocks of growing size, and one larger than any block,
// come back whole.
TEST(ReportStore, KeepsRecordsAcrossBlocksAndLargerThanOne) {
  ReportStore store;
  ArchivedReport report;
  // std::get throws if the plain text could not be split, so a broken fixture ends the test here.
  report.decoded = std::get<DecodedFingerprint>(SplitPlainText(Plain(kUuid, {kE1, kE2})));
  // Kept as a pointer that can be written through, while report.mail sees the same object: the
  // loop changes the subject between two calls of Add.
  auto mail = std::make_shared<MailOrigin>();
  report.mail = mail;
  std::vector<std::string> subjects;
  for (std::size_t i = 0; i < 20000; ++i) {
    // Every 5000th a subject of 3 MiB, larger than a block.
    subjects.push_back(i % 5000 == 4999 ? std::string(std::size_t{3} << 20, 'x')
                                        : "Licence application " + std::to_string(i));
    report.source = "archive/" + std::to_string(i) + ".eml";
    report.line = i;
    mail->subject = subjects.back();
    // The store has to take over the contents at this point. If it kept the pointer, each record
    // would give back the subject of the last one.
    store.Add(report);
  }
  ASSERT_EQ(store.size(), subjects.size());
  // Read back after everything was added, so that records written early are checked after the
  // blocks that followed them.
  for (std::size_t i = 0; i < subjects.size(); ++i) {
    ASSERT_EQ(store.Source(i), "archive/" + std::to_string(i) + ".eml");
    ASSERT_EQ(store.Line(i), i);
    ASSERT_EQ(store.Get(i).mail->subject, subjects[i]) << i;
  }
}

// A file met again, however many files came between, is known again; a
// file of another device with the same index is another file.
TEST(FilesSeen, KnowsEachFileAgainAndNoOther) {
  FilesSeen seen("");
  // The plain set answers the same question: the second member of insert's result is true the
  // first time a value comes.
  std::set<FileIdentity> oracle;
  std::mt19937_64 random(7);
  for (int i = 0; i < 20000; ++i) {
    // Index numbers in sequence on three devices, some met twice or more.
    const FileIdentity file{random() % 3, (random() % 4 == 0) ? random() % 200 : std::uint64_t(i)};
    EXPECT_EQ(seen.First(file), oracle.insert(file).second) << file.device << ":" << file.index;
  }
  // Device 0, index 0 is a file like any other.
  FilesSeen fresh("");
  EXPECT_TRUE(fresh.First({0, 0}));
  EXPECT_FALSE(fresh.First({0, 0}));
}

// The pages the tables of a walk are kept in: zero, writable, and given on
// by a move, once.
TEST(PageMemory, GivesZeroedPagesThatMoveOnce) {
  PageMemory memory(100000);
  // The size may be more than was asked for, and the whole of it must be zero, not just the part
  // requested.
  ASSERT_GE(memory.size(), 100000u);
  EXPECT_TRUE(
      std::all_of(memory.data(), memory.data() + memory.size(), [](char c) { return c == 0; }));
  // The last byte asked for, which shows that the memory can be written to its end and, below,
  // that a move carries the contents along.
  memory.data()[99999] = 'x';
  PageMemory moved = std::move(memory);
  // The object moved from has given its pages up and must not hold on to them, as two owners would
  // both release them.
  EXPECT_EQ(memory.data(), nullptr);
  EXPECT_EQ(moved.data()[99999], 'x');
  // Assigns to an object that already holds pages: the zero shows that the new pages took the
  // place of the old, not their contents.
  moved = PageMemory(10);
  EXPECT_EQ(moved.data()[0], 0);
  // Asking for nothing is allowed and gives a null pointer.
  EXPECT_EQ(PageMemory(0).data(), nullptr);
}

// What group keeps of a report is what it was given, mail and all.
TEST(ReportStore, GivesBackEachReportAsItWasAdded) {
  std::vector<ArchivedReport> reports(3);
  reports[0].source = "archive/a.eml";
  reports[0].line = 14;
  reports[0].verified = true;
  reports[0].decoded = std::get<DecodedFingerprint>(SplitPlainText(Plain(kUuid, {kE1, kE2})));
  // Each text field gets a value of its own and the numbers differ from one another, so that two
  // fields exchanged in the packed form would be noticed.
  auto mail = std::make_shared<MailOrigin>();
  mail->date = "Mon, 06 May 2024 10:00:00 +0200";
  mail->from = "Licensee <user@example.org>";
  mail->subject = "Re: Licence application";
  mail->message_id = "<2@example.org>";
  mail->in_reply_to = "<1@example.org>";
  mail->references = {"<0@example.org>", "<1@example.org>"};
  mail->mbox_line = 7;
  mail->first_line = 8;
  mail->recipients = {"licences@vendor.example", "sales@vendor.example"};
  mail->folder = "Inbox/Licences";
  mail->folder_message = 3;
  reports[0].mail = mail;
  reports[1].source = "archive/saved.txt";  // no mail, an address group not split
  reports[1].decoded = std::get<DecodedFingerprint>(SplitPlainText(Plain(kUuid, {kE1, "0A0B"})));
  // The copy shares the mail object of the first report; its line alone is changed, to tell the
  // two apart.
  reports[2] = reports[0];  // a second report of the same mail
  reports[2].line = 40;
  const ReportStore store(reports);
  ASSERT_EQ(store.size(), 3u);
  for (std::size_t i = 0; i < reports.size(); ++i) {
    const ArchivedReport got = store.Get(i);
    EXPECT_EQ(got.source, reports[i].source);
    EXPECT_EQ(got.line, reports[i].line);
    EXPECT_EQ(got.verified, reports[i].verified);
    EXPECT_EQ(got.decoded.uuid, reports[i].decoded.uuid);
    EXPECT_EQ(got.decoded.address_group, reports[i].decoded.address_group);
    EXPECT_EQ(got.decoded.addresses, reports[i].decoded.addresses);
    EXPECT_EQ(got.decoded.addresses_split, reports[i].decoded.addresses_split);
    EXPECT_EQ(got.decoded.cpu_signature, reports[i].decoded.cpu_signature);
    EXPECT_EQ(got.decoded.eax, reports[i].decoded.eax);
    // Stops the test when one has a mail and the other has none, so that the checks below follow
    // no null pointer.
    ASSERT_EQ(got.mail == nullptr, reports[i].mail == nullptr);
    if (got.mail) {
      EXPECT_EQ(got.mail->date, mail->date);
      EXPECT_EQ(got.mail->from, mail->from);
      EXPECT_EQ(got.mail->subject, mail->subject);
      EXPECT_EQ(got.mail->references, mail->references);
      EXPECT_EQ(got.mail->mbox_line, 7u);
      EXPECT_EQ(got.mail->first_line, 8u);
      EXPECT_EQ(got.mail->recipients, mail->recipients);
      EXPECT_EQ(got.mail->folder, "Inbox/Licences");
      EXPECT_EQ(got.mail->folder_message, 3u);
      const MailParties parties = store.Parties(i);
      EXPECT_EQ(parties.from, mail->from);
      // The recipients come back as views and are compared while the store they were asked from is
      // still alive.
      EXPECT_EQ(parties.recipients,
                (std::vector<std::string_view>{"licences@vendor.example", "sales@vendor.example"}));
      // The order is the mail's own id, then the one it replies to, then its references as listed.
      // An id that occurs in two headers is given twice.
      EXPECT_EQ(store.MailIds(i),
                (std::vector<std::string_view>{"<2@example.org>", "<1@example.org>",
                                               "<0@example.org>", "<1@example.org>"}));
    } else {
      EXPECT_TRUE(store.MailIds(i).empty());
    }
  }
}

// A mail with a report, for the thread tests: From, To and the ids given.
std::string ThreadMail(const std::string& from, const std::string& to, const std::string& id,
                       const std::string& references, const std::string& report) {
  // The same ids go into In-Reply-To and References, and an empty string leaves out both headers,
  // which makes a mail that starts a thread. The date is the same in every mail, so nothing can be
  // told from it. Any body will do for the last argument, with or without a report.
  return "From: " + from + "\nTo: " + to + "\nSubject: Licence application\nMessage-ID: " + id +
         "\n" +
         (references.empty()
              ? ""
              : "In-Reply-To: " + references + "\nReferences: " + references + "\n") +
         "Date: Mon, 06 May 2024 10:00:00 +0200\n\n" + report;
}

// A thread is one application while its reports come from its applicant or
// the vendor who answered; headers that another licensee writes (References
// to someone else's trial) do not hide a second application.
TEST(ArchiveCommands, AThreadIsOneApplicationOnlyForItsApplicantAndTheVendor) {
  const std::string vendor = "Licences <licences@vendor.example>";
  const std::string alice = "Alice <alice@a.example>";
  // The trial and the renewal share kE1 and are one machine. What differs between the cases is how
  // many applications its reports count as.
  const std::string trial = fixtures::Report(Plain(kUuid, {kE1}));
  const std::string renewal = fixtures::Report(Plain(kUuid, {kE1, kE2}));
  struct ThreadCase {
    const char* note;
    std::vector<std::string> mails;  // written as 0.eml, 1.eml, ...
    std::size_t applications;        // of the one machine
  };
  // A reference joins a mail to a thread, but its sender decides whether it is the same
  // application. The second case writes the applicant's address in capitals, which must make no
  // difference. In the last one neither being read first nor naming the applicant as a recipient
  // makes the newcomer part of the trial's application.
  const std::vector<ThreadCase> cases = {
      {"the vendor's reply quotes the trial",
       {ThreadMail(alice, vendor, "<t1@a.example>", "", trial),
        ThreadMail(vendor, alice, "<r1@vendor.example>", "<t1@a.example>", "> " + trial)},
       1},
      {"the applicant answers in the thread with a new report",
       {ThreadMail(alice, vendor, "<t1@a.example>", "", trial),
        ThreadMail(vendor, alice, "<r1@vendor.example>", "<t1@a.example>", "Thanks.\n"),
        ThreadMail("ALICE@A.EXAMPLE", vendor, "<t2@a.example>",
                   "<t1@a.example> <r1@vendor.example>", renewal)},
       1},
      {"another company refers to the trial's Message-ID",
       {ThreadMail(alice, vendor, "<t1@a.example>", "", trial),
        ThreadMail("Bob <bob@b.example>", vendor, "<n1@b.example>", "<t1@a.example>", renewal)},
       2},
      {"it does so twice: still one more application",
       {ThreadMail(alice, vendor, "<t1@a.example>", "", trial),
        ThreadMail("Bob <bob@b.example>", vendor, "<n1@b.example>", "<t1@a.example>", renewal),
        ThreadMail("Bob <bob@b.example>", vendor, "<n2@b.example>", "<n1@b.example>", renewal)},
       2},
      {"the newcomer's mail comes first in the archive, and copies the applicant",
       {ThreadMail("Bob <bob@b.example>", vendor + ", " + alice, "<n1@b.example>", "<t1@a.example>",
                   renewal),
        ThreadMail(alice, vendor, "<t1@a.example>", "", trial)},
       2},
  };
  for (const ThreadCase& c : cases) {
    SCOPED_TRACE(c.note);
    const TempDir dir;
    for (std::size_t i = 0; i < c.mails.size(); ++i) {
      // The numbers as names put the mails into the archive in the order of the list, which the
      // last case depends on.
      dir.Write("archive/" + std::to_string(i) + ".eml", c.mails[i]);
    }
    const Result group = Inspect({"--json", "group", dir.Path("archive")}, KeyInEnvironment());
    // A machine with one application is not listed, so the run finds nothing and ends with 1, even
    // when the thread holds two reports.
    EXPECT_EQ(group.status, c.applications > 1 ? 0 : 1) << group.err;
    if (c.applications > 1) {
      // The member is the last of its line, and the closing brace belongs to the search: without
      // it a 2 would also be found in 20.
      EXPECT_NE(group.out.find(R"("applications":)" + std::to_string(c.applications) + "}"),
                std::string::npos)
          << group.out;
    }
  }
}

}  // namespace
