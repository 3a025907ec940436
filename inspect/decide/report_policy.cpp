#include "inspect/decide/report_policy.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <variant>
#include <vector>

#include "inspect/decide/inspection.h"
#include "inspect/text/lines.h"

namespace {

std::size_t FileLine(const TextPart& part, std::size_t line) {
  return line == 0 ? 0 : FileLineOf(part, line);
}

ReportFault FaultOf(const InputProblem& problem) {
  switch (problem.problem) {
    case Problem::kDigestMismatch:
      return ReportFault::kDigestMismatch;
    case Problem::kUndecodableLayout:
      return ReportFault::kUndecodable;
    default:
      return ReportFault::kMalformed;
  }
}

// The lines of `text` from line `first` to line `last` (0: to its end), each
// ended by LF.
std::string LinesOf(std::string_view text, std::size_t first, std::size_t last,
                    std::vector<std::size_t>* numbers) {
  std::string lines;
  LineReader reader(text);
  for (Line line; reader.Next(line) && (last == 0 || line.number <= last);) {
    if (line.number >= first) {
      lines.append(line.text);
      lines.push_back('\n');
      if (numbers != nullptr) {
        numbers->push_back(line.number);
      }
    }
  }
  return lines;
}

// A decoded report's lines as lines of the file.
template <typename ToFileLine>
void ToFileLines(ParsedReport& report, ToFileLine to_file_line) {
  report.first_line = to_file_line(report.first_line);
  report.last_line = to_file_line(report.last_line);
  if (report.digest) {
    report.digest->line = to_file_line(report.digest->line);
  }
}

}  // namespace

bool TextsMet::First(std::string_view text) {
  if (hashed_.empty()) {
    if (std::find(listed_.begin(), listed_.end(), text) != listed_.end()) {
      return false;
    }
    if (listed_.size() < kMostListed) {
      listed_.emplace_back(text);
      return true;
    }
    hashed_.insert(std::make_move_iterator(listed_.begin()),
                   std::make_move_iterator(listed_.end()));
    listed_.clear();
  }
  return hashed_.emplace(text).second;
}

void TextsMet::Clear() {
  listed_.clear();
  hashed_.clear();
}

void ReportPolicy::MailStart() {
  PassOnHeld();
  carried_ = {};
  fingerprints_.Clear();
  faults_.Clear();
  plain_text_read_ = false;
}

void ReportPolicy::Finish() {
  PassOnHeld();
  carried_ = {};
}

void ReportPolicy::PassOnHeld() {
  if (held_) {
    Held held = std::move(*held_);
    held_.reset();
    Fault(held.fault, std::move(held.problem), held.letters);
  }
}

void ReportPolicy::Fault(ReportFault fault, InputProblem&& problem, const std::string& letters) {
  found_any_ = true;
  if (!letters.empty() && !faults_.First(letters)) {
    return;
  }
  found_->Faulty(fault, std::move(problem));
}

bool ReportPolicy::Join(const TextPart& part, const FoundReport& first) {
  const std::size_t end = ContinuationEnd(part.text);
  // The part's first report must end on that line and not read on its own:
  // a whole report there is a report of its own.
  if (end == 0 || !std::holds_alternative<InputProblem>(first.outcome)) {
    return false;
  }
  Held held = std::move(*held_);
  held_.reset();
  const std::size_t held_lines = held.file_lines.size();
  const auto file_line = [&](std::size_t line) {
    if (line == 0) {
      return std::size_t{0};
    }
    return line <= held_lines ? held.file_lines[line - 1] : FileLine(part, line - held_lines);
  };
  ReportOutcome joined = ParseReport(held.text + LinesOf(part.text, 1, end, nullptr));
  auto* report = std::get_if<ParsedReport>(&joined);
  if (report == nullptr) {
    // Still no report: one fault, not one for each part; what the whole
    // says (a digest that does not match) rather than its start alone.
    auto& problem = std::get<InputProblem>(joined);
    if (problem.problem == Problem::kNoFingerprint) {
      Fault(held.fault, std::move(held.problem), held.letters);
    } else {
      problem.line = file_line(problem.line);
      Fault(FaultOf(problem), std::move(problem));
    }
    return true;
  }
  DecodeOutcome decoded = DecodeReport(*report, key_);
  if (auto* problem = std::get_if<InputProblem>(&decoded)) {
    problem->line = file_line(problem->line);
    Fault(FaultOf(*problem), std::move(*problem));
    return true;
  }
  if (fingerprints_.First(report->fingerprint)) {
    ToFileLines(*report, file_line);
    found_->Decoded(part, std::move(*report), std::get<DecodedFingerprint>(std::move(decoded)));
  }
  return true;
}

const TextPart& ReportPolicy::JoinCarried(const TextPart& part) {
  if (carried_.text.empty()) {
    return part;
  }
  Lines& joined = joined_text_;
  joined.text = std::move(carried_.text);
  joined.text.append(part.text);
  joined.file_lines = std::move(carried_.file_lines);
  const std::size_t lines = CountLineFeeds(part.text) + 1;
  for (std::size_t line = 1; line <= lines; ++line) {
    joined.file_lines.push_back(FileLineOf(part, line));
  }
  carried_ = {};
  joined_ = part;
  joined_.text = joined.text;
  joined_.file_lines = joined.file_lines;
  return joined_;
}

void ReportPolicy::Carry(const TextPart& part, std::size_t unsettled,
                         std::vector<FoundReport>& found) {
  // Where line `unsettled` starts, or the first line that starts within
  // the last kMostCarried bytes.
  const std::string_view text = part.text;
  const std::size_t least = text.size() > kMostCarried ? text.size() - kMostCarried : 0;
  std::size_t line = 1;
  std::size_t at = 0;
  while (at < text.size() && (line < unsettled || at < least)) {
    const std::size_t line_feed = text.find('\n', at);
    if (line_feed == std::string_view::npos) {
      at = text.size();
      break;
    }
    at = line_feed + 1;
    ++line;
  }
  carried_.text.assign(text.substr(at));
  carried_.file_lines.clear();
  for (std::size_t kept = CountLineFeeds(carried_.text), next = line; kept > 0; --kept, ++next) {
    carried_.file_lines.push_back(FileLine(part, next));
  }
  // The reports read from the lines carried are read again with them; those
  // before are whole, and nothing after them is their part's end.
  std::erase_if(found, [line](const FoundReport& report) { return report.from >= line; });
  for (FoundReport& report : found) {
    report.open_from = 0;
  }
}

void ReportPolicy::Text(const TextPart& piece) {
  const TextPart& part = JoinCarried(piece);
  std::size_t unsettled = 0;
  std::vector<FoundReport> found = FindReports(part.text, &unsettled);
  if (part.continued) {
    Carry(part, unsettled, found);
  }
  const bool rest_of_held = held_ && !found.empty() && Join(part, found.front());
  PassOnHeld();
  const bool alternative =
      part.media_type == "text/html" && part.filename.empty() && plain_text_read_;
  plain_text_read_ = plain_text_read_ || part.media_type == "text/plain";
  // A report cut at the part's end may go on in the next part of the mail.
  const auto hold = [&](const FoundReport& at, ReportFault fault, InputProblem&& problem) {
    if (part.mail == nullptr || at.open_from == 0 || &at != &found.back()) {
      return false;
    }
    Held held{{}, {}, fault, std::move(problem), at.letters};
    held.text = LinesOf(part.text, at.open_from, 0, &held.file_lines);
    for (std::size_t& line : held.file_lines) {
      line = FileLine(part, line);
    }
    held_ = std::move(held);
    found_any_ = true;
    return true;
  };
  for (std::size_t i = rest_of_held ? 1 : 0; i < found.size(); ++i) {
    FoundReport& at = found[i];
    if (auto* report = std::get_if<ParsedReport>(&at.outcome)) {
      if (!fingerprints_.First(report->fingerprint)) {
        continue;
      }
      DecodeOutcome decoded = DecodeReport(*report, key_);
      if (auto* problem = std::get_if<InputProblem>(&decoded)) {
        if (!report->bare) {
          problem->line = FileLine(part, problem->line);
          const ReportFault fault = FaultOf(*problem);
          if (!hold(at, fault, std::move(*problem))) {
            Fault(fault, std::move(*problem));
          }
        }
        continue;
      }
      found_any_ = true;
      ToFileLines(*report, [&part](std::size_t line) { return FileLine(part, line); });
      found_->Decoded(part, std::move(*report), std::get<DecodedFingerprint>(std::move(decoded)));
      continue;
    }
    auto& problem = std::get<InputProblem>(at.outcome);
    if (problem.problem == Problem::kNoFingerprint || alternative) {
      continue;
    }
    problem.line = FileLine(part, problem.line);
    const ReportFault fault = FaultOf(problem);
    if (hold(at, fault, std::move(problem))) {
      continue;
    }
    Fault(fault, std::move(problem), at.letters);
  }
}
