// What the text and the JSON output write alike.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "fingerprint/layout.h"
#include "inspect/decide/archive_reports.h"

// The words for one kind of thing counted: its member in the JSON summary,
// and the summary's words for one and for several.
struct CountWords {
  std::string_view json;
  std::string_view one;
  std::string_view many;
};

// What was skipped, in the order the summaries give it: files skipped
// whole, then reports found and not passed on.
inline constexpr std::array<CountWords, kFileSkips> kFileSkipWords = {{
    {"no_report", "file without a report", "files without a report"},
    {"too_large", "file over 1 MiB", "files over 1 MiB"},
    {"not_a_file", "special file (FIFO, socket, device)",
     "special files (FIFOs, sockets, devices)"},
}};
inline constexpr std::array<CountWords, kReportFaults> kReportFaultWords = {{
    {"digest_mismatch", "report whose MD5Check does not match",
     "reports whose MD5Check does not match"},
    {"undecodable", "report that does not decode with the key",
     "reports that do not decode with the key"},
    {"malformed", "malformed report", "malformed reports"},
}};

// A part of a mail that could not be read: its JSON member, the summary's
// words, and the --verbose line's.
struct UnreadWords {
  CountWords counted;
  std::string_view why;
};
inline constexpr std::array<UnreadWords, kUnreadReasons> kUnreadWords = {{
    {{"too_large", "mail part over 1 MiB", "mail parts over 1 MiB"},
     "a text part over 1 MiB once decoded"},
    {{"bad_base64", "mail part whose base64 does not decode",
      "mail parts whose base64 does not decode"},
     "base64 that does not decode"},
    {{"unsupported_charset", "mail part in an unreadable charset",
      "mail parts in an unreadable charset"},
     "text in a charset that cannot be read"},
    {{"too_deep", "mail part nested too deep", "mail parts nested too deep"},
     "nested deeper than is read"},
    {{"undecodable", "mail part that does not decode", "mail parts that do not decode"},
     "an Outlook item, TNEF, S/MIME structure, archive or document that does not decode"},
    {{"over_format_limit", "mail part over its format's size limit",
      "mail parts over their format's size limit"},
     "over its format's size limit"},
    {{"bad_checksum", "mail part whose checksum fails", "mail parts whose checksum fails"},
     "compressed RTF whose CRC fails, or a TNEF attribute whose checksum does"},
    {{"encrypted", "encrypted mail part", "encrypted mail parts"},
     "encrypted (S/MIME without the recipient's key, or an archive's entry)"},
    {{"not_read", "mail part of a kind not read", "mail parts of a kind not read"},
     "not text, a mail or an archive that is read"},
    {{"document_not_read", "mail part that is a document not read",
      "mail parts that are documents not read"},
     "a document of a kind the tool does not read (Excel 97, PowerPoint 97, Visio, Apple's)"},
}};

// A table sized by its enumeration but given too few rows would leave the
// last kinds without words: the compiler checks each table's last row.
static_assert(!kFileSkipWords.back().json.empty() && !kReportFaultWords.back().json.empty() &&
                  !kUnreadWords.back().counted.json.empty() && !kUnreadWords.back().why.empty(),
              "every kind counted has its words");

// Calls `each(words, count)` for every kind counted in `counts`, in order.
template <typename Enum, std::size_t N, typename Words, typename Each>
void ForEachCount(const CountsBy<Enum, N>& counts, const std::array<Words, N>& words, Each each) {
  for (std::size_t i = 0; i < N; ++i) {
    each(words[i], counts[static_cast<Enum>(i)]);
  }
}

// Each address as FormatAddress writes it.
inline std::vector<std::string> FormattedAddresses(const std::vector<std::string>& addresses) {
  std::vector<std::string> formatted;
  formatted.reserve(addresses.size());
  for (const std::string& address : addresses) {
    formatted.push_back(FormatAddress(address));
  }
  return formatted;
}
