/*
 * Turns the results of an archive search into text and into JSON documents; strings are returned
 * and no stream is written to. Groups arrive as indexes into a shared vector of reports, so a
 * member list must not be empty and its indexes must be in range. The text and the JSON form of a
 * group draw on the same merged address list, and both take UUID and processor signature from the
 * first member. The JSON functions open a document, write their keys in a fixed order and close
 * it.
 */
#include "inspect/archive_output.h"

#include <algorithm>

#include "inspect/json_writer.h"
#include "inspect/output.h"

namespace {

// Puts the separator before each text but the first, so nothing trails: "a" and "b" with " " give
// "a b". An empty list gives an empty string.
std::string Joined(const std::vector<std::string>& texts, std::string_view separator) {
  std::string joined;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    joined.append(i == 0 ? "" : separator).append(texts[i]);
  }
  return joined;
}

std::string Place(const ArchivedReport& report) {
  return report.source + ":" + std::to_string(report.line);
}

// The singular is for exactly 1; 0 takes the plural, as in "0 files". Both forms may be whole
// phrases, so a verb can agree with the number too.
std::string Count(std::size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// The addresses of a group's reports: those split into addresses, sorted and
// each once, and the address groups that could not be split.
struct GroupAddresses {
  // Kept as decoded; the callers format them for output.
  std::vector<std::string> addresses;
  // Each entry is one whole address group, not a single address.
  std::vector<std::string> unsplit;
};

// Gathers first and removes duplicates afterwards. Reports of one machine share addresses, so
// repeats are the normal case here.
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
  // std::unique drops only neighbouring equals, so the sort has to come first: b, a, b becomes a,
  // b, b and then a, b. Sorting also makes the result independent of the order of the members.
  for (std::vector<std::string>* list : {&all.addresses, &all.unsplit}) {
    std::sort(list->begin(), list->end());
    list->erase(std::unique(list->begin(), list->end()), list->end());
  }
  return all;
}

}  // namespace

// Picks one of three wordings: addresses that could not be compared, identical address sets, or a
// partial overlap with what each side holds alone.
std::string MatchText(const ArchiveMatch& match) {
  std::string text = Place(match.archived) + ": ";
  const Comparison& comparison = match.comparison;
  // The overlap is absent when a group could not be split, so this test must come before the
  // dereference below. What is left to report is whether the undivided groups are equal.
  if (!comparison.addresses) {
    return text + "addresses not compared (an address group could not be split into addresses); " +
           (comparison.same_address_group ? "the same address group" : "another address group") +
           "\n";
  }
  const AddressOverlap& overlap = *comparison.addresses;
  // Nothing left over on either side means the two sets are equal, which reads as "the same 2
  // addresses" instead of "2 addresses in common".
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
  JsonWriter json;
  BeginDocument(json, "match");
  json.Key("source").String(archived.source);
  json.Key("line").Number(archived.line);
  json.Key("uuid").String(FormatUuid(archived.decoded.uuid));
  json.Key("cpu").String(archived.decoded.cpu_signature);
  // The two key names follow the order A, B that ArchiveMatch fixes for its comparison; swapping
  // them would attribute addresses to the wrong report.
  WriteAddressComparison(json, comparison, "only_report", "only_archived");
  return json.EndObject().Finish();
}

std::string GroupText(std::size_t number, const std::vector<ArchivedReport>& reports,
                      const std::vector<std::size_t>& members) {
  // One member can speak for the group, since joining it takes an equal UUID and processor
  // signature. Addresses may differ between members and are therefore merged.
  const DecodedFingerprint& first = reports[members.front()].decoded;
  std::string text = Label("Machine") + std::to_string(number) + ", in " +
                     std::to_string(members.size()) + " reports\n";
  text += Label("Product UUID") + FormatUuid(first.uuid) + "\n";
  text += Label("CPU signature") + first.cpu_signature + "\n";
  const GroupAddresses all = AddressesOf(reports, members);
  std::vector<std::string> lines = FormattedAddresses(all.addresses);
  // Undivided groups follow the split addresses and carry a note, so that a long value is not
  // taken for a single address.
  for (const std::string& group : all.unsplit) {
    lines.push_back(FormatAddress(group) + " (not split: addresses of different lengths)");
  }
  // The label stands on the first row only. With no lines at all, the Addresses row is left out.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    text += Label(i == 0 ? "Addresses" : "") + lines[i] + "\n";
  }
  for (std::size_t i = 0; i < members.size(); ++i) {
    text += Label(i == 0 ? "Reports" : "") + Place(reports[members[i]]) + "\n";
  }
  return text;
}

// Unlike the text, this keeps undivided groups under a key of their own, so a consumer need not
// parse a remark to tell them apart.
std::string GroupJson(const std::vector<ArchivedReport>& reports,
                      const std::vector<std::size_t>& members) {
  const DecodedFingerprint& first = reports[members.front()].decoded;
  const GroupAddresses all = AddressesOf(reports, members);
  JsonWriter json;
  BeginDocument(json, "group");
  json.Key("uuid").String(FormatUuid(first.uuid));
  json.Key("cpu").String(first.cpu_signature);
  json.Key("addresses").Strings(FormattedAddresses(all.addresses));
  json.Key("unsplit_address_groups").Strings(FormattedAddresses(all.unsplit));
  json.Key("reports").BeginArray();
  for (const std::size_t member : members) {
    const ArchivedReport& report = reports[member];
    json.BeginObject().Key("source").String(report.source).Key("line").Number(report.line);
    json.EndObject();
  }
  json.EndArray();
  return json.EndObject().Finish();
}

// Here `command` only selects the wording for `found`: anything but "match" is counted as
// machines. Phrases are cut so that number and verb agree: a digest_mismatch of 1 reads "1 report
// whose MD5Check does not match", with " match" appended for singular and plural alike.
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

// Carries the same counts as SummaryText, and also the source of the key, which the text line does
// not mention. `unreadable` stays outside `skipped`, just as the text sets it apart.
std::string SummaryJson(std::string_view command, KeySource key, const ArchiveCounts& counts,
                        std::size_t found) {
  JsonWriter json;
  BeginDocument(json, command);
  json.Key("key_source").String(KeySourceName(key));
  json.Key("summary").BeginObject();
  json.Key("files_read").Number(counts.files_read);
  json.Key("reports_decoded").Number(counts.reports_decoded);
  json.Key(command == "match" ? "matches" : "groups").Number(found);
  json.Key("skipped").BeginObject();
  json.Key("no_report").Number(counts.no_report);
  json.Key("too_large").Number(counts.too_large);
  json.Key("digest_mismatch").Number(counts.digest_mismatch);
  json.Key("undecodable").Number(counts.undecodable);
  json.Key("malformed").Number(counts.malformed);
  json.EndObject();
  json.Key("unreadable").Number(counts.unreadable);
  json.EndObject();
  return json.EndObject().Finish();
}
