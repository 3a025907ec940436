// A Windows file name need not be valid UTF-16: it is any sequence of 16-bit
// units, and a lone surrogate among them has no UTF-8. Such a file is still
// found, read and named, not dropped and not fatal.
#include <windows.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "inspect_run.h"
#include "report_fixtures.h"

namespace {

using fixtures::kUuid;
using fixtures::Plain;
using inspect_run::Inspect;
using inspect_run::KeyInEnvironment;
using inspect_run::Result;
using inspect_run::TempDir;

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};

TEST(WindowsNames, ANameWithALoneSurrogateIsReadAndNamed) {
  const TempDir dir;
  const std::string folder = dir.Path("lone");  // ASCII: the temporary folder's path
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  const std::wstring wide_folder(folder.begin(), folder.end());
  const std::wstring name = std::wstring(L"a") + wchar_t{0xD83D} + L".txt";
  const std::string report = fixtures::Report(Plain(kUuid, {"0242AC110002"}));
  // Two reports of one machine: the other in a file named in ASCII.
  for (const std::wstring& each : {name, std::wstring(L"b.txt")}) {
    const HANDLE created = CreateFileW((wide_folder + L"\\" + each).c_str(), GENERIC_WRITE, 0,
                                       nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE) {
      ASSERT_EQ(each, name) << "error " << GetLastError();
      GTEST_SKIP() << "this system keeps no lone surrogate in a file name (error " << GetLastError()
                   << ")";
    }
    const std::unique_ptr<void, HandleCloser> file(created);
    DWORD written = 0;
    ASSERT_TRUE(
        WriteFile(file.get(), report.data(), static_cast<DWORD>(report.size()), &written, nullptr));
  }
  WIN32_FIND_DATAW found{};
  const HANDLE find = FindFirstFileW((wide_folder + L"\\a*").c_str(), &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  FindClose(find);
  if (found.cFileName != name) {
    GTEST_SKIP() << "this system changed the lone surrogate of the name it was given";
  }

  // The surrogate's three bytes, which are not UTF-8.
  const std::string path = folder + "\\a\xED\xA0\xBD.txt";
  const std::string escaped = folder + "\\a\\355\\240\\275.txt";
  const Result group = Inspect({"group", folder}, KeyInEnvironment());
  EXPECT_EQ(group.status, 0) << group.err;
  EXPECT_NE(group.err.find("2 files read, 2 reports decoded"), std::string::npos) << group.err;
  EXPECT_NE(group.out.find(escaped + ":3\n"), std::string::npos) << group.out;

  const Result show = Inspect({"show", path}, KeyInEnvironment());
  ASSERT_EQ(show.status, 0) << show.err;
  EXPECT_EQ(show.out.substr(0, show.out.find('\n')), "Report         " + escaped);

  const Result json = Inspect({"--json", "show", path}, KeyInEnvironment());
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json shown = nlohmann::json::parse(json.out);
  EXPECT_EQ(shown.at("source"), folder + "\\a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.txt");
  EXPECT_TRUE(shown.contains("source_base64")) << json.out;
}

}  // namespace
