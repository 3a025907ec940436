// What the reports found in a text come to, for every command alike: show
// and compare read one file for its report, match and group read an archive,
// and all four must agree on what a repeat is, what a fault is and what is
// only words.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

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
  virtual void Faulty(const TextPart& part, ReportFault fault, InputProblem&& problem) = 0;
};

// The rules, applied to the text parts of one file in the order the mail
// reader hands them on:
// - A repeat is the same fingerprint again within one mail (its HTML
//   alternative, a quote in a reply), or within a plain text file (a saved
//   thread): it is one report, passed on once.
// - A block of letters found without heading or MD5Check line ("bare") that
//   does not decode is words, not a report. "MD5Check:" in a line of prose
//   is words too.
// - A fault in an HTML part that follows the mail's plain text is the same
//   fault found again in its alternative, and is not passed on twice.
// - Everything else that reads as a report is a report: decoded, or a fault.
class ReportPolicy {
 public:
  ReportPolicy(std::string_view key, FoundReports& found) : key_(key), found_(&found) {}

  // A new mail of the file: what was seen before is not a repeat in it.
  void MailStart();
  void Text(const TextPart& part);

  // Whether anything in the file read as a report, decoded or not.
  bool found_any() const { return found_any_; }

 private:
  std::string_view key_;
  FoundReports* found_;
  std::unordered_set<std::string> fingerprints_;  // of the mail, or of a plain text file
  bool plain_text_read_ = false;                  // of the mail
  bool found_any_ = false;
};
