// The one way the vendor tool opens and reads a file: a report, a key file,
// a file of the archive. The open cannot block (a FIFO or a device put where
// a file was is refused, not waited on), the type is checked on the open
// file rather than on its name, and every failure names the file.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "inspect/read/inspect_error.h"

// Why a file could not be opened or read ("No such file or directory", "not a
// regular file"); the caller names the file, as what it was for.
class ReadError : public std::runtime_error {
 public:
  ReadError(bool opening, const std::string& reason, bool not_a_file = false)
      : std::runtime_error(reason), opening_(opening), not_a_file_(not_a_file) {}
  // Whether the file could not be opened, rather than read once open.
  bool opening() const noexcept { return opening_; }
  // Whether what was opened is a FIFO, a socket or a device: nothing went
  // wrong, it is just not a file to read.
  bool not_a_file() const noexcept { return not_a_file_; }

  // "cannot open WHAT PATH: REASON", or "cannot read ...".
  std::string Describe(std::string_view what, const std::string& path) const {
    return std::string(opening_ ? "cannot open " : "cannot read ") + std::string(what) + " " +
           path + ": " + this->what();
  }

 private:
  bool opening_;
  bool not_a_file_;
};

enum class FollowLinks {
  kYes,  // a name the user typed: a link there is what the user chose
  kNo,   // an entry found in a folder: a link may lead out of the archive, or in a loop
};

// Which file an open file is, whatever name it was reached by, so that a file
// reached twice is read once.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  auto operator<=>(const FileIdentity&) const = default;
};

class InputFile {
 public:
  // Opens the regular file `path`. Throws ReadError when it cannot be
  // opened, is not a regular file, or (with FollowLinks::kNo) is a link.
  InputFile(const std::string& path, FollowLinks follow);
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // Reads up to `buffer.size()` bytes; 0 at the end of the file. Throws
  // ReadError.
  std::size_t Read(std::span<char> buffer);
  // Reads up to `buffer.size()` bytes at `offset`, whatever Read has read
  // so far (which it leaves where it was on Linux; on Windows, Read is not
  // used after it); fewer only at the end of the file. Throws ReadError.
  std::size_t ReadAt(std::uint64_t offset, std::span<char> buffer);

  FileIdentity identity() const { return identity_; }
  // The size the file had when it was opened; 0 for files whose size is not
  // known beforehand (those of /proc), which are read to their end.
  std::uint64_t size() const { return size_; }

 private:
  std::intptr_t handle_ = -1;  // a descriptor, or a Windows HANDLE
  FileIdentity identity_;
  std::uint64_t size_ = 0;
};

// Reads the file's first `limit` bytes into `contents`, replacing what it
// held (its capacity is kept, so one string can serve a whole walk). Returns
// whether the file holds more than that. Throws ReadError.
bool ReadAtMost(InputFile& file, std::size_t limit, std::string& contents);

// Appends the file's bytes, up to the size it had when it was opened (a file
// that grew since is read no further; one whose size is not known, nothing),
// to `contents`. Throws ReadError, leaving `contents` as it was.
void AppendAsOpened(InputFile& file, std::string& contents);

// The whole of a file the user named (links followed), `what` it is for
// ("file", "key file") naming it in messages. Throws InspectError with
// `problem` when it cannot be read or holds more than `limit` bytes, too
// many for what it should be.
std::string ReadNamedFile(const std::string& path, std::size_t limit, Problem problem,
                          std::string_view what);
