// Test helper for the system tests, which see the program only from outside.
//
//   hf_decode_report                  reads a report on standard input and
//                                     prints the decoded plain text of its
//                                     fingerprint
//   hf_decode_report --cpu-signature  prints this processor's signature
//   hf_decode_report --message NAME   prints the clear text of a hidden
//                                     message: no-address, empty-uuid or
//                                     uuid-query-failed or cpu-read-failed
//
// The fingerprint lines are the indented lines before the MD5Check line; the
// tests check the layout and the digest themselves. The key is the build's
// FINGERPRINT_KEY setting in clear, not the program's FingerprintKey, so a
// fault in unhiding the key shows as a wrong decoding.
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "fingerprint/fingerprint.h"
#include "fingerprint/layout.h"
#include "fingerprint/report_text.h"
#include "hidden/clear_texts.h"
#include "hostinfo/platform.h"

#ifndef HF_FINGERPRINT_KEY
#error "HF_FINGERPRINT_KEY must be defined by the build (the FINGERPRINT_KEY setting)"
#endif

namespace {

int Fail(const char* message) {
  std::fprintf(stderr, "hf_decode_report: %s\n", message);
  return 2;
}

int PrintMessage(std::string_view name) {
  if (name == "no-address") {
    std::puts(HF_NO_ADDRESS_MESSAGE);
  } else if (name == "empty-uuid") {
    std::puts(HF_EMPTY_UUID_MESSAGE);
  } else if (name == "uuid-query-failed") {
    std::puts(HF_UUID_QUERY_FAILED_MESSAGE);
  } else if (name == "cpu-read-failed") {
    std::puts(HF_CPU_READ_FAILED_MESSAGE);
  } else {
    return Fail("unknown message name");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view option = argc > 1 ? argv[1] : "";
  if (option == "--cpu-signature" && argc == 2) {
    const CpuWords words = ReadCpuWords();
    std::puts(FormatCpuSignature(words.features, words.version).c_str());
    return 0;
  }
  if (option == "--message" && argc == 3) {
    return PrintMessage(argv[2]);
  }
  if (argc != 1) {
    return Fail("usage: hf_decode_report [--cpu-signature | --message NAME] < report");
  }

  using report_text::kIndent;
  const std::string digest_label = std::string(kIndent) + std::string(report_text::kDigestLabel);
  std::string fingerprint;
  std::string line;
  bool digest_seen = false;
  while (std::getline(std::cin, line)) {
    if (line.starts_with(digest_label)) {
      digest_seen = true;
      break;
    }
    if (line.starts_with(kIndent)) {
      fingerprint += line.substr(kIndent.size());
    }
  }
  if (fingerprint.empty() || !digest_seen) {
    return Fail("no fingerprint lines followed by an MD5Check line on standard input");
  }
  std::puts(DecodeFingerprint(fingerprint, HF_FINGERPRINT_KEY).c_str());
  return 0;
}
