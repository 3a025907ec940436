// The reports of the vendor's archive, decoded: what the walk's files hold,
// one file at a time, with what was skipped counted.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "fingerprint/layout.h"
#include "inspect/decide/compare.h"
#include "inspect/mail/mail_reader.h"
#include "inspect/read/archive.h"
#include "inspect/read/input_file.h"

struct ReportCounts {
  std::size_t mails_read = 0;       // mails in the files read, forwarded ones not counted
  std::size_t reports_decoded = 0;  // reports passed on
  std::size_t unverified = 0;       // of those, without an MD5Check line
  // Skipped files.
  std::size_t no_report = 0;  // files without a report
  std::size_t too_large = 0;  // plain text files over 1 MiB, not read
  // Skipped reports.
  std::size_t digest_mismatch = 0;  // changed on the way: nothing in them can be trusted
  std::size_t undecodable = 0;      // made with another key, most likely
  std::size_t malformed = 0;        // a stray character, a malformed MD5Check, cut short
  // Parts of mails that could hold a report and were not read.
  std::size_t part_too_large = 0;       // a text part over 1 MiB once decoded
  std::size_t bad_base64 = 0;           // a base64 text part that does not decode
  std::size_t unsupported_charset = 0;  // text in a charset that cannot be read as ASCII
  std::size_t too_deep = 0;             // forwarded or multipart nesting too deep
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
  // The mail it came in, as it stands in the file: what the vendor looks up
  // in their mail program; shared by the reports of one mail. Null for a
  // report in a plain text file.
  std::shared_ptr<const MailOrigin> mail;
};

// An archived report that is the same machine as the report searched for.
struct ArchiveMatch {
  ArchivedReport archived;
  Comparison comparison;  // the report searched for as A, the archived one as B
};

// Something in the archive that could hold a report and was not read.
struct UnreadPart {
  std::string source;  // the file
  std::size_t line = 0;
  UnreadReason why = UnreadReason::kPartTooLarge;
  std::string detail;              // the part's file name, media type or charset
  std::optional<MailOrigin> mail;  // the mail it is in
};

ReportCounts& operator+=(ReportCounts& total, const ReportCounts& more);

using ReportVisitor = std::function<void(ArchivedReport&&)>;
using UnreadVisitor = std::function<void(const UnreadPart&)>;
// Whether a decoded report is worth passing on (counted it is, either way).
// Called on the worker threads, several at once: it must only read.
using ReportFilter = std::function<bool(const DecodedFingerprint&)>;

// The worker threads that suit this machine for reading an archive: one for
// each processor but the calling thread's, none on a machine with one.
std::size_t ReadingThreads();

// Reads the archive's files for their reports. An archive is mostly many
// small files, each costing more to search than to read: the small ones are
// searched on worker threads while the next are read, and what they hold is
// passed on in the order the files were given, on the calling thread, just
// as if they had been read one after another. Larger files (an mbox) are
// read on the calling thread, streamed.
class ArchivedFileReader {
 public:
  // Each report decoded with `key` is passed to `visit` (when `keep`, if
  // given, wants it), each part not read to `unread`; the rest is counted.
  // `threads`: the worker threads; with none every file is read within Read.
  ArchivedFileReader(std::string_view key, ReportVisitor visit, UnreadVisitor unread,
                     std::size_t threads = 0, ReportFilter keep = {});
  ~ArchivedFileReader();
  ArchivedFileReader(const ArchivedFileReader&) = delete;
  ArchivedFileReader& operator=(const ArchivedFileReader&) = delete;

  // Every report in `file`, named `source`: a plain text, a mail or an mbox,
  // read through the mail reader. The same report twice in one mail (its
  // text and HTML alternatives, quoted again) counts once, and so does the
  // same report twice in one plain text file (a saved thread). The file is
  // read before Read returns; what it holds may be passed on later, up to
  // Finish. Throws ReadError when a read fails.
  void Read(const std::string& source, InputFile& file);

  // The same for a text already in memory: read as a plain text file would
  // be when it holds no mail.
  void Read(const std::string& source, std::string_view contents);

  // Passes on what the files given so far hold: before anything that must
  // follow them on the error stream (an unreadable file named), and before
  // the counts are read.
  void Finish();

  // What the files passed on so far held.
  const ReportCounts& counts() const { return counts_; }

 private:
  struct Job;
  class Workers;
  // One file's texts, handed to a sink by `read`, with a file without a
  // report counted; after what the workers hold.
  void ReadWith(const std::string& source, const std::function<void(TextSink&)>& read);
  // Passes on the files the workers are done with, in order; with `wait`,
  // waits for the oldest first.
  void PassOn(bool wait);
  void PassOnJob(std::unique_ptr<Job> job);

  std::string key_;
  ReportVisitor visit_;
  UnreadVisitor unread_;
  ReportFilter keep_;
  ReportCounts counts_;
  std::unique_ptr<Workers> workers_;  // null without worker threads
};
