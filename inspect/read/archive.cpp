#include "inspect/read/archive.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "inspect/read/folder_listing.h"
#include "inspect/read/input_file.h"

namespace {

class Walk {
 public:
  explicit Walk(WalkSink& sink) : sink_(sink) {}

  // An archive named on the command line: a symbolic link is followed here,
  // as the name is what the user chose.
  void Archive(const std::string& name) {
    if (KindOfNamed(name) == NamedKind::kFolder) {
      Folder(name);
    } else {
      sink_.File({name, FollowLinks::kYes, true});
    }
  }

 private:
  // Depth first, with a list of folders still to read rather than recursion,
  // so a deep tree cannot exhaust the stack.
  void Folder(const std::string& root) {
    std::vector<std::string> pending = {root};
    while (!pending.empty()) {
      const std::string folder = std::move(pending.back());
      pending.pop_back();
      const ListingEnd end = ListFolder(folder, [&](const FolderEntry& entry) {
        // The type comes with the folder listing. It may be out of date when
        // the file is opened: the open checks again, on the file it opened.
        switch (entry.type) {
          case EntryType::kLink:
            return;  // never followed: a link may point out of the archive, or in a loop
          case EntryType::kFolder:
            pending.push_back(entry.path);
            return;
          case EntryType::kFile:
            sink_.File({entry.path, FollowLinks::kNo, false});
            return;
          case EntryType::kUnknown:
            sink_.Unlisted(entry.path, entry.error, false);
            return;
          case EntryType::kSpecial:
            sink_.NotAFile(entry.path, entry.special);
            return;
        }
      });
      if (!end.error.empty()) {
        // A named archive that cannot be listed at all was not read; one
        // that failed part way was.
        sink_.Unlisted(folder, end.error, folder == root && !end.opened);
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

std::size_t FilesSeen::Home(const FileIdentity& file) const {
  // Index numbers of one device mostly run in sequence: mixed, so they do
  // not fill one stretch of the table. The size is a power of two.
  const std::uint64_t mixed =
      (file.index * 0x9E3779B97F4A7C15u) ^ (file.device * 0xC2B2AE3D27D4EB4Fu);
  return static_cast<std::size_t>(mixed >> 32) & (used_.size() - 1);
}

void FilesSeen::Prefetch(const FileIdentity& file) const {
  if (!used_.empty()) {
    __builtin_prefetch(table_.data() + Home(file) * sizeof(FileIdentity));
  }
}

bool FilesSeen::First(const FileIdentity& file) {
  if (2 * (count_ + 1) > used_.size()) {
    // Twice the size, every file met placed again.
    const PageMemory old = std::move(table_);
    const std::vector<bool> old_used = std::move(used_);
    const auto* old_slots = reinterpret_cast<const FileIdentity*>(old.data());
    const std::size_t slots = std::max<std::size_t>(1024, 2 * old_used.size());
    table_ = PageMemory(slots * sizeof(FileIdentity));
    used_.assign(slots, false);
    count_ = 0;
    for (std::size_t i = 0; i < old_used.size(); ++i) {
      if (old_used[i]) {
        First(old_slots[i]);
      }
    }
  }
  auto* slots = reinterpret_cast<FileIdentity*>(table_.data());
  const std::size_t mask = used_.size() - 1;
  for (std::size_t i = Home(file);; i = (i + 1) & mask) {
    if (!used_[i]) {
      slots[i] = file;
      used_[i] = true;
      ++count_;
      return true;
    }
    if (slots[i] == file) {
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
