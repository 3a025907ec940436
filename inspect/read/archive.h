// The vendor's archive: the files and folders of mails and reports it keeps,
// walked file by file. Nothing is fatal: what cannot be read is named, and
// the walk goes on.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "inspect/read/input_file.h"

struct WalkCounts {
  std::size_t files_read = 0;  // regular files opened
  std::size_t unreadable = 0;  // files and folders that could not be read
  // Of those, the archives named on the command line: then the run has not
  // read what it was asked to, whatever it found elsewhere.
  std::size_t archives_unreadable = 0;
};

// What the walk finds.
class WalkSink {
 public:
  virtual ~WalkSink() = default;
  // A regular file, open; `source` is its path as given, and the file is
  // passed on once however often the archives reach it. Throws ReadError
  // when a read of it fails.
  virtual void File(const std::string& source, InputFile& file) = 0;
  // A file or folder that could not be read, and why ("Permission denied").
  virtual void Unreadable(const std::string& path, const std::string& reason) = 0;
};

// Throws InspectError (usage) naming the first of `archives` that does not
// exist: a mistyped name, which must not pass for an archive without matches.
void RequireArchivesExist(std::span<const std::string> archives);

// Reads every archive: a file, or a folder walked recursively without
// following symbolic links in it. Files and folders in it that cannot be read
// are named to the sink and the walk goes on. `leave_out`, when not empty, is a file not
// to read (the report an archive is searched for, which may be saved in it).
WalkCounts WalkArchive(std::span<const std::string> archives, const std::string& leave_out,
                       WalkSink& sink);
