// Feeds arbitrary bytes to the mail reader, once whole and once in chunks of
// a size the input picks (by a reader that was reading the previous input
// before, and is started again in its middle),
// with a small part limit so that every limit is reached. Besides crashes
// and sanitizer findings, it traps when the two runs differ or a text part
// breaks what the reader promises.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/mail/mail_reader.h"

namespace {

constexpr std::size_t kLargestPart = 4096;
// Events beyond those of the unread reasons, however many there are.
constexpr int kStart = 1000;
constexpr int kEnd = 1001;
constexpr int kPlainTooLarge = 1002;

void Require(bool condition) {
  if (!condition) {
    __builtin_trap();
  }
}

struct Run {
  std::vector<std::string> texts;
  std::vector<std::vector<std::size_t>> file_lines;
  std::vector<int> events;  // 0 text, 1 + an unread reason, kStart, kEnd, kPlainTooLarge
  FileKind kind = FileKind::kUndecided;

  bool operator==(const Run&) const = default;
};

class Sink : public TextSink {
 public:
  Sink(Run& run, std::size_t file_lines) : run_(run), lines_(file_lines) {}

  void Text(const TextPart& part) override {
    if (part.mail != nullptr) {
      Require(open_);
      // One file line for every line of the text, in order, in the file.
      Require(part.file_lines.size() ==
              static_cast<std::size_t>(std::count(part.text.begin(), part.text.end(), '\n')) + 1);
      Require(std::is_sorted(part.file_lines.begin(), part.file_lines.end()));
      Require(part.file_lines.front() >= 1 && part.file_lines.back() <= lines_ + 1);
      Require(part.text.find('\r') == std::string_view::npos);
      Require(part.inner_mail != nullptr);
      Require(part.depth <= FileTextReader::kMostMailDepth);
      // A charset at most triples the decoded bytes (windows-1252 to UTF-8).
      Require(part.text.size() <= 3 * kLargestPart);
    } else {
      Require(part.file_lines.empty() && part.text.size() <= kLargestPart);
    }
    run_.texts.emplace_back(part.text);
    run_.file_lines.emplace_back(part.file_lines.begin(), part.file_lines.end());
    run_.events.push_back(0);
  }
  void Unread(UnreadReason why, const MailOrigin* /*mail*/, std::string_view /*detail*/,
              std::size_t line) override {
    Require(line >= 1 && line <= lines_ + 1);
    run_.events.push_back(1 + static_cast<int>(why));
  }
  void PlainTextTooLarge() override { run_.events.push_back(kPlainTooLarge); }
  void MailStart(const MailOrigin& /*mail*/) override {
    Require(!open_);
    open_ = true;
    run_.events.push_back(kStart);
  }
  void MailEnd(const MailOrigin& /*mail*/) override {
    Require(open_);
    open_ = false;
    run_.events.push_back(kEnd);
  }
  bool open() const { return open_; }

 private:
  Run& run_;
  std::size_t lines_;
  bool open_ = false;
};

Run Read(FileTextReader& reader, std::string_view input, std::size_t chunk) {
  // The file's lines end as its first line does: in LF (or CR LF), or in a
  // lone CR.
  const std::size_t first_end = input.find_first_of("\r\n");
  const bool lone_cr = first_end != std::string_view::npos && input[first_end] == '\r' &&
                       (first_end + 1 == input.size() || input[first_end + 1] != '\n');
  const std::size_t lines =
      static_cast<std::size_t>(std::count(input.begin(), input.end(), lone_cr ? '\r' : '\n')) + 1;
  Run run;
  Sink sink(run, lines);
  reader.Start(sink);
  for (std::size_t at = 0; at < input.size(); at += chunk) {
    reader.Feed(input.substr(at, chunk));
  }
  reader.End();
  Require(!sink.open());
  run.kind = reader.kind();
  Require(run.kind != FileKind::kUndecided);
  return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::size_t chunk = 1 + data[0] % 17;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  FileTextReader fresh(kLargestPart);
  const Run whole = Read(fresh, input, std::max<std::size_t>(input.size(), 1));
  // A reader started again reads as a new one, whatever it was in the middle
  // of: the chunked run comes on a kept reader, started while it was
  // halfway through the previous input.
  static std::string previous;
  static FileTextReader kept(kLargestPart);
  Run abandoned;
  Sink sink(abandoned, previous.size() + 1);
  kept.Start(sink);
  kept.Feed(std::string_view(previous).substr(0, previous.size() / 2));
  Require(Read(kept, input, chunk) == whole);
  previous.assign(input);
  return 0;
}
