// Folders on Linux: readdir(3) on a descriptor opened without following a
// link. std::filesystem's iterator builds and parses a path object for
// every entry, which in an archive of small files cost as much as reading
// one.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "inspect/read/file_type_posix.h"
#include "inspect/read/folder_listing.h"

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// The type the listing gave, or failing that the one lstat gives.
void Type(int folder, const dirent& listed, FolderEntry& entry) {
  entry.special = {};
  entry.error.clear();
  mode_t mode = DTTOIF(listed.d_type);
  if (listed.d_type == DT_UNKNOWN) {
    struct stat status {};
    if (fstatat(folder, listed.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
      entry.type = EntryType::kUnknown;
      entry.error = std::strerror(errno);
      return;
    }
    mode = status.st_mode;
  }
  if (S_ISREG(mode)) {
    entry.type = EntryType::kFile;
  } else if (S_ISDIR(mode)) {
    entry.type = EntryType::kFolder;
  } else if (S_ISLNK(mode)) {
    entry.type = EntryType::kLink;
  } else {
    entry.type = EntryType::kSpecial;
    entry.special = SpecialFileType(mode);
  }
}

}  // namespace

ListingEnd ListFolder(const std::string& folder,
                      const std::function<void(const FolderEntry&)>& each) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    return {std::strerror(errno), false};
  }
  const std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
  if (!dir) {
    const int error = errno;
    close(fd);
    return {std::strerror(error), false};
  }
  FolderEntry entry;
  const std::size_t joined = folder.size() + (folder.ends_with('/') ? 0 : 1);
  entry.path = folder;
  entry.path.resize(joined, '/');
  while (true) {
    errno = 0;
    const dirent* listed = readdir(dir.get());
    if (listed == nullptr) {
      return {errno == 0 ? std::string() : std::strerror(errno), true};
    }
    const std::string_view name = listed->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    entry.path.resize(joined);
    entry.path.append(name);
    Type(fd, *listed, entry);
    each(entry);
  }
}

NamedKind KindOfNamed(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) == 0) {
    return S_ISDIR(status.st_mode) ? NamedKind::kFolder : NamedKind::kOther;
  }
  if (lstat(path.c_str(), &status) == 0) {
    return NamedKind::kOther;  // a link that leads nowhere
  }
  return errno == ENOENT || errno == ENOTDIR ? NamedKind::kMissing : NamedKind::kOther;
}
