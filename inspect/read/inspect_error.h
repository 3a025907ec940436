// What can be wrong with the input of fingerprint-inspect, and where: every
// error names the problem and, where there is one, the line of the report, so
// that licensing staff can point the licensee to it.
#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

enum class Problem {
  kUsage,              // the command line
  kBadKey,             // the key file or FINGERPRINT_KEY
  kUnreadable,         // the input cannot be read, or is far too large for a report
  kNoFingerprint,      // nothing in the input looks like a fingerprint
  kBadCharacter,       // a character other than A-Z, a-z, 0-9 inside the fingerprint
  kTooShort,           // fewer characters than the shortest possible fingerprint
  kBadDigest,          // the MD5Check value is not 32 hexadecimal digits
  kDigestMismatch,     // the fingerprint was changed on its way to the vendor
  kSeveralReports,     // more than one report, or more than one candidate fingerprint
  kUndecodableLayout,  // the decoded text is not UUID, addresses, CPU signature
};

// The stable name of a problem in the JSON output, e.g. "digest-mismatch".
std::string_view ProblemCode(Problem problem);

// A problem found in an input, as a value: what reading a report gives when
// there is none to be had. Expected, and frequent in an archive.
struct InputProblem {
  Problem problem = Problem::kNoFingerprint;
  // The 1-based line of the input the problem was found on; 0 when the
  // problem concerns no single line.
  std::size_t line = 0;
  std::string message;
};

// A problem that ends a command: raised where the command cannot go on.
class InspectError : public std::runtime_error {
 public:
  InspectError(Problem problem, std::size_t line, const std::string& message)
      : std::runtime_error(message), problem_(problem), line_(line) {}
  explicit InspectError(const InputProblem& found)
      : InspectError(found.problem, found.line, found.message) {}

  Problem problem() const noexcept { return problem_; }

  // The 1-based line of the input the problem was found on; 0 when the
  // problem concerns no single line.
  std::size_t line() const noexcept { return line_; }

  // The input the problem was found in: a file name or "standard input";
  // empty when the problem concerns no input (the command line, the key).
  // Whoever knows which input was being read names it on the way up.
  const std::string& source() const noexcept { return source_; }
  void set_source(std::string source) { source_ = std::move(source); }

 private:
  Problem problem_;
  std::size_t line_;
  std::string source_;
};
