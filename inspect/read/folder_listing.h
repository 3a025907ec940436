// One folder's entries as the operating system lists them, links not
// followed: the walk's only look at a folder; and what a name typed on the
// command line stands for. Paths are UTF-8 on Windows (path_windows.h),
// bytes as they are on Linux.
#pragma once

#include <functional>
#include <string>
#include <string_view>

enum class EntryType {
  kFile,  // a regular file
  kFolder,
  kLink,     // a symbolic link (or a junction), never followed
  kSpecial,  // a FIFO, a socket or a device
  kUnknown,  // its type could not be read
};

struct FolderEntry {
  std::string path;  // the folder's path joined with the entry's name
  EntryType type = EntryType::kUnknown;
  std::string_view special;  // kSpecial: what it is ("a FIFO")
  std::string error;         // kUnknown: why its type is not known
};

// How a listing ended.
struct ListingEnd {
  std::string error;   // why it stopped short ("Permission denied"); empty if it did not
  bool opened = true;  // false when the folder could not be listed at all
};

// Calls `each` with every entry of `folder` (not "." and ".."), in the order
// listed. The type comes with the listing on most file systems, so this
// costs no system call an entry.
ListingEnd ListFolder(const std::string& folder,
                      const std::function<void(const FolderEntry&)>& each);

// What a name the user typed stands for.
enum class NamedKind {
  kMissing,  // nothing is there, not even a link that leads nowhere
  kFolder,   // a folder, or a link to one: the user chose to follow it
  kOther,    // anything else, or what cannot be told: opening it says why
};
NamedKind KindOfNamed(const std::string& path);
