// A support desk's archive as mail programs write it, made by Python's email
// and mailbox packages at test time (make_support_archive.py): in every way a
// report reaches the vendor, each planted report is found, once, and nothing
// else is taken for the machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "inspect_run.h"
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

std::size_t Occurrences(const std::string& text, std::string_view needle) {
  std::size_t count = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos;
       at = text.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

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

TEST_F(SupportArchive, MatchFindsEveryPlantedReportAndNothingElse) {
  for (const auto& [folder, planted] : planted_) {
    SCOPED_TRACE(folder);
    const Result result =
        Inspect({"--json", "match", report_, dir_.Path("out/" + folder)}, KeyInEnvironment());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Occurrences(result.out, R"("command":"match","source")"), planted) << result.out;
    if (folder == "saved-utf16") {
      continue;  // reports alone, without the mails around them
    }
    // The typo and the other key's report are counted, never matched.
    EXPECT_NE(result.out.find(R"("digest_mismatch":1,"undecodable":1,"malformed":0})"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find(R"("unread_parts":{"too_large":0,"bad_base64":0,)"
                              R"("unsupported_charset":0,"too_deep":0,"undecodable":0,)"
                              R"("over_format_limit":0,"bad_checksum":0,"encrypted":0})"),
              std::string::npos)
        << result.out;
  }
}

TEST_F(SupportArchive, GroupCountsEveryPlantedReportAsAnApplication) {
  std::size_t planted = 0;
  for (const auto& [folder, count] : planted_) {
    planted += count;
  }
  const Result result = Inspect({"--json", "group", dir_.Path("out")}, KeyInEnvironment());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Occurrences(result.out, R"("command":"group","uuid")"), 1u) << result.out;
  EXPECT_EQ(Occurrences(result.out, R"("verified":true)"), planted) << result.out;
  EXPECT_NE(result.out.find(R"("applications":)" + std::to_string(planted) + "}"),
            std::string::npos)
      << result.out;
}

// show reads a mail file as match does: every mail holding the machine's
// report shows it, whatever way it was sent.
TEST_F(SupportArchive, ShowReadsEveryMailFile) {
  for (const auto& [folder, planted] : planted_) {
    if (folder == "mbox") {
      continue;  // one file of several mails: for match and group
    }
    SCOPED_TRACE(folder);
    std::size_t shown = 0;
    for (const fs::directory_entry& entry :
         fs::recursive_directory_iterator(dir_.Path("out/" + folder))) {
      if (!entry.is_regular_file()) {
        continue;
      }
      const Result result = Inspect({"show", entry.path().string()}, KeyInEnvironment());
      if (result.status == 0) {
        EXPECT_NE(result.out.find("Product UUID   4C4C4544-0037-3010-8052-B4C04F564433\n"),
                  std::string::npos)
            << result.out;
        ++shown;
      }
    }
    EXPECT_EQ(shown, planted);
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
