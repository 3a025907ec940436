// The report a licensee sends to the vendor, and the run that produces it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// The whole report for a fingerprint: heading, the fingerprint in lines of 16
// characters, its check digest and the closing line pointing to the vendor's
// licence page.
std::string FormatReport(std::string_view fingerprint);

// Where the report or the error line goes. Returns false when the text could
// not be written whole.
using StreamWriter = std::function<bool(std::string_view text)>;

// Computes the fingerprint and writes its report to `out`. Nothing is written
// to `out` unless the fingerprint and digest were computed. Any error, and a
// report that could not be written, becomes one line on `err`. Returns the
// process exit status: 0 on success, 1 on failure.
int RunReport(const std::function<std::string()>& compute_fingerprint, const StreamWriter& out,
              const StreamWriter& err);
