// A report as a licensee sent it, read, checked and decoded.
#pragma once

#include <string_view>

#include "fingerprint/layout.h"
#include "inspect/report_parser.h"

struct Inspection {
  ParsedReport report;
  DecodedFingerprint decoded;
};

// ParseReport, then DecodeFingerprint with `key`, then SplitPlainText. Throws
// InspectError from either step; a layout error names the fingerprint's first
// line.
Inspection InspectReport(std::string_view input, std::string_view key);
