// Folders on Windows: std::filesystem's iterator, whose listing
// (FindFirstFileW) brings each entry's type. Paths are UTF-8.
#include <filesystem>
#include <system_error>

#include "inspect/read/folder_listing.h"

namespace {

namespace fs = std::filesystem;

std::string PathText(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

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

}  // namespace

ListingEnd ListFolder(const std::string& folder,
                      const std::function<void(const FolderEntry&)>& each) {
  std::error_code ec;
  // The folder's path as InputFile takes a file's.
  fs::directory_iterator listed(fs::path(folder), ec);
  if (ec) {
    return {ec.message(), false};
  }
  FolderEntry entry;
  for (const fs::directory_iterator end; !ec && listed != end; listed.increment(ec)) {
    entry.path = PathText(listed->path());
    entry.special = {};
    entry.error.clear();
    std::error_code type_ec;
    if (listed->is_symlink(type_ec)) {
      entry.type = EntryType::kLink;
    } else if (listed->is_directory(type_ec)) {
      entry.type = EntryType::kFolder;
    } else if (listed->is_regular_file(type_ec)) {
      entry.type = EntryType::kFile;
    } else if (type_ec) {
      entry.type = EntryType::kUnknown;
      entry.error = type_ec.message();
    } else {
      entry.type = EntryType::kSpecial;
      entry.special = SpecialFileType(listed->status(type_ec).type());
    }
    each(entry);
  }
  return {ec ? ec.message() : std::string(), true};
}
