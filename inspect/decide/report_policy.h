// What the reports found in a text come to, for every command alike: show
// and compare read one file for its report, match and group read an archive,
// and all four must agree on what a repeat is, what a fault is and what is
// only words.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "fingerprint/layout.h"
#include "inspect/mail/mail_reader.h"
#include "inspect/read/inspect_error.h"
#include "inspect/read/report_parser.h"

// Why a report found was not passed on.
enum class ReportFault {
  kDigestMismatch,  // changed on the way: nothing in it can be trusted
  kUndecodable,     // made with another key, most likely
  kMalformed,       // a stray character, a malformed MD5Check, cut short
};
inline constexpr std::size_t kReportFaults = 3;

// Where the policy hands on what it decided. Lines are lines of the file.
class FoundReports {
 public:
  virtual ~FoundReports() = default;
  virtual void Decoded(const TextPart& part, ParsedReport&& report,
                       DecodedFingerprint&& decoded) = 0;
  virtual void Faulty(ReportFault fault, InputProblem&& problem) = 0;
};

// The texts met in one mail: a few as a rule, each compared with the others;
// past a few, a hash set. Most mails hold one report, and a set costs a
// table and a node for it.
class TextsMet {
 public:
  // Whether `text` is met for the first time.
  bool First(std::string_view text);
  void Clear();

 private:
  static constexpr std::size_t kMostListed = 16;
  std::vector<std::string> listed_;
  std::unordered_set<std::string> hashed_;  // once more than kMostListed were met
};

// The rules, applied to the text parts of one file in the order the mail
// reader hands them on:
// - A repeat is the same fingerprint again within one mail (its HTML
//   alternative, a quote in a reply), or within a plain text file (a saved
//   thread): it is one report, passed on once.
// - A faulty report counts once in a mail, wherever it stands (the text, the
//   HTML alternative, an HTML attachment) and however often it is quoted: it
//   is known again by its letters.
// - A block of letters found without heading or MD5Check line ("bare") that
//   does not decode is words, not a report. "MD5Check:" in a line of prose
//   is words too.
// - A fault in an HTML alternative (HTML without a file name) that follows
//   the mail's plain text is the same fault found again, rendered otherwise,
//   and is not passed on twice.
// - A report cut at the end of a part, whose MD5Check line opens the mail's
//   next part (a mail program that put a picture or a signature between
//   them), is one report, read across both; when it still does not read, it
//   is one fault.
// - A text part handed on in pieces (TextPart::continued) is read as one
//   text: the lines of a piece after its last MD5Check line, which the next
//   piece may still make a report of, are read again at the start of the
//   next (at most kMostCarried bytes of them), and the reports read from
//   them are passed on from there, each once.
// - Everything else that reads as a report is a report: decoded, or a fault.
class ReportPolicy {
 public:
  ReportPolicy(std::string_view key, FoundReports& found) : key_(key), found_(&found) {}

  // A new mail of the file: what was seen before is not a repeat in it.
  void MailStart();
  void Text(const TextPart& part);
  // The most bytes of a piece's last lines read again with the next piece:
  // far more than a report takes, heading, fingerprint and MD5Check line,
  // however it was quoted or spaced.
  static constexpr std::size_t kMostCarried = std::size_t{64} << 10;

  // The end of the file: passes on what is still held for a next part.
  void Finish();

  // Whether anything in the file read as a report, decoded or not.
  bool found_any() const { return found_any_; }

 private:
  // A faulty report cut at the end of a part, held for the next part.
  struct Held {
    std::string text;                     // its lines, from the heading on
    std::vector<std::size_t> file_lines;  // the file line of each
    ReportFault fault = ReportFault::kMalformed;
    InputProblem problem;
    std::string letters;  // as FoundReport has them
  };

  // Every fault passes here: once a mail for the same letters (none given:
  // the caller knows it is new).
  void Fault(ReportFault fault, InputProblem&& problem, const std::string& letters = {});
  // Reads the held report on into `part`, whose first report found is
  // `first`; whether that was the held report's rest.
  bool Join(const TextPart& part, const FoundReport& first);
  void PassOnHeld();
  // `part` with the lines carried from the piece before it in front, in
  // joined_.
  const TextPart& JoinCarried(const TextPart& part);
  // Keeps the lines of `part` from `unsettled` on (fewer when they are over
  // kMostCarried) for the next piece, and drops from `found` the reports
  // read from them; the rest are whole and passed on now.
  void Carry(const TextPart& part, std::size_t unsettled, std::vector<FoundReport>& found);

  // Lines of a part's piece read again with its next piece, with their file
  // lines; the piece being read with them in front.
  struct Lines {
    std::string text;
    std::vector<std::size_t> file_lines;
  };

  std::string_view key_;
  FoundReports* found_;
  TextsMet fingerprints_;  // of the mail, or of a plain text file
  TextsMet faults_;        // the letters of the mail's faulty reports
  std::optional<Held> held_;
  Lines carried_;
  Lines joined_text_;
  TextPart joined_;
  bool plain_text_read_ = false;  // of the mail
  bool found_any_ = false;
};
