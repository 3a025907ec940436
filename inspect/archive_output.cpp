#include "inspect/archive_output.h"

#include <algorithm>

#include "inspect/json_writer.h"
#include "inspect/output.h"

namespace {

constexpr int kJsonFormat = 1;  // as for show and compare
constexpr std::size_t kLabelWidth = 15;

std::string Label(std::string_view label) {
  std::string text(label);
  text.resize(kLabelWidth, ' ');
  return text;
}

std::string Joined(const std::vector<std::string>& texts, std::string_view separator) {
  std::string joined;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    joined.append(i == 0 ? "" : separator).append(texts[i]);
  }
  return joined;
}

std::string JsonStrings(const std::vector<std::string>& texts) {
  std::vector<std::string> quoted;
  quoted.reserve(texts.size());
  for (const std::string& text : texts) {
    quoted.push_back(JsonQuote(text));
  }
  std::string json = "[";
  json += Joined(quoted, ",");
  return json + "]";
}

std::string JsonHead(std::string_view command) {
  return "{\"format\":" + std::to_string(kJsonFormat) + ",\"command\":" + JsonQuote(command);
}

std::string Place(const ArchivedReport& report) {
  return report.source + ":" + std::to_string(report.line);
}

std::string Count(std::size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// The addresses of a group's reports: those split into addresses, sorted and
// each once, and the address groups that could not be split.
struct GroupAddresses {
  std::vector<std::string> addresses;
  std::vector<std::string> unsplit;
};

GroupAddresses AddressesOf(const std::vector<ArchivedReport>& reports,
                           const std::vector<std::size_t>& members) {
  GroupAddresses all;
  for (const std::size_t member : members) {
    const DecodedFingerprint& decoded = reports[member].decoded;
    if (decoded.addresses_split) {
      all.addresses.insert(all.addresses.end(), decoded.addresses.begin(), decoded.addresses.end());
    } else {
      all.unsplit.push_back(decoded.address_group);
    }
  }
  for (std::vector<std::string>* list : {&all.addresses, &all.unsplit}) {
    std::sort(list->begin(), list->end());
    list->erase(std::unique(list->begin(), list->end()), list->end());
  }
  return all;
}

}  // namespace

std::string MatchText(const ArchiveMatch& match) {
  std::string text = Place(match.archived) + ": ";
  const Comparison& comparison = match.comparison;
  if (!comparison.addresses) {
    return text + "addresses not compared (an address group could not be split into addresses); " +
           (comparison.same_address_group ? "the same address group" : "another address group") +
           "\n";
  }
  const AddressOverlap& overlap = *comparison.addresses;
  if (overlap.only_a.empty() && overlap.only_b.empty()) {
    return text + "the same " + Count(overlap.common.size(), "address", "addresses") + "\n";
  }
  text += Count(overlap.common.size(), "address", "addresses") + " in common";
  if (!overlap.only_a.empty()) {
    text += "; only in REPORT: " + Joined(FormattedAddresses(overlap.only_a), " ");
  }
  if (!overlap.only_b.empty()) {
    text += "; only in this one: " + Joined(FormattedAddresses(overlap.only_b), " ");
  }
  return text + "\n";
}

std::string MatchJson(const ArchiveMatch& match) {
  const ArchivedReport& archived = match.archived;
  const Comparison& comparison = match.comparison;
  std::string json = JsonHead("match");
  json += ",\"source\":" + JsonQuote(archived.source);
  json += ",\"line\":" + std::to_string(archived.line);
  json += ",\"uuid\":" + JsonQuote(FormatUuid(archived.decoded.uuid));
  json += ",\"cpu\":" + JsonQuote(archived.decoded.cpu_signature);
  json += ",\"addresses\":{\"determined\":";
  json += comparison.addresses ? "true" : "false";
  json += ",\"same_group\":";
  json += comparison.same_address_group ? "true" : "false";
  if (comparison.addresses) {
    json += ",\"common\":" + JsonStrings(FormattedAddresses(comparison.addresses->common));
    json += ",\"only_report\":" + JsonStrings(FormattedAddresses(comparison.addresses->only_a));
    json += ",\"only_archived\":" + JsonStrings(FormattedAddresses(comparison.addresses->only_b));
  } else {
    json += ",\"common\":null,\"only_report\":null,\"only_archived\":null";
  }
  return json + "}}\n";
}

std::string GroupText(std::size_t number, const std::vector<ArchivedReport>& reports,
                      const std::vector<std::size_t>& members) {
  const DecodedFingerprint& first = reports[members.front()].decoded;
  std::string text = Label("Machine") + std::to_string(number) + ", in " +
                     std::to_string(members.size()) + " reports\n";
  text += Label("Product UUID") + FormatUuid(first.uuid) + "\n";
  text += Label("CPU signature") + first.cpu_signature + "\n";
  const GroupAddresses all = AddressesOf(reports, members);
  std::vector<std::string> lines = FormattedAddresses(all.addresses);
  for (const std::string& group : all.unsplit) {
    lines.push_back(FormatAddress(group) + " (not split: addresses of different lengths)");
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    text += Label(i == 0 ? "Addresses" : "") + lines[i] + "\n";
  }
  for (std::size_t i = 0; i < members.size(); ++i) {
    text += Label(i == 0 ? "Reports" : "") + Place(reports[members[i]]) + "\n";
  }
  return text;
}

std::string GroupJson(const std::vector<ArchivedReport>& reports,
                      const std::vector<std::size_t>& members) {
  const DecodedFingerprint& first = reports[members.front()].decoded;
  const GroupAddresses all = AddressesOf(reports, members);
  std::string json = JsonHead("group");
  json += ",\"uuid\":" + JsonQuote(FormatUuid(first.uuid));
  json += ",\"cpu\":" + JsonQuote(first.cpu_signature);
  json += ",\"addresses\":" + JsonStrings(FormattedAddresses(all.addresses));
  json += ",\"unsplit_address_groups\":" + JsonStrings(FormattedAddresses(all.unsplit));
  json += ",\"reports\":[";
  for (std::size_t i = 0; i < members.size(); ++i) {
    const ArchivedReport& report = reports[members[i]];
    json += (i == 0 ? "" : ",");
    json += "{\"source\":" + JsonQuote(report.source) + ",\"line\":" + std::to_string(report.line) +
            "}";
  }
  return json + "]}\n";
}

std::string SummaryText(std::string_view command, const ArchiveCounts& counts, std::size_t found) {
  return Count(counts.files_read, "file", "files") + " read, " +
         Count(counts.reports_decoded, "report", "reports") + " decoded, " +
         (command == "match" ? Count(found, "match", "matches")
                             : Count(found, "machine", "machines") + " in several reports") +
         "; skipped: " + Count(counts.no_report, "file", "files") + " without a report, " +
         Count(counts.too_large, "file", "files") + " over 1 MiB, " +
         Count(counts.digest_mismatch, "report whose MD5Check does not",
               "reports whose MD5Check does not") +
         " match, " + Count(counts.undecodable, "report that does", "reports that do") +
         " not decode with the key, " +
         Count(counts.malformed, "malformed report", "malformed reports") + "; " +
         Count(counts.unreadable, "file or folder", "files or folders") + " unreadable\n";
}

std::string SummaryJson(std::string_view command, KeySource key, const ArchiveCounts& counts,
                        std::size_t found) {
  std::string json = JsonHead(command);
  json += ",\"key_source\":" + JsonQuote(KeySourceName(key));
  json += ",\"summary\":{\"files_read\":" + std::to_string(counts.files_read);
  json += ",\"reports_decoded\":" + std::to_string(counts.reports_decoded);
  json +=
      std::string(command == "match" ? ",\"matches\":" : ",\"groups\":") + std::to_string(found);
  json += ",\"skipped\":{\"no_report\":" + std::to_string(counts.no_report);
  json += ",\"too_large\":" + std::to_string(counts.too_large);
  json += ",\"digest_mismatch\":" + std::to_string(counts.digest_mismatch);
  json += ",\"undecodable\":" + std::to_string(counts.undecodable);
  json += ",\"malformed\":" + std::to_string(counts.malformed);
  json += "},\"unreadable\":" + std::to_string(counts.unreadable);
  return json + "}}\n";
}
