#include "inspect/decide/archive_reports.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <variant>
#include <vector>

#include "inspect/decide/inspection.h"
#include "inspect/read/file_texts.h"
#include "inspect/read/report_parser.h"

namespace {

// Files up to this size are handed to the worker threads whole; larger ones
// are streamed on the calling thread.
constexpr std::size_t kLargestHandedOn = std::size_t{256} << 10;
// A job for the workers: enough files that handing them on costs little
// beside reading them.
constexpr std::size_t kFilesPerJob = 64;
constexpr std::size_t kBytesPerJob = std::size_t{256} << 10;
// Jobs queued and not yet passed on: enough to keep the workers busy while
// the oldest waits to be passed on, few enough to keep memory small.
constexpr std::size_t kMostInFlight = 8;
constexpr std::size_t kMostThreads = 8;

// Where the reports of one file go.
struct FileOutput {
  std::string_view key;
  const std::string& source;
  ReportCounts& counts;
  const ReportFilter& keep;  // may be empty
  const ReportVisitor& visit;
  const UnreadVisitor& unread;  // may be empty
};

}  // namespace

ReportCounts& operator+=(ReportCounts& total, const ReportCounts& more) {
  total.mails_read += more.mails_read;
  total.reports_decoded += more.reports_decoded;
  total.unverified += more.unverified;
  total.no_report += more.no_report;
  total.too_large += more.too_large;
  total.digest_mismatch += more.digest_mismatch;
  total.undecodable += more.undecodable;
  total.malformed += more.malformed;
  total.part_too_large += more.part_too_large;
  total.bad_base64 += more.bad_base64;
  total.unsupported_charset += more.unsupported_charset;
  total.too_deep += more.too_deep;
  return total;
}

std::size_t ReadingThreads() {
  // The calling thread reads the files, and searches them too when it is
  // ahead: one processor is its own.
  const std::size_t processors = std::thread::hardware_concurrency();
  return processors <= 1 ? 0 : std::min(processors - 1, kMostThreads);
}

namespace {

// The reader's texts, searched for reports as they come.
class Sink : public TextSink {
 public:
  explicit Sink(const FileOutput& output) : output_(output) {}

  void Text(const TextPart& part) override {
    ReportCounts& counts = output_.counts;
    // A mail's HTML part is most often the alternative of its plain text: a
    // report in it is the same report, found again (and then dropped
    // below), and a fault in it the same fault.
    const bool alternative = part.media_type == "text/html" && plain_text_read_;
    plain_text_read_ = plain_text_read_ || part.media_type == "text/plain";
    const std::vector<ReportOutcome> found = FindReports(part.text);
    for (const ReportOutcome& outcome : found) {
      if (const auto* report = std::get_if<ParsedReport>(&outcome)) {
        // A thread quotes the same report in every reply, and a mail holds
        // it in its text and its HTML alternative: it is one report.
        if (!fingerprints_.insert(report->fingerprint).second) {
          continue;
        }
        DecodeOutcome decoded = DecodeReport(*report, output_.key);
        if (auto* identity = std::get_if<DecodedFingerprint>(&decoded)) {
          ++reports_;
          ++counts.reports_decoded;
          const bool verified = report->digest.has_value();
          counts.unverified += verified ? 0 : 1;
          if (output_.keep && !output_.keep(*identity)) {
            continue;
          }
          output_.visit({output_.source, FileLineOf(part, report->first_line), std::move(*identity),
                         verified, Origin(part)});
        } else if (!report->bare) {
          // A bare block of letters that does not decode was words, not a
          // report; one found by its markers was made with another key.
          ++reports_;
          ++counts.undecodable;
        }
        continue;
      }
      if (alternative) {
        continue;
      }
      switch (std::get<InputProblem>(outcome).problem) {
        case Problem::kNoFingerprint:
          break;  // "MD5Check:" in a line of prose, say
        case Problem::kDigestMismatch:
          ++reports_;
          ++counts.digest_mismatch;
          break;
        default:
          ++reports_;
          ++counts.malformed;
      }
    }
  }

  void Unread(UnreadReason why, const MailOrigin* mail, std::string_view detail,
              std::size_t line) override {
    ReportCounts& counts = output_.counts;
    if (mail == nullptr) {
      ++counts.too_large;  // a plain text file: only its size keeps it from being read
      ++reports_;          // counted as too large, not as a file without a report
      return;
    }
    switch (why) {
      case UnreadReason::kPartTooLarge:
        ++counts.part_too_large;
        break;
      case UnreadReason::kBadBase64:
        ++counts.bad_base64;
        break;
      case UnreadReason::kUnsupportedCharset:
        ++counts.unsupported_charset;
        break;
      case UnreadReason::kTooDeep:
        ++counts.too_deep;
        break;
    }
    if (output_.unread) {
      output_.unread(UnreadPart{output_.source, line, why, std::string(detail), *mail});
    }
  }

  void MailStart(const MailOrigin&) override {
    ++output_.counts.mails_read;
    origin_.reset();
    fingerprints_.clear();
    plain_text_read_ = false;
  }

  // The mail a part is in, copied once for all the reports found in it.
  std::shared_ptr<const MailOrigin> Origin(const TextPart& part) {
    if (part.mail != nullptr && !origin_) {
      origin_ = std::make_shared<const MailOrigin>(*part.mail);
    }
    return origin_;
  }

  // Whether the file held anything that reads as a report.
  bool found_any() const { return reports_ > 0; }

 private:
  const FileOutput& output_;
  std::size_t reports_ = 0;  // decoded or skipped, in the whole file
  // Of one mail, or of the whole of a plain text file.
  std::unordered_set<std::string> fingerprints_;
  bool plain_text_read_ = false;
  std::shared_ptr<const MailOrigin> origin_;  // of the mail being read
};

// One file's texts, handed to a sink by `read`, with a file without a report
// counted.
void ReadFile(const FileOutput& output, const std::function<void(TextSink&)>& read) {
  Sink sink(output);
  read(sink);
  if (!sink.found_any()) {
    ++output.counts.no_report;
  }
}

void ReadInMemory(std::string_view contents, TextSink& sink) {
  FileTextReader reader(sink);
  reader.Feed(contents);
  reader.End();
}

}  // namespace

// Files handed to the workers together: one file costs too little to be
// worth waking a thread for. Their bytes, and what they held, in order.
struct ArchivedFileReader::Job {
  std::vector<std::string> sources;
  std::string contents;           // the files' bytes, one after another
  std::vector<std::size_t> ends;  // where each file's bytes end in `contents`
  ReportCounts counts;
  std::vector<std::variant<ArchivedReport, UnreadPart>> found;  // in the order found
  std::exception_ptr failure;
  bool done = false;  // guarded by the workers' mutex

  bool full() const { return sources.size() >= kFilesPerJob || contents.size() >= kBytesPerJob; }

  void Clear() {
    sources.clear();
    contents.clear();
    ends.clear();
    counts = {};
    found.clear();
    failure = nullptr;
    done = false;
  }
};

// The worker threads, and the files handed to them in the order they came.
class ArchivedFileReader::Workers {
 public:
  Workers(std::string_view key, const ReportFilter& keep, bool keep_unread, std::size_t threads)
      : key_(key), keep_(keep), keep_unread_(keep_unread) {
    for (std::size_t i = 0; i < threads; ++i) {
      threads_.emplace_back([this] { Work(); });
    }
  }

  // Files still queued are dropped: the run is ending on an error.
  ~Workers() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_) {
      thread.join();
    }
  }

  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // Reads `file` into the job being filled, which is queued once full.
  // Returns whether as many jobs are queued as may be.
  bool Add(const std::string& source, InputFile& file) {
    if (!filling_) {
      filling_ = NewJob();
    }
    Job& job = *filling_;
    AppendAsOpened(file, job.contents);
    job.sources.push_back(source);
    job.ends.push_back(job.contents.size());
    if (job.full()) {
      Queue();
    }
    return order_.size() >= kMostInFlight;
  }

  // Queues the job being filled, if any.
  void Queue() {
    if (!filling_) {
      return;
    }
    Job& queued = *filling_;
    order_.push_back(std::move(filling_));
    {
      const std::lock_guard lock(mutex_);
      todo_.push_back(&queued);
    }
    work_.notify_one();
  }

  // The oldest job once it is done, taken off the queue; null when there is
  // none, or (without `wait`) when it is not done yet. Rather than wait, the
  // calling thread runs queued jobs itself.
  std::unique_ptr<Job> Next(bool wait) {
    if (order_.empty()) {
      return nullptr;
    }
    while (wait && RunQueued()) {
    }
    {
      std::unique_lock lock(mutex_);
      if (wait) {
        done_.wait(lock, [&] { return order_.front()->done; });
      } else if (!order_.front()->done) {
        return nullptr;
      }
    }
    std::unique_ptr<Job> job = std::move(order_.front());
    order_.pop_front();
    return job;
  }

  // A job passed on: its storage serves again.
  void Recycle(std::unique_ptr<Job> job) {
    job->Clear();
    spare_.push_back(std::move(job));
  }

 private:
  std::unique_ptr<Job> NewJob() {
    if (spare_.empty()) {
      return std::make_unique<Job>();
    }
    std::unique_ptr<Job> job = std::move(spare_.back());
    spare_.pop_back();
    return job;
  }

  void Work() {
    while (true) {
      Job* job = nullptr;
      {
        std::unique_lock lock(mutex_);
        work_.wait(lock, [&] { return stopping_ || !todo_.empty(); });
        if (stopping_) {
          return;
        }
        job = todo_.front();
        todo_.pop_front();
      }
      RunAndMark(*job);
    }
  }

  // Runs the job queued longest, unless the oldest job is done already or
  // none is queued; returns whether it ran one.
  bool RunQueued() {
    Job* job = nullptr;
    {
      const std::lock_guard lock(mutex_);
      if (order_.front()->done || todo_.empty()) {
        return false;
      }
      job = todo_.front();
      todo_.pop_front();
    }
    RunAndMark(*job);
    return true;
  }

  void RunAndMark(Job& job) {
    Run(job);
    {
      const std::lock_guard lock(mutex_);
      job.done = true;
    }
    done_.notify_one();
  }

  void Run(Job& job) const {
    const ReportVisitor visit = [&](ArchivedReport&& report) {
      job.found.emplace_back(std::move(report));
    };
    const UnreadVisitor unread = [&](const UnreadPart& part) { job.found.emplace_back(part); };
    try {
      std::size_t begin = 0;
      for (std::size_t i = 0; i < job.sources.size(); ++i) {
        const std::string_view contents =
            std::string_view(job.contents).substr(begin, job.ends[i] - begin);
        begin = job.ends[i];
        ReadFile({key_, job.sources[i], job.counts, keep_, visit, keep_unread_ ? unread : nullptr},
                 [&](TextSink& sink) { ReadInMemory(contents, sink); });
      }
    } catch (...) {
      job.failure = std::current_exception();
    }
  }

  const std::string_view key_;
  const ReportFilter& keep_;  // the reader's, which outlives the workers
  const bool keep_unread_;
  // The calling thread's: the job being filled, jobs queued in the order
  // their files came, and spare ones.
  std::unique_ptr<Job> filling_;
  std::deque<std::unique_ptr<Job>> order_;
  std::vector<std::unique_ptr<Job>> spare_;

  std::mutex mutex_;
  std::condition_variable work_;  // a job queued, or stopping
  std::condition_variable done_;  // a job done
  std::deque<Job*> todo_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;  // last: they stop before the rest goes
};

ArchivedFileReader::ArchivedFileReader(std::string_view key, ReportVisitor visit,
                                       UnreadVisitor unread, std::size_t threads, ReportFilter keep)
    : key_(key), visit_(std::move(visit)), unread_(std::move(unread)), keep_(std::move(keep)) {
  if (threads > 0) {
    workers_ = std::make_unique<Workers>(key_, keep_, static_cast<bool>(unread_), threads);
  }
}

ArchivedFileReader::~ArchivedFileReader() = default;

void ArchivedFileReader::Read(const std::string& source, InputFile& file) {
  if (workers_ && file.size() > 0 && file.size() <= kLargestHandedOn) {
    PassOn(workers_->Add(source, file));
    return;
  }
  ReadWith(source, [&](TextSink& sink) { ReadTexts(file, sink); });
}

void ArchivedFileReader::Read(const std::string& source, std::string_view contents) {
  ReadWith(source, [&](TextSink& sink) { ReadInMemory(contents, sink); });
}

void ArchivedFileReader::Finish() {
  if (workers_) {
    workers_->Queue();
    while (std::unique_ptr<Job> job = workers_->Next(true)) {
      PassOnJob(std::move(job));
    }
  }
}

void ArchivedFileReader::PassOn(bool wait) {
  for (bool first = true;; first = false) {
    std::unique_ptr<Job> job = workers_->Next(wait && first);
    if (!job) {
      return;
    }
    PassOnJob(std::move(job));
  }
}

void ArchivedFileReader::PassOnJob(std::unique_ptr<Job> job) {
  if (job->failure) {
    std::rethrow_exception(job->failure);
  }
  for (auto& found : job->found) {
    if (auto* report = std::get_if<ArchivedReport>(&found)) {
      visit_(std::move(*report));
    } else {
      unread_(std::get<UnreadPart>(found));  // kept only when there is someone to tell
    }
  }
  counts_ += job->counts;
  workers_->Recycle(std::move(job));
}

void ArchivedFileReader::ReadWith(const std::string& source,
                                  const std::function<void(TextSink&)>& read) {
  // What the worker threads still hold came first.
  Finish();
  ReadFile({key_, source, counts_, keep_, visit_, unread_}, read);
}
