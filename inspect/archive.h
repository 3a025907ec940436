// The vendor's archive: the files and folders of mails and reports it keeps,
// read for every report they hold. Nothing is fatal: what cannot be read or
// decoded is counted, and the walk goes on.
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "fingerprint/layout.h"

// A file larger than this holds no report worth reading: a report is well
// under a kilobyte, and a mail with attachments is not where reports are.
inline constexpr std::size_t kLargestArchivedFile = std::size_t{1} << 20;

struct ArchiveCounts {
  std::size_t files_read = 0;       // regular files opened
  std::size_t reports_decoded = 0;  // reports passed on
  // Skipped files.
  std::size_t no_report = 0;
  std::size_t too_large = 0;  // over kLargestArchivedFile
  // Skipped reports.
  std::size_t digest_mismatch = 0;  // changed on the way: nothing in them can be trusted
  std::size_t undecodable = 0;      // made with another key, most likely
  std::size_t malformed = 0;        // a stray character, a malformed MD5Check, cut short
  // Files and folders that could not be read, each named on the error stream.
  std::size_t unreadable = 0;
};

// A report of the archive, decoded.
struct ArchivedReport {
  std::string source;    // the path of its file
  std::size_t line = 0;  // the line of that file on which its fingerprint starts
  DecodedFingerprint decoded;
};

using ReportVisitor = std::function<void(ArchivedReport&&)>;

// Every report in the contents of one archived file named `source`, decoded
// with `key` and passed to `visit`; what is not is counted. A file may hold
// several reports (a mail thread), and the same report quoted again in it
// counts once; a mail saved as .eml has its
// quoted-printable parts decoded first, and its reports are named by the
// lines of the file.
void ReadArchivedFile(const std::string& source, std::string_view contents, std::string_view key,
                      ArchiveCounts& counts, const ReportVisitor& visit);

// Throws InspectError (usage) naming the first of `archives` that does not
// exist: a mistyped name, which must not pass for an archive without matches.
void RequireArchivesExist(std::span<const std::string> archives);

// Reads every archive: a file, or a folder walked recursively without
// following symbolic links in it, reading each regular file with
// ReadArchivedFile. A file or folder that cannot be read is named on `err`
// and left out. `leave_out`, when not empty, is a file not to read (the
// report an archive is searched for, which may be saved in it).
ArchiveCounts WalkArchive(std::span<const std::string> archives, std::string_view key,
                          const std::string& leave_out, const ReportVisitor& visit,
                          std::ostream& err);
