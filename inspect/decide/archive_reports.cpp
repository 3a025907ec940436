#include "inspect/decide/archive_reports.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "inspect/decide/report_store.h"
#include "inspect/read/file_texts.h"
#include "inspect/read/ordered_jobs.h"

namespace {

// Files up to this size are read whole and searched where they were opened;
// larger ones (an mbox), and those whose size is not known beforehand, are
// streamed on the calling thread in their turn.
constexpr std::size_t kLargestReadWhole = std::size_t{256} << 10;
// A job for the workers: enough files that handing them on costs little
// beside reading them.
constexpr std::size_t kFilesPerJob = 64;
// Jobs given and not yet passed on: enough to keep the workers busy while
// the oldest waits to be passed on, few enough to keep memory small.
constexpr std::size_t kMostInFlight = 8;
constexpr std::size_t kMostThreads = 8;

// A packed report: where its record stands in the job's records.
struct PackedAt {
  std::size_t begin = 0;
  std::size_t size = 0;
};

using Found = std::variant<ArchivedReport, UnreadPart, PackedAt>;

// Where one file's finds go: straight to the sink on the calling thread,
// into a job on a worker.
class FoundSink {
 public:
  virtual ~FoundSink() = default;
  virtual void Report(ArchivedReport&& report) = 0;
  // A record of PackReport, valid during the call only.
  virtual void PackedReport(std::string_view record) = 0;
  virtual void Unread(UnreadPart&& part) = 0;
};

// One file's texts, searched for reports as the mail reader hands them on,
// with what was found counted. One for each thread, serving file after file.
class FileSearch final : public TextSink, private FoundReports {
 public:
  FileSearch(std::string_view key, const ArchiveSink& sink) : key_(key), sink_(sink) {}

  // Reads a file with `feed`, which feeds the bytes to the reader and ends
  // it; what it holds goes to `out` and `counts`.
  template <typename Feed>
  void Read(const std::string& source, ReportCounts& counts, FoundSink& out, Feed&& feed) {
    // A fresh state for each file: nothing of the one before can leak in.
    file_ = FileState{ReportPolicy(key_, *this), &source, &counts, &out, false, nullptr};
    reader_.Start(*this);
    feed(reader_);
    file_.policy.Finish();
    if (!file_.policy.found_any() && !file_.not_whole) {
      ++counts.files_skipped[FileSkip::kNoReport];
    }
  }

 private:
  struct FileState {
    ReportPolicy policy;
    const std::string* source = nullptr;
    ReportCounts* counts = nullptr;
    FoundSink* out = nullptr;
    bool not_whole = false;                    // named, in whole or in part, as not read
    std::shared_ptr<const MailOrigin> origin;  // of the mail being read
  };

  void Text(const TextPart& part) override { file_.policy.Text(part); }

  void Unread(UnreadReason why, const MailOrigin* mail, std::string_view detail,
              std::size_t line) override {
    ++file_.counts->unread[why];
    if (sink_.WantsUnreadParts()) {
      file_.out->Unread(UnreadPart{*file_.source, line, why, std::string(detail),
                                   mail == nullptr ? nullptr : Origin(*mail)});
    }
  }

  void PlainTextTooLarge() override {
    ++file_.counts->files_skipped[FileSkip::kTooLarge];
    file_.not_whole = true;
  }

  void NotWhole() override { file_.not_whole = true; }

  void MailStart(const MailOrigin&) override {
    ++file_.counts->mails_read;
    file_.policy.MailStart();
    file_.origin.reset();
  }

  void Decoded(const TextPart& part, ParsedReport&& report, DecodedFingerprint&& decoded) override {
    ReportCounts& counts = *file_.counts;
    ++counts.reports_decoded;
    const bool verified = report.digest.has_value();
    counts.unverified += verified ? 0 : 1;
    if (!sink_.KeepOnAnyThread(decoded)) {
      return;
    }
    if (sink_.WantsReportsPacked()) {
      packed_.clear();
      PackReport({*file_.source, report.first_line, decoded, verified, part.mail}, packed_);
      file_.out->PackedReport(packed_);
      return;
    }
    file_.out->Report({*file_.source, report.first_line, std::move(decoded), verified,
                       part.mail == nullptr ? nullptr : Origin(*part.mail)});
  }

  // The mail being read, copied once for all the reports and unread parts
  // found in it.
  const std::shared_ptr<const MailOrigin>& Origin(const MailOrigin& mail) {
    if (!file_.origin) {
      file_.origin = std::make_shared<const MailOrigin>(mail);
    }
    return file_.origin;
  }

  void Faulty(ReportFault fault, InputProblem&&) override { ++file_.counts->faults[fault]; }

  std::string_view key_;
  const ArchiveSink& sink_;
  FileTextReader reader_;
  std::string packed_;  // a report being packed
  FileState file_{ReportPolicy(key_, *this), nullptr, nullptr, nullptr, false, nullptr};
};

}  // namespace

ReportCounts& ReportCounts::operator+=(const ReportCounts& more) {
  mails_read += more.mails_read;
  reports_decoded += more.reports_decoded;
  unverified += more.unverified;
  files_skipped += more.files_skipped;
  faults += more.faults;
  unread += more.unread;
  return *this;
}

std::size_t ReadingThreads() {
  // The calling thread walks, and reads too when it is ahead: one processor
  // is its own.
  const std::size_t processors = std::thread::hardware_concurrency();
  return processors <= 1 ? 0 : std::min(processors - 1, kMostThreads);
}

// What was found of one file where it was opened.
struct FileOutcome {
  enum class Kind { kSearched, kUnreadable, kStreamInTurn } kind = Kind::kSearched;
  FileIdentity identity;
  std::string reason;       // kUnreadable: why
  bool not_a_file = false;  // kUnreadable: a FIFO, a socket or a device found at the open
  ReportCounts counts;
  std::uint64_t bytes = 0;    // kSearched: the bytes read
  std::size_t found_end = 0;  // where its finds end in the job's
};

// What a thread searches files with, kept from job to job: its own search,
// and the bytes of the file being searched.
struct Searcher {
  Searcher(std::string_view key, const ArchiveSink& sink) : search(key, sink) {}
  FileSearch search;
  std::string buffer;
};

// Files given to the workers together: one file costs too little to be
// worth waking a thread for. The walk's entries, and what they held.
struct ArchivedFileReader::Job final : FoundSink {
  std::vector<WalkEntry> entries;
  std::vector<FileOutcome> outcomes;
  std::vector<Found> found;  // in the order found
  std::string packed;        // the records of the packed reports found

  bool full() const { return entries.size() >= kFilesPerJob; }

  void Report(ArchivedReport&& report) override { found.emplace_back(std::move(report)); }
  void PackedReport(std::string_view record) override {
    found.emplace_back(PackedAt{packed.size(), record.size()});
    packed.append(record);
  }
  void Unread(UnreadPart&& part) override { found.emplace_back(std::move(part)); }

  // Opens and reads each file, searching it with the search and the buffer
  // of the thread that runs the job.
  void Run(Searcher& searcher) {
    outcomes.resize(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      FileOutcome& outcome = outcomes[i];
      try {
        WalkedFile file(entries[i]);
        outcome.identity = file.identity();
        if (!file.ReadWholeIfAtMost(kLargestReadWhole, searcher.buffer)) {
          outcome.kind = FileOutcome::Kind::kStreamInTurn;
        } else {
          outcome.bytes = searcher.buffer.size();
          searcher.search.Read(entries[i].path, outcome.counts, *this,
                               [&](FileTextReader& reader) { FeedWhole(searcher.buffer, reader); });
        }
      } catch (const ReadError& error) {
        // What was found of it before the failure is not passed on.
        found.erase(
            found.begin() + static_cast<std::ptrdiff_t>(i == 0 ? 0 : outcomes[i - 1].found_end),
            found.end());
        outcome = {};
        outcome.kind = FileOutcome::Kind::kUnreadable;
        outcome.reason = error.what();
        outcome.not_a_file = error.not_a_file();
      }
      outcome.found_end = found.size();
    }
  }
};

// The calling thread's part: its own search, for the files it streams and
// the jobs it runs, and what has been passed on.
class ArchivedFileReader::Reading final : public FoundSink {
 public:
  Reading(std::string_view key, ArchiveSink& sink, const std::string& leave_out)
      : key_(key),
        sink_(sink),
        progress_(sink.WantsProgress()),
        seen_(leave_out),
        searcher_(key_, sink) {}

  void Report(ArchivedReport&& report) override { sink_.ReportInOrder(std::move(report)); }
  void PackedReport(std::string_view record) override { sink_.PackedReportInOrder(record); }
  void Unread(UnreadPart&& part) override { sink_.UnreadPartInOrder(part); }

  // Passes on one file's outcome, in its turn; `packed` holds the records
  // of its packed reports.
  void PassOn(const WalkEntry& entry, const FileOutcome& outcome, std::span<Found> found,
              std::string_view packed) {
    PassOnFile(entry, outcome, found, packed);
    Tell();
  }

  // How far the reading has got, with `streamed` of a file being read and
  // `found` in it not yet counted.
  void Tell(std::uint64_t streamed = 0, const ReportCounts* found = nullptr) {
    if (progress_) {
      sink_.ProgressInOrder(
          {counts_.walk.files_read, counts_.walk.bytes_read + streamed,
           counts_.reports.reports_decoded + (found == nullptr ? 0 : found->reports_decoded)});
    }
  }

  // Opens, reads and searches the file here, now, as a worker would, and
  // passes it on.
  void ReadHere(WalkEntry entry) {
    Job alone;
    alone.entries.push_back(std::move(entry));
    alone.Run(searcher_);
    PassOn(alone);
  }

  // Passes on a job's files, in order.
  void PassOn(Job& job) {
    constexpr std::size_t kLookedUpAhead = 4;
    for (std::size_t i = 0; i < std::min(kLookedUpAhead, job.outcomes.size()); ++i) {
      seen_.Prefetch(job.outcomes[i].identity);
    }
    std::size_t begin = 0;
    for (std::size_t i = 0; i < job.entries.size(); ++i) {
      if (i + kLookedUpAhead < job.outcomes.size()) {
        seen_.Prefetch(job.outcomes[i + kLookedUpAhead].identity);
      }
      const FileOutcome& outcome = job.outcomes[i];
      PassOn(job.entries[i], outcome,
             std::span(job.found).subspan(begin, outcome.found_end - begin), job.packed);
      begin = outcome.found_end;
    }
  }

  void Text(const std::string& source, std::string_view contents) {
    ++counts_.walk.files_read;
    counts_.walk.bytes_read += contents.size();
    searcher_.search.Read(source, counts_.reports, *this,
                          [&](FileTextReader& reader) { FeedWhole(contents, reader); });
  }

  void Unreadable(const std::string& path, const std::string& reason, bool named) {
    ++counts_.walk.unreadable;
    counts_.walk.archives_unreadable += named ? 1 : 0;
    sink_.UnreadableInOrder(path, reason);
  }

  // A FIFO, a socket or a device in a folder: skipped, as the walk skips
  // one it lists as such, whether it was there when the folder was listed or
  // put in a file's place since.
  void Skipped(const std::string& path, const std::string& reason) {
    ++counts_.reports.files_skipped[FileSkip::kNotAFile];
    sink_.SkippedInOrder(path, reason);
  }

  // A file that was not read: one that is not a file to read is skipped,
  // unless the user named it (then it was asked for, and could not be read).
  void NotRead(const WalkEntry& entry, const std::string& reason, bool not_a_file) {
    if (not_a_file && !entry.named) {
      Skipped(entry.path, reason);
    } else {
      Unreadable(entry.path, reason, entry.named);
    }
  }

  Searcher& searcher() { return searcher_; }
  const ArchiveCounts& counts() const { return counts_; }

 private:
  // One file's outcome, in its turn: counted and passed on.
  void PassOnFile(const WalkEntry& entry, const FileOutcome& outcome, std::span<Found> found,
                  std::string_view packed) {
    switch (outcome.kind) {
      case FileOutcome::Kind::kUnreadable:
        NotRead(entry, outcome.reason, outcome.not_a_file);
        return;
      case FileOutcome::Kind::kStreamInTurn:
        Stream(entry);
        return;
      case FileOutcome::Kind::kSearched:
        break;
    }
    if (!seen_.First(outcome.identity)) {
      return;
    }
    ++counts_.walk.files_read;
    counts_.walk.bytes_read += outcome.bytes;
    counts_.reports += outcome.counts;
    for (Found& each : found) {
      if (auto* at = std::get_if<PackedAt>(&each)) {
        sink_.PackedReportInOrder(packed.substr(at->begin, at->size));
      } else if (auto* report = std::get_if<ArchivedReport>(&each)) {
        sink_.ReportInOrder(std::move(*report));
      } else {
        sink_.UnreadPartInOrder(std::get<UnreadPart>(each));
      }
    }
  }

  // A large file, or one whose size is not known, streamed, its finds
  // passed on as they come; opened again here, so the file read is the one
  // the name leads to now. It is counted as read only once it has been; the
  // reports passed on before a read failed are counted all the same.
  void Stream(const WalkEntry& entry) {
    ReportCounts counts;
    try {
      WalkedFile file(entry);
      if (!seen_.First(file.identity())) {
        return;
      }
      const BytesReadSoFar told =
          progress_ ? BytesReadSoFar([&](std::uint64_t so_far) { Tell(so_far, &counts); })
                    : BytesReadSoFar();
      std::uint64_t read = 0;
      searcher_.search.Read(entry.path, counts, *this,
                            [&](FileTextReader& reader) { read = file.Feed(reader, told); });
      ++counts_.walk.files_read;
      counts_.walk.bytes_read += read;
    } catch (const ReadError& error) {
      NotRead(entry, error.what(), error.not_a_file());
    }
    counts_.reports += counts;
  }

  std::string key_;
  ArchiveSink& sink_;
  const bool progress_;  // whether the sink wants to be told how far the reading has got
  FilesSeen seen_;
  Searcher searcher_;
  ArchiveCounts counts_;
};

// The worker threads, each with a search of its own, and the jobs given to
// them in the order their files came.
class ArchivedFileReader::Workers final : public OrderedJobs<Job, Searcher> {
 public:
  Workers(std::string_view key, const ArchiveSink& sink, std::size_t threads)
      : OrderedJobs(threads, kMostInFlight, [key = std::string(key), &sink] {
          return std::make_unique<Searcher>(key, sink);
        }) {}
};

ArchivedFileReader::ArchivedFileReader(std::string_view key, ArchiveSink& sink, std::size_t threads,
                                       const std::string& leave_out)
    : reading_(std::make_unique<Reading>(key, sink, leave_out)) {
  if (threads > 0) {
    workers_ = std::make_unique<Workers>(key, sink, threads);
  }
}

ArchivedFileReader::~ArchivedFileReader() = default;

void ArchivedFileReader::File(WalkEntry entry) {
  if (!workers_) {
    reading_->ReadHere(std::move(entry));
    return;
  }
  Job& filling = workers_->Filling();
  filling.entries.push_back(std::move(entry));
  if (filling.full()) {
    workers_->Queue();
  }
  // With as many jobs in flight as may be, the oldest is waited for
  // (running queued ones meanwhile); whatever else has run is passed on.
  const bool busy = workers_->Busy();
  for (bool first = true;; first = false) {
    std::optional<Job> job = workers_->Next(busy && first, reading_->searcher());
    if (!job) {
      return;
    }
    reading_->PassOn(*job);
  }
}

void ArchivedFileReader::Unlisted(const std::string& path, const std::string& reason, bool named) {
  Drain();
  reading_->Unreadable(path, reason, named);
}

void ArchivedFileReader::NotAFile(const std::string& path, std::string_view what) {
  Drain();
  reading_->Skipped(path, "not a regular file (" + std::string(what) + ")");
}

void ArchivedFileReader::Text(const std::string& source, std::string_view contents) {
  Drain();
  reading_->Text(source, contents);
}

void ArchivedFileReader::Drain() {
  if (!workers_) {
    return;
  }
  workers_->Queue();
  while (std::optional<Job> job = workers_->Next(true, reading_->searcher())) {
    reading_->PassOn(*job);
  }
}

ArchiveCounts ArchivedFileReader::Finish() {
  Drain();
  return reading_->counts();
}
