// The reports of the vendor's archive, decoded: what the walk's files hold,
// one file at a time, with what was skipped counted.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "fingerprint/layout.h"
#include "inspect/decide/compare.h"
#include "inspect/decide/report_policy.h"
#include "inspect/mail/mail_reader.h"
#include "inspect/read/archive.h"

// Files skipped whole.
enum class FileSkip {
  kNoReport,  // nothing in it reads as a report
  kTooLarge,  // a plain text file over 1 MiB, not read
  kNotAFile,  // a FIFO, a socket or a device in a folder, not opened or not read
};
inline constexpr std::size_t kFileSkips = 3;

// A count for each value of an enumeration, so that a new kind of thing
// counted is one more value, not one more field in every sum and summary.
template <typename Enum, std::size_t N>
class CountsBy {
 public:
  static constexpr std::size_t size() { return N; }
  std::size_t& operator[](Enum kind) { return counts_[static_cast<std::size_t>(kind)]; }
  std::size_t operator[](Enum kind) const { return counts_[static_cast<std::size_t>(kind)]; }
  CountsBy& operator+=(const CountsBy& more) {
    for (std::size_t i = 0; i < N; ++i) {
      counts_[i] += more.counts_[i];
    }
    return *this;
  }

 private:
  std::array<std::size_t, N> counts_{};
};

struct ReportCounts {
  std::size_t mails_read = 0;       // mails in the files read, forwarded ones not counted
  std::size_t reports_decoded = 0;  // reports passed on
  std::size_t unverified = 0;       // of those, without an MD5Check line
  CountsBy<FileSkip, kFileSkips> files_skipped;
  CountsBy<ReportFault, kReportFaults> faults;  // reports skipped
  // Parts of mails that could hold a report and were not read.
  CountsBy<UnreadReason, kUnreadReasons> unread;

  ReportCounts& operator+=(const ReportCounts& more);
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
  std::string detail;  // the part's file name, media type or charset
  // The mail it is in, shared with the other parts and reports of that
  // mail: a mail of thousands of parts holds its header fields once.
  std::shared_ptr<const MailOrigin> mail;
};

// How far the reading of an archive has got, for a person waiting for it.
struct ReadSoFar {
  std::size_t files_read = 0;
  std::uint64_t bytes_read = 0;  // of the files read, and of the one being streamed
  std::size_t reports_decoded = 0;
};

// Where the archive's reader passes on what it found. Each call says in its
// name the thread it is made on.
class ArchiveSink {
 public:
  virtual ~ArchiveSink() = default;
  // Whether a decoded report is worth passing on (counted it is, either
  // way). Made on the worker threads, several at once, and on the calling
  // thread: it must only read.
  virtual bool KeepOnAnyThread(const DecodedFingerprint& /*decoded*/) const { return true; }
  // Whether UnreadPartInOrder is wanted: unread parts are kept for it only
  // then.
  virtual bool WantsUnreadParts() const { return false; }
  // Whether the reports kept are wanted packed, as ReportStore keeps them
  // (PackedReportInOrder), rather than whole (ReportInOrder). Packed on the
  // thread that found them, they cost the calling thread one copy each.
  virtual bool WantsReportsPacked() const { return false; }
  // Made on the calling thread (the one that gives the files and drains),
  // in the order the files were given, just as if they had been read one
  // after another:
  virtual void ReportInOrder(ArchivedReport&& /*report*/) {}
  // A record of PackReport (report_store.h), valid during the call only.
  virtual void PackedReportInOrder(std::string_view /*record*/) {}
  virtual void UnreadPartInOrder(const UnreadPart& /*part*/) {}
  // A file or folder that could not be read, and why ("Permission denied").
  virtual void UnreadableInOrder(const std::string& path, const std::string& reason) = 0;
  // An entry of a folder skipped as not a file (FileSkip::kNotAFile), and
  // what it is ("not a regular file (a FIFO)").
  virtual void SkippedInOrder(const std::string& /*path*/, const std::string& /*reason*/) {}
  // Whether ProgressInOrder is wanted.
  virtual bool WantsProgress() const { return false; }
  // How far the reading has got: after each file passed on, and as a large
  // file is streamed, chunk by chunk. Often: whoever shows it decides when.
  virtual void ProgressInOrder(const ReadSoFar& /*so_far*/) {}
};

// The worker threads that suit this machine for reading an archive: one for
// each processor but the calling thread's, none on a machine with one.
std::size_t ReadingThreads();

// Reads the archive's files for their reports. An archive is mostly many
// small files, each costing more to open, read and search than to find: the
// walk gives them, in order, and they are opened, read and searched on worker
// threads (and on the calling thread while it waits), and what they hold is
// passed on in the order the files were given, on the calling thread, just
// as if they had been read one after another. Larger files (an mbox) are
// streamed on the calling thread, in their turn.
//
// It is the walk's sink: WalkArchive(archives, reader), then Finish.
class ArchivedFileReader : public WalkSink {
 public:
  // Each report decoded with `key` goes to `sink`, which must outlive the
  // reader. `threads`: the worker threads; with none every file is read
  // within File. `leave_out`: a file not to read (see FilesSeen).
  ArchivedFileReader(std::string_view key, ArchiveSink& sink, std::size_t threads = 0,
                     const std::string& leave_out = "");
  ~ArchivedFileReader() override;
  ArchivedFileReader(const ArchivedFileReader&) = delete;
  ArchivedFileReader& operator=(const ArchivedFileReader&) = delete;

  // Every report in the file: a plain text, a mail or an mbox, read through
  // the mail reader, with repeats dropped as ReportPolicy says. What it
  // holds may be passed on later, up to Drain or Finish.
  void File(WalkEntry entry) override;
  // A folder that could not be listed: named in its place among the files.
  void Unlisted(const std::string& path, const std::string& reason, bool named) override;
  // A FIFO, a socket or a device: named, counted as skipped, in its place.
  void NotAFile(const std::string& path, std::string_view what) override;

  // A text already in memory, named `source`: read as a file would be.
  void Text(const std::string& source, std::string_view contents);

  // Passes on what the files given so far hold: before anything that must
  // follow them (a folder that could not be listed).
  void Drain();

  // Passes on the rest; what the files held, and how many were read.
  ArchiveCounts Finish();

 private:
  struct Job;
  class Workers;
  class Reading;

  std::unique_ptr<Reading> reading_;  // the calling thread's reader and counts
  std::unique_ptr<Workers> workers_;  // null without worker threads
};
