// Files named in any script, as a support desk's mail holds them: found in
// folders and given on the command line, opened, and named as they are, in
// text and in JSON. Portable: the Windows build runs it under Wine, where
// every name goes to the system as UTF-16.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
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

// A path held as UTF-8, as the tool holds it, for std::filesystem: a narrow
// string would be read in the ANSI code page on Windows.
fs::path Utf8Path(const std::string& path) {
  return fs::path(std::u8string(path.begin(), path.end()));
}

// The folder's path joined with a name, as the walk joins them.
std::string Join(const std::string& folder, const std::string& name) {
  return folder + static_cast<char>(fs::path::preferred_separator) + name;
}

void WriteFile(const std::string& path, const std::string& contents) {
  std::ofstream(Utf8Path(path), std::ios::binary) << contents;
}

std::vector<nlohmann::json> JsonLines(const std::string& out) {
  std::vector<nlohmann::json> documents;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    documents.push_back(nlohmann::json::parse(line));
  }
  return documents;
}

TEST(UnicodeNames, FilesInAnyScriptAreFoundOpenedAndNamedAsTheyAre) {
  const TempDir dir;
  const std::string folder = Join(dir.Path(), "Antr\xC3\xA4ge");  // Anträge
  const std::vector<std::string> names = {
      "Lizenzanfrage M\xC3\xBCller.txt",  // Lizenzanfrage Müller.txt
      "\xE5\xA0\xB1\xE5\x91\x8A.txt",     // 報告.txt
      "\xF0\x9F\x93\xA7 Antwort.txt",     // 📧 Antwort.txt, a pair of surrogates in UTF-16
  };
  fs::create_directories(Utf8Path(folder));
  std::vector<std::string> paths;
  for (const std::string& name : names) {
    paths.push_back(Join(folder, name));
    WriteFile(paths.back(), fixtures::Report(Plain(kUuid, {"0242AC110002"})));
  }

  // Found in a folder: one machine, in the three files.
  const Result group = Inspect({"group", folder}, KeyInEnvironment());
  ASSERT_EQ(group.status, 0) << group.err;
  EXPECT_NE(group.err.find("; 0 files or folders unreadable\n"), std::string::npos) << group.err;
  for (const std::string& path : paths) {
    EXPECT_NE(group.out.find(path + ":3"), std::string::npos) << path << " in\n" << group.out;
  }
  const Result group_json = Inspect({"--json", "group", folder}, KeyInEnvironment());
  ASSERT_EQ(group_json.status, 0) << group_json.err;
  const std::vector<nlohmann::json> documents = JsonLines(group_json.out);
  std::set<std::string> sources;
  for (const nlohmann::json& report : documents.at(0).at("reports")) {
    sources.insert(report.at("source").get<std::string>());
    EXPECT_FALSE(report.contains("source_base64")) << report;
  }
  EXPECT_EQ(sources, std::set<std::string>(paths.begin(), paths.end()));

  // Given by name: opened, and named as given.
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const Result show = Inspect({"show", path}, KeyInEnvironment());
    ASSERT_EQ(show.status, 0) << show.err;
    EXPECT_EQ(show.out.substr(0, show.out.find('\n')), "Report         " + path);
    const Result json = Inspect({"--json", "show", path}, KeyInEnvironment());
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(nlohmann::json::parse(json.out).at("source"), path);
  }
  const Result compare = Inspect({"compare", paths[1], paths[2]}, KeyInEnvironment());
  EXPECT_EQ(compare.status, 0) << compare.err;
  const Result match = Inspect({"match", paths[0], folder}, KeyInEnvironment());
  EXPECT_EQ(match.status, 0) << match.err;
  EXPECT_NE(match.out.find(paths[2] + ":3:"), std::string::npos) << match.out;
  EXPECT_EQ(match.out.find(paths[0] + ":3:"), std::string::npos) << "REPORT itself is searched";

  // A name that does not exist is named as typed.
  const std::string missing = Join(folder, "\xE5\xA0\xB1.txt");
  const Result no_archive = Inspect({"group", missing}, KeyInEnvironment());
  EXPECT_EQ(no_archive.status, 2);
  EXPECT_NE(no_archive.err.find("no such file or folder: " + missing), std::string::npos)
      << no_archive.err;
}

}  // namespace
