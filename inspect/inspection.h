// A report as a licensee sent it, read, checked and decoded.
#pragma once

#include <string_view>

#include "fingerprint/layout.h"
#include "inspect/report_parser.h"

struct Inspection {
  ParsedReport report;
  DecodedFingerprint decoded;
};

// DecodeFingerprint with `key`, then SplitPlainText. Throws InspectError
// (undecodable layout) naming the fingerprint's first line.
DecodedFingerprint DecodeReport(const ParsedReport& report, std::string_view key);

// ParseReport, then DecodeReport. Throws InspectError from either.
Inspection InspectReport(std::string_view input, std::string_view key);
