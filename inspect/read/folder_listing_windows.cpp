// Folders on Windows: FindFirstFileExW, whose listing brings each entry's
// attributes, so telling a file from a folder or a link costs nothing more.
// Names come as UTF-16 and are kept as UTF-8 losing nothing (path_windows.h).
#include <windows.h>

#include <memory>

#include "inspect/read/folder_listing.h"
#include "inspect/read/path_windows.h"

namespace {

struct FindCloser {
  void operator()(HANDLE find) const { FindClose(find); }
};

// `folder` ready for a name to be appended, as std::filesystem joins them:
// a backslash unless it ends in a separator, or is a drive's name alone
// ("C:", whose entries are "C:name").
std::string Joinable(const std::string& folder) {
  if (folder.empty() || folder.ends_with('\\') || folder.ends_with('/') ||
      (folder.size() == 2 && folder[1] == ':')) {
    return folder;
  }
  return folder + '\\';
}

void Type(const WIN32_FIND_DATAW& found, FolderEntry& entry) {
  entry.special = {};
  entry.error.clear();
  const DWORD attributes = found.dwFileAttributes;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // A symbolic link, a junction or another reparse point: InputFile
    // refuses them all the same when they are found in a folder.
    entry.type = EntryType::kLink;
  } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    entry.type = EntryType::kFolder;
  } else if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
    entry.type = EntryType::kSpecial;
    entry.special = "a device";
  } else {
    entry.type = EntryType::kFile;
  }
}

}  // namespace

ListingEnd ListFolder(const std::string& folder,
                      const std::function<void(const FolderEntry&)>& each) {
  const std::string joinable = Joinable(folder);
  WIN32_FIND_DATAW found{};
  const HANDLE first = FindFirstFileExW(WidePath(joinable + '*').c_str(), FindExInfoBasic, &found,
                                        FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (first == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // The root of an empty drive lists not even "." and "..".
    if (error == ERROR_FILE_NOT_FOUND) {
      return {};
    }
    return {SystemMessage(error), false};
  }
  const std::unique_ptr<void, FindCloser> find(first);
  FolderEntry entry;
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") {
      continue;
    }
    entry.path = joinable;
    entry.path += Utf8Name(name);
    Type(found, entry);
    each(entry);
  } while (FindNextFileW(first, &found));
  const DWORD error = GetLastError();
  return {error == ERROR_NO_MORE_FILES ? std::string() : SystemMessage(error), true};
}

NamedKind KindOfNamed(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                   error == ERROR_INVALID_NAME
               ? NamedKind::kMissing
               : NamedKind::kOther;
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? NamedKind::kFolder : NamedKind::kOther;
}
