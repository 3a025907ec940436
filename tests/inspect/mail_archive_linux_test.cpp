// A support desk's archive as mail programs write it, made by Python's email
// and mailbox packages at test time (make_support_archive.py): in every way a
// report reaches the vendor, each planted report is found, once, and nothing
// else is taken for the machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "inspect/read/file_texts.h"
#include "inspect_run.h"
#include "mail_reader_record.h"
#include "report_fixtures.h"

namespace {

namespace fs = std::filesystem;
using fixtures::kUuid;
using fixtures::Plain;
using inspect_run::Inspect;
using inspect_run::KeyInEnvironment;
using inspect_run::Result;
using inspect_run::TempDir;

constexpr std::string_view kOtherKey = "A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6Q7";

class SupportArchive : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* script = std::getenv("HF_SUPPORT_ARCHIVE_SCRIPT");
    if (script == nullptr) {
      GTEST_SKIP() << "HF_SUPPORT_ARCHIVE_SCRIPT is not set (CTest sets it)";
    }
    const std::string machine = fixtures::Report(Plain(kUuid, {"0242AC110002", "525400ABCDEF"}));
    report_ = dir_.Write("in/machine.txt", machine);
    dir_.Write("in/other-key.txt",
               fixtures::Report(Plain(kUuid, {"0242AC110002", "525400ABCDEF"}), kOtherKey));
    std::string typo = machine;
    char& mistyped = typo[typo.find("    ") + 4];
    mistyped = mistyped == 'Q' ? 'R' : 'Q';
    dir_.Write("in/typo.txt", typo);
    const std::string command = "python3 '" + std::string(script) + "' '" + dir_.Path("in") +
                                "' '" + dir_.Path("out") + "'";
    if (std::system("python3 -c 'import email, mailbox' >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "python3 with its email and mailbox packages is not installed";
    }
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream planted(dir_.Path("out/planted.tsv"));
    std::string name;
    std::size_t count = 0;
    while (planted >> name >> count) {
      planted_[name] = count;
    }
    ASSERT_FALSE(planted_.empty());
  }

  TempDir dir_;
  std::string report_;
  std::map<std::string, std::size_t> planted_;  // folder: the machine's reports in it
};

// The JSON documents of a run, one a line.
std::vector<nlohmann::json> Documents(const std::string& out) {
  std::vector<nlohmann::json> documents;
  std::size_t start = 0;
  for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    documents.push_back(nlohmann::json::parse(out.substr(start, end - start)));
  }
  EXPECT_EQ(start, out.size()) << "a document without its line end";
  return documents;
}

// Runs match over one file, in JSON and with --verbose: it finds `matches`
// verified reports in the file, calls none malformed, counts the
// unread_parts member `unread` once (null: none) and says `named` of the
// file after its name and line (null: names nothing). Returns the summary.
nlohmann::json MatchOneFile(const std::string& report, const std::string& file, int matches,
                            const char* unread, const char* named) {
  const Result json = Inspect({"--json", "match", report, file}, KeyInEnvironment());
  EXPECT_EQ(json.status, matches > 0 ? 0 : 1) << json.err;
  const std::vector<nlohmann::json> documents = Documents(json.out);
  if (documents.size() != static_cast<std::size_t>(matches) + 1) {
    ADD_FAILURE() << json.out;
    return {};
  }
  for (int i = 0; i < matches; ++i) {
    EXPECT_EQ(documents[i]["verified"], true);
    EXPECT_EQ(documents[i]["source"], file);
  }
  const nlohmann::json& summary = documents.back()["summary"];
  EXPECT_EQ(summary["matches"], matches);
  EXPECT_EQ(summary["skipped"]["malformed"], 0);
  for (const auto& [name, count] : summary["unread_parts"].items()) {
    EXPECT_EQ(count, unread != nullptr && name == unread ? 1 : 0) << name;
  }

  const Result text = Inspect({"--verbose", "match", report, file}, KeyInEnvironment());
  EXPECT_EQ(text.status, json.status);
  EXPECT_EQ(text.out.find(file) != std::string::npos, matches > 0) << text.out;
  const bool said =
      text.err.find("fingerprint-inspect: not read: " + file + ":") != std::string::npos;
  EXPECT_EQ(said, named != nullptr) << text.err;
  if (named != nullptr) {
    EXPECT_NE(text.err.find(named), std::string::npos) << text.err;
  }
  return summary;
}

TEST_F(SupportArchive, MatchFindsEveryPlantedReportAndNothingElse) {
  for (const auto& [folder, planted] : planted_) {
    SCOPED_TRACE(folder);
    const Result result =
        Inspect({"--json", "match", report_, dir_.Path("out/" + folder)}, KeyInEnvironment());
    EXPECT_EQ(result.status, 0) << result.err;
    const std::vector<nlohmann::json> documents = Documents(result.out);
    ASSERT_EQ(documents.size(), planted + 1) << result.out;
    for (std::size_t i = 0; i < planted; ++i) {
      EXPECT_EQ(documents[i]["uuid"], "4C4C4544-0037-3010-8052-B4C04F564433");
      EXPECT_EQ(documents[i]["verified"], true);
      EXPECT_TRUE(documents[i]["addresses"]["same_group"].get<bool>());
    }
    const nlohmann::json& summary = documents.back()["summary"];
    EXPECT_EQ(summary["matches"], planted);
    EXPECT_EQ(summary["reports_decoded"], planted);
    EXPECT_EQ(summary["unreadable"], 0);
    for (const auto& [name, count] : summary["unread_parts"].items()) {
      EXPECT_EQ(count, 0) << name;
    }
    // The typo and the other key's report are counted, never matched.
    const nlohmann::json& skipped = summary["skipped"];
    const int others = folder == "saved-utf16" ? 0 : 1;  // reports alone, without mails
    EXPECT_EQ(skipped["digest_mismatch"], others);
    EXPECT_EQ(skipped["undecodable"], others);
    EXPECT_EQ(skipped["malformed"], 0);
    EXPECT_EQ(skipped["too_large"], 0);
  }
}

TEST_F(SupportArchive, GroupCountsEveryPlantedReportAsAnApplication) {
  std::size_t planted = 0;
  for (const auto& [folder, count] : planted_) {
    planted += count;
  }
  const Result result = Inspect({"--json", "group", dir_.Path("out")}, KeyInEnvironment());
  EXPECT_EQ(result.status, 0) << result.err;
  const std::vector<nlohmann::json> documents = Documents(result.out);
  ASSERT_EQ(documents.size(), 2u) << "one machine, then the summary";
  const nlohmann::json& machine = documents[0];
  EXPECT_EQ(machine["uuid"], "4C4C4544-0037-3010-8052-B4C04F564433");
  EXPECT_EQ(machine["reports"].size(), planted);
  for (const nlohmann::json& report : machine["reports"]) {
    EXPECT_EQ(report["verified"], true) << report;
  }
  EXPECT_EQ(machine["applications"], planted);
  EXPECT_EQ(documents[1]["summary"]["groups"], 1);
}

// Mails that mail programs in the wild write oddly, each once lost its
// report: base64 without padding, lone CR line ends, an unquoted "From "
// line in an mboxo body, a transfer encoding with a comment, a forwarded
// mail sent in base64, UTF-7, a uuencoded body, an MMDF mailbox, Apple
// Mail's .emlx, an mbox over 1 MiB whose first mail is empty, an Emacs RMAIL
// (Babyl) file, an .eml after a UTF-8 byte-order mark, an mbox of mails
// concatenated without an empty line before each "From " line
// (make_odd_mails.py). match finds the report in every one, in text and
// JSON, and names nothing as unread or malformed; show reads the report in
// the .eml after a byte-order mark.
TEST_F(SupportArchive, MatchFindsTheReportsOddWritersSent) {
  const std::string script =
      (fs::path(std::getenv("HF_SUPPORT_ARCHIVE_SCRIPT")).parent_path() / "make_odd_mails.py")
          .string();
  const std::string odd = dir_.Path("odd");
  const std::string command =
      "python3 '" + script + "' '" + report_ + "' '" + odd + "' > '" + dir_.Path("odd-count") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::size_t written = 0;
  std::ifstream(dir_.Path("odd-count")) >> written;
  ASSERT_EQ(written, 15u);

  const Result json = Inspect({"--json", "match", report_, odd}, KeyInEnvironment());
  EXPECT_EQ(json.status, 0) << json.err;
  const std::vector<nlohmann::json> documents = Documents(json.out);
  ASSERT_EQ(documents.size(), written + 1) << json.out;
  std::map<std::string, std::size_t> found;  // by file name
  for (std::size_t i = 0; i < written; ++i) {
    const std::string name = fs::path(documents[i]["source"].get<std::string>()).filename();
    ++found[name];
    if (name == "utf16.eml") {  // read as the mail it is, not as a plain text
      EXPECT_EQ(documents[i]["mail"]["subject"], "UTF-16") << documents[i];
    }
  }
  for (const char* name : {"unpadded.eml", "lone_cr.eml", "comment.eml", "forward_base64.eml",
                           "utf7.eml", "unquoted.mbox", "RMAIL", "bom.eml", "utf16.eml",
                           "concatenated.mbox", "Lizenzanfrage.htm"}) {
    EXPECT_EQ(found[name], 1u) << name << "\n" << json.out;
  }
  const nlohmann::json& summary = documents.back()["summary"];
  EXPECT_EQ(summary["matches"], written);
  EXPECT_EQ(summary["skipped"]["malformed"], 0);
  for (const auto& [name, count] : summary["unread_parts"].items()) {
    EXPECT_EQ(count, 0) << name;
  }

  const Result shown = Inspect({"--json", "show", odd + "/bom.eml"}, KeyInEnvironment());
  EXPECT_EQ(shown.status, 0) << shown.out << shown.err;
  EXPECT_EQ(nlohmann::json::parse(shown.out)["uuid"], "4C4C4544-0037-3010-8052-B4C04F564433");
}

// Counts follow the reports, not the layout of the mail: a mistyped report
// is one fault in a mail, wherever it stands (an HTML attachment after the
// text, an HTML alternative, a quote three times over, HTML before text); a
// report cut short is malformed, not made with another key; a report split
// across two parts by a picture is found (make_fault_mails.py).
TEST_F(SupportArchive, CountsFollowTheReportsNotTheLayoutOfTheMail) {
  const std::string script =
      (fs::path(std::getenv("HF_SUPPORT_ARCHIVE_SCRIPT")).parent_path() / "make_fault_mails.py")
          .string();
  const std::string faults = dir_.Path("faults");
  const std::string command = "python3 '" + script + "' '" + dir_.Path("in") + "' '" + faults +
                              "' > '" + dir_.Path("fault-counts") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::size_t matches = 0;
  std::size_t mismatches = 0;
  std::size_t malformed = 0;
  std::ifstream(dir_.Path("fault-counts")) >> matches >> mismatches >> malformed;
  ASSERT_EQ(matches, 1u);

  const Result json = Inspect({"--json", "match", report_, faults}, KeyInEnvironment());
  EXPECT_EQ(json.status, 0) << json.err;
  const std::vector<nlohmann::json> documents = Documents(json.out);
  ASSERT_EQ(documents.size(), matches + 1) << json.out;
  EXPECT_EQ(fs::path(documents[0]["source"].get<std::string>()).filename(), "split.eml");
  EXPECT_EQ(documents[0]["verified"], true);
  const nlohmann::json& summary = documents.back()["summary"];
  EXPECT_EQ(summary["skipped"]["digest_mismatch"], mismatches) << summary;
  EXPECT_EQ(summary["skipped"]["malformed"], malformed) << summary;
  EXPECT_EQ(summary["skipped"]["undecodable"], 0) << summary;
}

// Archives attached to mails, written by zip, tar, gzip, bzip2 and xz
// (make_archive_mails.py): match finds the report in each, in text and JSON,
// or names the part that holds it as not read.
TEST_F(SupportArchive, MatchFindsTheReportsInArchivesOrNamesThePart) {
  const std::string script =
      (fs::path(std::getenv("HF_SUPPORT_ARCHIVE_SCRIPT")).parent_path() / "make_archive_mails.py")
          .string();
  if (std::system("zip -v >/dev/null 2>&1 && xz --version >/dev/null 2>&1 && "
                  "bzip2 --help >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "zip, bzip2 or xz is not installed";
  }
  const std::string mails = dir_.Path("archives");
  const std::string command = "python3 '" + script + "' '" + report_ + "' '" + mails + "' > '" +
                              dir_.Path("archives-written") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  struct Row {
    const char* file;
    int matches;
    const char* unread;  // the unread_parts member counted once; null: none
    const char* named;   // what --verbose says of it, after the file's name and line
  };
  const Row rows[] = {
      {"zip.eml", 1, nullptr, nullptr},
      {"zip_outlook.eml", 1, nullptr, nullptr},
      {"tar.eml", 1, nullptr, nullptr},
      {"tar_gz.eml", 1, nullptr, nullptr},
      {"tgz.eml", 1, nullptr, nullptr},
      {"gz.eml", 1, nullptr, nullptr},
      {"tar_bz2.eml", 1, nullptr, nullptr},
      {"tar_xz.eml", 1, nullptr, nullptr},
      {"nested.eml", 1, nullptr, nullptr},
      {"eml_in_zip.eml", 1, nullptr, nullptr},
      {"encrypted.eml", 0, "encrypted",
       ": encrypted (S/MIME without the recipient's key, or an "
       "archive's entry) (secret.zip: report.txt)"},
      {"kinds.eml", 1, "not_read", ": not text, a mail or an archive that is read (dump.bin)"},
  };
  std::ifstream written(dir_.Path("archives-written"));
  std::size_t files = 0;
  for (std::string name; std::getline(written, name);) {
    ++files;
  }
  EXPECT_EQ(files, std::size(rows));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    MatchOneFile(report_, mails + "/" + row.file, row.matches, row.unread, row.named);
  }
}

// Mailboxes kept compressed whole in a folder (make_compressed_folders.py):
// each is read as what it undoes into, its reports found under the file's
// own name and the line of the mbox they stand on; one broken off is named
// where it breaks, and a text named like a zip is read as the text it is.
// A backup of many files (a zipped Maildir, an MH folder in a .tar.gz) is
// named as not read.
TEST_F(SupportArchive, MatchReadsCompressedMailboxesOrNamesThem) {
  const std::string script = (fs::path(std::getenv("HF_SUPPORT_ARCHIVE_SCRIPT")).parent_path() /
                              "make_compressed_folders.py")
                                 .string();
  const std::string folder = dir_.Path("compressed");
  const std::string command = "python3 '" + script + "' '" + report_ + "' '" + folder + "' > '" +
                              dir_.Path("compressed-written") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<std::string> written;
  std::ifstream listed(dir_.Path("compressed-written"));
  for (std::string name; std::getline(listed, name);) {
    written.push_back(name);
  }

  struct Row {
    const char* file;
    int matches;
    int mails;           // mails read
    const char* unread;  // the unread_parts member counted once; null: none
    const char* named;   // what --verbose says of it, after the file's name
  };
  const Row rows[] = {
      {"Inbox.1.gz", 1, 3, nullptr, nullptr},
      {"Inbox.2.bz2", 1, 3, nullptr, nullptr},
      {"Inbox.3.xz", 1, 3, nullptr, nullptr},
      {"Archive.1.gz", 1, 4, nullptr, nullptr},  // streamed, not read whole
      // Not in the builds' libarchive: named, never passed over.
      {"Inbox.4.zst", 0, 0, "undecodable", "(zstd, which this build does not read)"},
      {"report.txt.gz", 1, 0, nullptr, nullptr},
      {"Inbox.5.gz", 0, -1, "undecodable", "(gzip that does not undo: "},
      {"notes.zip", 1, 0, nullptr, nullptr},
      // Archives of many files are read entry by entry, each entry a mail
      // of its own named by its path.
      {"backup.zip", 1, -1, nullptr, nullptr},
      {"mh.tar.gz", 1, -1, nullptr, nullptr},
  };
  std::size_t rows_written = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    if (std::find(written.begin(), written.end(), row.file) == written.end()) {
      continue;  // zstd, where it is not installed
    }
    ++rows_written;
    const nlohmann::json summary =
        MatchOneFile(report_, folder + "/" + row.file, row.matches, row.unread, row.named);
    EXPECT_EQ(summary["files_read"], 1);
    // A file named as not read is no file without a report.
    EXPECT_EQ(summary["skipped"]["no_report"], 0);
    if (row.mails >= 0) {
      EXPECT_EQ(summary["mails_read"], row.mails);
    }
  }
  EXPECT_EQ(rows_written, written.size());

  // The whole folder, walked: every report found under its file's name,
  // the line that of the mbox undone.
  const Result walk = Inspect({"--json", "match", report_, folder}, KeyInEnvironment());
  const std::vector<nlohmann::json> found = Documents(walk.out);
  ASSERT_FALSE(found.empty()) << walk.err;
  EXPECT_EQ(found.back()["summary"]["matches"], 8);
  std::vector<int> mbox_lines;
  std::vector<std::string> entries;
  for (std::size_t i = 0; i + 1 < found.size(); ++i) {
    const std::string source = found[i]["source"];
    if (source.ends_with("/backup.zip") || source.ends_with("/mh.tar.gz")) {
      entries.push_back(found[i]["mail"]["folder"]);
    }
    if (source.find("/Inbox.") != std::string::npos) {
      mbox_lines.push_back(found[i]["line"]);
    }
  }
  ASSERT_EQ(mbox_lines.size(), 3U) << walk.out;
  // What is found in an archive's entry is named by the entry's path.
  ASSERT_EQ(entries.size(), 2U) << walk.out;
  EXPECT_TRUE(entries[0].starts_with("Maildir/")) << entries[0];
  EXPECT_TRUE(entries[1].starts_with("inbox/")) << entries[1];
  EXPECT_GT(mbox_lines.front(), 20);  // past the first mail
  EXPECT_EQ(std::count(mbox_lines.begin(), mbox_lines.end(), mbox_lines.front()), 3);
}

// A text body far over the part size limit (5 MB, make_large_bodies.py) is
// read in pieces, whatever its transfer encoding and charset: every report
// planted in it is found once, on its file line, that across the first
// piece's end among them.
TEST_F(SupportArchive, MatchFindsEveryReportInATextBodyOverTheLimit) {
  const std::string script =
      (fs::path(std::getenv("HF_SUPPORT_ARCHIVE_SCRIPT")).parent_path() / "make_large_bodies.py")
          .string();
  // The same machine each time (one address in common), each report with
  // another fingerprint, so that none is a repeat of another.
  constexpr std::size_t kReports = 12;
  for (std::size_t i = 0; i < kReports; ++i) {
    char address[13];
    std::snprintf(address, sizeof address, "02AA0000%04zX", i);
    dir_.Write("large-in/r" + std::to_string(100 + i) + ".txt",
               fixtures::Report(Plain(kUuid, {"0242AC110002", address})));
  }
  const std::string folder = dir_.Path("large");
  const std::string command =
      "python3 '" + script + "' '" + dir_.Path("large-in") + "' '" + folder + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::multiset<std::pair<std::string, int>> expected;
  std::ifstream listed(folder + "/expected.tsv");
  std::string name;
  for (int line = 0; listed >> name >> line;) {
    expected.emplace(name, line);
  }
  ASSERT_EQ(expected.size(), 4 * kReports);

  const Result json = Inspect({"--json", "match", report_, folder}, KeyInEnvironment());
  EXPECT_EQ(json.status, 0) << json.err;
  const std::vector<nlohmann::json> documents = Documents(json.out);
  ASSERT_FALSE(documents.empty()) << json.err;
  std::multiset<std::pair<std::string, int>> found;
  for (std::size_t i = 0; i + 1 < documents.size(); ++i) {
    EXPECT_EQ(documents[i]["verified"], true);
    found.emplace(fs::path(documents[i]["source"].get<std::string>()).filename().string(),
                  documents[i]["line"].get<int>());
  }
  EXPECT_EQ(found, expected);
  const nlohmann::json& summary = documents.back()["summary"];
  EXPECT_EQ(summary["mails_read"], 4);
  EXPECT_EQ(summary["skipped"]["malformed"], 0);
  EXPECT_EQ(summary["skipped"]["digest_mismatch"], 0);
  for (const auto& [reason, count] : summary["unread_parts"].items()) {
    EXPECT_EQ(count, 0) << reason;
  }
}

// A small gzip bomb (Python's gzip: a mail whose body is 64 MiB of one line
// over and over, 64 KiB compressed) undoes no further than the file's work
// budget, and the rest is named; with the floor of the budget made small,
// so that the bound shows on a small file.
TEST(CompressedFile, BombIsUndoneOnlyAsFarAsTheWorkBudget) {
  if (std::system("python3 -c 'import gzip' >/dev/null 2>&1 && gzip --version >/dev/null 2>&1") !=
      0) {
    GTEST_SKIP() << "python3 with its gzip module, or gzip, is not installed";
  }
  TempDir dir;
  const std::string bomb = dir.Path("bomb.gz");
  const std::string command =
      "python3 -c 'import gzip, sys; open(sys.argv[1], \"wb\").write(gzip.compress("
      "b\"From: a@example.org\\nSubject: s\\n\\n\" + b\"0123456789\\n\" * ((64 << 20) // 11), 9, "
      "mtime=0))' '" +
      bomb + "' && gzip -t '" + bomb + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(bomb, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  ASSERT_LT(bytes.size(), std::size_t{1} << 20);

  constexpr std::uint64_t kLeastWork = std::uint64_t{2} << 20;
  Recording recording;
  RecordingSink sink(recording);
  FileTextReader reader(sink, FileTextReader::kLargestPart, kLeastWork);
  FeedWhole(bytes, reader);
  EXPECT_EQ(reader.kind(), FileKind::kMail);
  ASSERT_FALSE(recording.unread.empty());
  const RecordedUnread& named = recording.unread.back();
  EXPECT_EQ(named.why, UnreadReason::kOverFormatLimit);
  EXPECT_NE(named.detail.find(WorkBudget::kSpent), std::string::npos) << named.detail;
  // The bytes undone before the budget stopped it: no more than the budget.
  const std::size_t past = named.detail.find("past ");
  ASSERT_NE(past, std::string::npos) << named.detail;
  EXPECT_LE(std::stoull(named.detail.substr(past + 5)), kLeastWork);
  EXPECT_GT(named.line, 1000U);  // where it stopped, in the mail undone
}

// show reads a mail file as match does: every mail holding the machine's
// report shows it, whatever way it was sent, and every other mail says why
// it holds none: another key, a mistyped digest, or no report at all.
TEST_F(SupportArchive, ShowReadsEveryMailFile) {
  for (const auto& [folder, planted] : planted_) {
    if (folder == "mbox") {
      continue;  // one file of several mails: for match and group
    }
    SCOPED_TRACE(folder);
    std::size_t shown = 0;
    std::map<std::string, std::size_t> problems;
    for (const fs::directory_entry& entry :
         fs::recursive_directory_iterator(dir_.Path("out/" + folder))) {
      if (!entry.is_regular_file()) {
        continue;
      }
      const Result result = Inspect({"--json", "show", entry.path().string()}, KeyInEnvironment());
      const nlohmann::json document = nlohmann::json::parse(result.out);
      if (result.status == 0) {
        EXPECT_EQ(document["uuid"], "4C4C4544-0037-3010-8052-B4C04F564433") << result.out;
        ++shown;
      } else {
        EXPECT_EQ(result.status, 2) << result.err;
        ++problems[document["error"]["problem"].get<std::string>()];
      }
    }
    EXPECT_EQ(shown, planted);
    if (folder != "saved-utf16") {
      EXPECT_EQ(problems,
                (std::map<std::string, std::size_t>{
                    {"digest-mismatch", 1}, {"no-fingerprint", 3}, {"undecodable-layout", 1}}));
    }
  }
}

// Every command's whole output over the archive, text and JSON, quiet and
// verbose, against a golden run kept in the tree: a change in what any
// command says about real mail shows up as a diff. HF_UPDATE_GOLDEN=1 writes
// the golden run anew.
TEST_F(SupportArchive, EveryCommandSaysWhatTheGoldenRunSaid) {
  // Beside the script that writes the archive.
  const std::string golden_path =
      (fs::path(std::getenv("HF_SUPPORT_ARCHIVE_SCRIPT")).parent_path() / "golden" /
       "support_archive.txt")
          .string();
  const std::string archive = dir_.Path("out");
  const std::vector<std::vector<std::string>> runs = {
      {"group", archive},
      {"--verbose", "group", archive},
      {"--json", "group", archive},
      {"match", report_, archive},
      {"--verbose", "--json", "match", report_, archive},
      {"show", archive + "/forwarded/0.eml"},
      {"--json", "show", archive + "/alternative/1.eml"},
      {"show", archive + "/mbox/Inbox"},
      {"compare", report_, archive + "/attachment-utf16/2.eml"},
  };
  const auto anonymous = [&](std::string text) {
    for (const auto& [path, name] :
         {std::pair{archive, std::string("ARCHIVE")}, std::pair{report_, std::string("REPORT")}}) {
      for (std::size_t at = text.find(path); at != std::string::npos;
           at = text.find(path, at + name.size())) {
        text.replace(at, path.size(), name);
      }
    }
    return text;
  };
  std::string got;
  for (const auto& arguments : runs) {
    const Result result = Inspect(arguments, KeyInEnvironment());
    got += "$";
    for (const std::string& argument : arguments) {
      got += " " + argument;
    }
    got += "\n--- status " + std::to_string(result.status) + "\n--- out\n" + result.out +
           "--- err\n" + result.err;
  }
  got = anonymous(got);
  if (std::getenv("HF_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(golden_path, std::ios::binary) << got;
  }
  std::ifstream golden(golden_path, std::ios::binary);
  ASSERT_TRUE(golden) << golden_path;
  const std::string expected{std::istreambuf_iterator<char>(golden), {}};
  EXPECT_EQ(got, expected);
}

}  // namespace
