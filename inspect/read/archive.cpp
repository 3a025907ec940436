#include "inspect/read/archive.h"

#include <filesystem>
#include <optional>
#include <set>
#include <vector>

#include "inspect/read/input_file.h"
#include "inspect/read/inspect_error.h"

namespace {

namespace fs = std::filesystem;

// A path as UTF-8 on Windows, and as the bytes it is on Linux.
std::string PathText(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

class Walk {
 public:
  Walk(const std::string& leave_out, WalkSink& sink) : sink_(sink) {
    if (!leave_out.empty()) {
      try {
        read_.insert(InputFile(leave_out, FollowLinks::kYes).identity());
      } catch (const ReadError&) {
        // Not a file that could be read, so not one the walk reads either.
      }
    }
  }

  // An archive named on the command line: a symbolic link is followed here,
  // as the name is what the user chose.
  void Archive(const std::string& name) {
    std::error_code ec;
    const bool read = fs::is_directory(fs::path(name), ec) ? Folder(fs::path(name))
                                                           : File(name, FollowLinks::kYes);
    if (!read) {
      ++counts_.archives_unreadable;
    }
  }

  WalkCounts counts() const { return counts_; }

 private:
  // Depth first, with a list of folders still to read rather than recursion,
  // so a deep tree cannot exhaust the stack. Returns whether `root` itself
  // could be listed.
  bool Folder(const fs::path& root) {
    bool root_listed = true;
    std::vector<fs::path> pending = {root};
    while (!pending.empty()) {
      const fs::path folder = std::move(pending.back());
      pending.pop_back();
      std::error_code ec;
      fs::directory_iterator entry(folder, ec);
      if (ec && folder == root) {
        root_listed = false;
      }
      for (const fs::directory_iterator end; !ec && entry != end; entry.increment(ec)) {
        std::error_code type_ec;
        // The type comes with the folder listing on most file systems, so
        // this costs no further system call. It may be out of date when the
        // file is opened: the open checks again, on the file it opened.
        if (entry->is_symlink(type_ec)) {
          continue;  // never followed: a link may point out of the archive, or in a loop
        }
        if (entry->is_directory(type_ec)) {
          pending.push_back(entry->path());
        } else if (entry->is_regular_file(type_ec)) {
          File(PathText(entry->path()), FollowLinks::kNo);
        } else if (type_ec) {
          Unreadable(PathText(entry->path()), type_ec.message());
        }
      }
      if (ec) {
        Unreadable(PathText(folder), ec.message());
      }
    }
    return root_listed;
  }

  void Unreadable(const std::string& path, const std::string& reason) {
    ++counts_.unreadable;
    sink_.Unreadable(path, reason);
  }

  // Returns whether the file could be read.
  bool File(const std::string& path, FollowLinks follow) {
    try {
      InputFile file(path, follow);
      // A file reached twice (the same folder given twice, a folder and a
      // file in it, a hard link) is one file: read twice, its reports would
      // look like two applications.
      if (!read_.insert(file.identity()).second) {
        return true;
      }
      ++counts_.files_read;
      sink_.File(path, file);
      return true;
    } catch (const ReadError& error) {
      Unreadable(path, error.what());
      return false;
    }
  }

  WalkSink& sink_;
  std::set<FileIdentity> read_;
  WalkCounts counts_;
};

}  // namespace

void RequireArchivesExist(std::span<const std::string> archives) {
  for (const std::string& archive : archives) {
    std::error_code ec;
    if (fs::symlink_status(archive, ec).type() == fs::file_type::not_found) {
      throw InspectError(Problem::kUsage, 0, "no such file or folder: " + archive);
    }
  }
}

WalkCounts WalkArchive(std::span<const std::string> archives, const std::string& leave_out,
                       WalkSink& sink) {
  Walk walk(leave_out, sink);
  for (const std::string& archive : archives) {
    walk.Archive(archive);
  }
  return walk.counts();
}
