// The reports of the vendor's archive, decoded: what the walk's files hold,
// one file at a time, with what was skipped counted.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "fingerprint/layout.h"
#include "inspect/decide/compare.h"
#include "inspect/read/archive.h"

struct ReportCounts {
  std::size_t reports_decoded = 0;  // reports passed on
  std::size_t unverified = 0;       // of those, without an MD5Check line
  std::size_t no_report = 0;        // files without a report
  // Skipped reports.
  std::size_t digest_mismatch = 0;  // changed on the way: nothing in them can be trusted
  std::size_t undecodable = 0;      // made with another key, most likely
  std::size_t malformed = 0;        // a stray character, a malformed MD5Check, cut short
};

// What a walk over the archive counted, files and reports.
struct ArchiveCounts {
  WalkCounts walk;
  ReportCounts reports;
};

// A report of the archive, decoded.
struct ArchivedReport {
  std::string source;    // the path of its file
  std::size_t line = 0;  // the line of that file on which its fingerprint starts
  DecodedFingerprint decoded;
  // Whether an MD5Check line vouched for the fingerprint. Without one, a
  // report cut short still decodes, to another machine: its last characters
  // are read as the processor signature. Such a report is listed, marked.
  bool verified = false;
};

// An archived report that is the same machine as the report searched for.
struct ArchiveMatch {
  ArchivedReport archived;
  Comparison comparison;  // the report searched for as A, the archived one as B
};

using ReportVisitor = std::function<void(ArchivedReport&&)>;

// Every report in the contents of one archived file named `source`, decoded
// with `key` and passed to `visit`; what is not is counted. A file may hold
// several reports (a mail thread), and the same report quoted again in it
// counts once; a mail saved as .eml has its quoted-printable parts decoded
// first, and its reports are named by the lines of the file.
void ReadArchivedFile(const std::string& source, std::string_view contents, std::string_view key,
                      ReportCounts& counts, const ReportVisitor& visit);
