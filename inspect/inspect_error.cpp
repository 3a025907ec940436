/*
 * Maps a problem to a fixed hyphenated word, without allocating: the views returned point at
 * string literals and stay valid for the whole run.
 */
#include "inspect/inspect_error.h"

std::string_view ProblemCode(Problem problem) {
  switch (problem) {
    case Problem::kUsage:
      return "usage";
    case Problem::kBadKey:
      return "bad-key";
    case Problem::kUnreadable:
      return "unreadable";
    case Problem::kNoFingerprint:
      return "no-fingerprint";
    case Problem::kBadCharacter:
      return "bad-character";
    case Problem::kTooShort:
      return "too-short";
    case Problem::kBadDigest:
      return "bad-digest";
    case Problem::kDigestMismatch:
      return "digest-mismatch";
    case Problem::kSeveralReports:
      return "several-reports";
    case Problem::kUndecodableLayout:
      return "undecodable-layout";
  }
  // Reached only by a value that matches no case, since each case returns.
  return "unknown";
}
