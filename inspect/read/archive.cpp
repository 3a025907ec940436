#include "inspect/read/archive.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <type_traits>
#include <vector>

#include "inspect/read/input_file.h"

namespace {

namespace fs = std::filesystem;

// A path as UTF-8 on Windows, and as the bytes it is on Linux.
std::string PathText(const fs::path& path) {
  if constexpr (std::is_same_v<fs::path::value_type, char>) {
    return path.native();  // one copy, not two
  } else {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
  }
}

// What an entry that is neither a regular file, a folder nor a link is.
std::string_view SpecialFileType(fs::file_type type) {
  switch (type) {
    case fs::file_type::fifo:
      return "a FIFO";
    case fs::file_type::socket:
      return "a socket";
    case fs::file_type::block:
    case fs::file_type::character:
      return "a device";
    default:
      return "of an unknown type";
  }
}

class Walk {
 public:
  explicit Walk(WalkSink& sink) : sink_(sink) {}

  // An archive named on the command line: a symbolic link is followed here,
  // as the name is what the user chose.
  void Archive(const std::string& name) {
    std::error_code ec;
    if (fs::is_directory(fs::path(name), ec)) {
      Folder(fs::path(name));
    } else {
      sink_.File({name, FollowLinks::kYes, true});
    }
  }

 private:
  // Depth first, with a list of folders still to read rather than recursion,
  // so a deep tree cannot exhaust the stack.
  void Folder(const fs::path& root) {
    std::vector<fs::path> pending = {root};
    while (!pending.empty()) {
      const fs::path folder = std::move(pending.back());
      pending.pop_back();
      std::error_code ec;
      fs::directory_iterator entry(folder, ec);
      // A named archive that cannot be listed at all was not read; one that
      // failed part way was.
      const bool named_unlisted = ec && folder == root;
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
          sink_.File({PathText(entry->path()), FollowLinks::kNo, false});
        } else if (type_ec) {
          sink_.Unlisted(PathText(entry->path()), type_ec.message(), false);
        } else {
          sink_.NotAFile(PathText(entry->path()), SpecialFileType(entry->status(type_ec).type()));
        }
      }
      if (ec) {
        sink_.Unlisted(PathText(folder), ec.message(), named_unlisted);
      }
    }
  }

  WalkSink& sink_;
};

}  // namespace

FilesSeen::FilesSeen(const std::string& leave_out) {
  if (!leave_out.empty()) {
    try {
      First(InputFile(leave_out, FollowLinks::kYes).identity());
    } catch (const ReadError&) {
      // Not a file that could be read, so not one the walk reads either.
    }
  }
}

bool FilesSeen::First(const FileIdentity& file) {
  if (2 * (count_ + 1) > slots_.size()) {
    // Twice the size, every file met placed again.
    std::vector<FileIdentity> met;
    met.reserve(count_);
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      if (used_[i]) {
        met.push_back(slots_[i]);
      }
    }
    const std::size_t size = std::max<std::size_t>(64, 2 * slots_.size());
    slots_.assign(size, FileIdentity{});
    used_.assign(size, false);
    count_ = 0;
    for (const FileIdentity& each : met) {
      First(each);
    }
  }
  // Index numbers of one device mostly run in sequence: mixed, so they do
  // not fill one stretch of the table. The size is a power of two.
  const std::uint64_t mixed =
      (file.index * 0x9E3779B97F4A7C15u) ^ (file.device * 0xC2B2AE3D27D4EB4Fu);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = (mixed >> 32) & mask;; i = (i + 1) & mask) {
    if (!used_[i]) {
      slots_[i] = file;
      used_[i] = true;
      ++count_;
      return true;
    }
    if (slots_[i] == file) {
      return false;
    }
  }
}

void WalkArchive(std::span<const std::string> archives, WalkSink& sink) {
  Walk walk(sink);
  for (const std::string& archive : archives) {
    walk.Archive(archive);
  }
}
