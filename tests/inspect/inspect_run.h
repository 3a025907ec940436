// Running fingerprint-inspect in-process, on files in a temporary directory.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "inspect/cli/cli.h"
#include "report_fixtures.h"

namespace inspect_run {

// A directory of its own for each test, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::random_device random;
    path_ =
        std::filesystem::temp_directory_path() / ("hf-inspect-test-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }

  // Writes `contents` to the file `name` (which may hold folders), and
  // returns its path.
  std::string Write(const std::string& name, const std::string& contents) const {
    const std::filesystem::path file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << contents;
    return file.string();
  }

  std::string Path(const std::string& name = "") const {
    return name.empty() ? path_.string() : (path_ / name).string();
  }

 private:
  std::filesystem::path path_;
};

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

inline Result Inspect(const std::vector<std::string>& arguments,
                      const std::map<std::string, std::string>& environment = {},
                      const std::string& standard_input = "") {
  std::istringstream in(standard_input);
  std::ostringstream out;
  std::ostringstream err;
  Result result;
  result.status =
      RunInspect(arguments, in, out, err, [&](const char* name) -> std::optional<std::string> {
        const auto found = environment.find(name);
        if (found == environment.end()) {
          return std::nullopt;
        }
        return found->second;
      });
  result.out = out.str();
  result.err = err.str();
  return result;
}

// `text` as a JSON string, as the tool's documents hold a (UTF-8) path.
inline std::string JsonString(const std::string& text) {
  return nlohmann::json(text).dump();
}

inline std::map<std::string, std::string> KeyInEnvironment() {
  return {{"FINGERPRINT_KEY", std::string(fixtures::kTestKey)}};
}

}  // namespace inspect_run
