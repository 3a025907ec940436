// The vendor's archive: the files and folders of mails and reports it keeps,
// walked file by file. Nothing is fatal: what cannot be read is named, and
// the walk goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/read/input_file.h"
#include "inspect/read/page_memory.h"

// What was read of the archive, as its files were read in walk order.
struct WalkCounts {
  std::size_t files_read = 0;    // regular files read to their end (or to the limit)
  std::uint64_t bytes_read = 0;  // of those files
  std::size_t unreadable = 0;    // files and folders that could not be read
  // Of those, the archives named on the command line: then the run has not
  // read what it was asked to, whatever it found elsewhere.
  std::size_t archives_unreadable = 0;
};

// A file the walk found: a regular file by its folder's listing, or an
// archive named on the command line. Not opened yet: whoever reads it opens
// it, and checks its type on the file opened.
struct WalkEntry {
  std::string path;      // as given, or the folder's path joined with the entry's name
  FollowLinks follow{};  // kYes only for a name the user typed
  bool named = false;    // an archive named on the command line
};

// What the walk finds, in walk order.
class WalkSink {
 public:
  virtual ~WalkSink() = default;
  virtual void File(WalkEntry entry) = 0;
  // A folder that could not be listed, and why ("Permission denied");
  // `named` when it is an archive named on the command line.
  virtual void Unlisted(const std::string& path, const std::string& reason, bool named) = 0;
  // An entry of a folder that is not a file to read (a FIFO, a socket, a
  // device), and what it is ("a FIFO"): never opened, as opening a device
  // may do something.
  virtual void NotAFile(const std::string& path, std::string_view what) = 0;
};

// Each file once, however often the archives reach it (the same folder given
// twice, a folder and a file in it, a hard link), and never the one left
// out: read twice, a file's reports would look like two applications.
class FilesSeen {
 public:
  // `leave_out`, when not empty, is a file not to read (the report an
  // archive is searched for, which may be saved in it).
  explicit FilesSeen(const std::string& leave_out);
  // Whether `file` is met for the first time.
  bool First(const FileIdentity& file);
  // Starts bringing in the memory First(file) will look at: a look-up in a
  // table of a hundred thousand files waits for memory, and the files of a
  // job are looked up one after another, so a few can be asked for ahead.
  void Prefetch(const FileIdentity& file) const;

 private:
  // Where `file`'s search in the table starts.
  std::size_t Home(const FileIdentity& file) const;

  // An open-addressing table of the files met, at most half full: an archive
  // of a hundred thousand files would otherwise cost as many allocations.
  PageMemory table_;        // a FileIdentity for each slot
  std::vector<bool> used_;  // whether each slot holds one
  std::size_t count_ = 0;
};

// Walks every archive: a file, or a folder walked recursively without
// following symbolic links in it, depth first.
void WalkArchive(std::span<const std::string> archives, WalkSink& sink);
