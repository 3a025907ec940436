// The JSON renderings of fingerprint-inspect's results and errors, written
// with nlohmann-json: ordered_json keeps the members in the order they are
// set here, which is the documented order.
#include "inspect/present/json_output.h"

#include <openssl/evp.h>
#include <array>

#include <nlohmann/json.hpp>

#include "base/hex.h"
#include "inspect/decide/cpu_meaning.h"
#include "inspect/decide/machine_groups.h"
#include "inspect/present/formatting.h"
#include "inspect/text/charset.h"
#include "inspect/text/names.h"

namespace {

using Json = nlohmann::ordered_json;

// One document on one line. A name that is not UTF-8 (a file name on Linux
// may be any bytes) has its bad bytes replaced by U+FFFD rather than making
// the document invalid.
std::string Finish(const Json& document) {
  return document.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

// {"format":1,"command":COMMAND, with null for no command (a command line
// that did not get that far).
Json Document(std::optional<std::string_view> command) {
  Json document;
  document["format"] = kJsonFormat;
  document["command"] = command ? Json(*command) : Json(nullptr);
  return document;
}

// A file name as the member `key`. A name is a string of UTF-8 in every
// document; a name that is not UTF-8 (a Linux name may hold any byte but "/"
// and NUL) has its bad bytes replaced there, so two such names could read as
// one. Its exact bytes then follow as `key`_base64 (RFC 4648), a member
// present only for such names.
void AddName(Json& json, const std::string& key, const std::string& name) {
  json[key] = name;
  if (!IsUtf8(name)) {
    std::string encoded(4 * ((name.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                       reinterpret_cast<const unsigned char*>(name.data()),
                                       static_cast<int>(name.size()));
    encoded.resize(static_cast<std::size_t>(length));
    json[key + "_base64"] = encoded;
  }
}

// The mail a report came in, as a vendor finds it in their mail program.
Json MailObject(const MailOrigin& mail) {
  Json json;
  json["date"] = mail.date;
  json["from"] = mail.from;
  json["subject"] = mail.subject;
  json["message_id"] = mail.message_id;
  json["mbox_line"] = mail.mbox_line == 0 ? Json(nullptr) : Json(mail.mbox_line);
  // A message of an Outlook data file: its folder and its number there; an
  // entry of an archive saved on its own: its path there, and no number.
  if (mail.folder.empty()) {
    json["folder"] = nullptr;
  } else {
    AddName(json, "folder", mail.folder);
  }
  json["message_number"] = mail.folder_message == 0 ? Json(nullptr) : Json(mail.folder_message);
  return json;
}

// A line number, or null for "no particular line".
Json LineOrNull(std::size_t line) {
  return line == 0 ? Json(nullptr) : Json(line);
}

// The members describing one report, shared by "show" and by both sides of
// "compare".
void AddReportMembers(Json& json, const NamedInspection& named) {
  const ParsedReport& report = named.inspection.report;
  const DecodedFingerprint& decoded = named.inspection.decoded;
  AddName(json, "source", named.source);
  Json& fingerprint = json["fingerprint"];
  fingerprint["text"] = report.fingerprint;
  fingerprint["length"] = report.fingerprint.size();
  fingerprint["first_line"] = report.first_line;
  fingerprint["last_line"] = report.last_line;
  Json& digest = json["digest"];
  if (report.digest) {
    digest["status"] = "match";
    digest["value"] = report.digest->value;
    digest["line"] = report.digest->line;
  } else {
    digest["status"] = "absent";
    digest["value"] = nullptr;
    digest["line"] = nullptr;
  }
  json["uuid"] = FormatUuid(decoded.uuid);
  json["addresses"] =
      decoded.addresses_split ? Json(FormattedAddresses(decoded.addresses)) : Json(nullptr);
  json["address_group"] = FormatAddress(decoded.address_group);
  Json& cpu = json["cpu"];
  cpu["signature"] = decoded.cpu_signature;
  cpu["edx"] = HexUpperWord(decoded.edx);
  cpu["eax"] = HexUpperWord(decoded.eax);
  const CpuArchitecture architecture = SignatureArchitecture(decoded.eax);
  if (architecture == CpuArchitecture::kArm64) {
    // Family, model, stepping and CPUID's flags mean nothing here: the
    // version word is MIDR_EL1, and the features word is fixed.
    const ArmProcessor processor = DecodeMidr(decoded.eax);
    cpu["family"] = nullptr;
    cpu["model"] = nullptr;
    cpu["stepping"] = nullptr;
    cpu["features"] = Json::array();
    Json& midr = cpu["midr"];
    midr["implementer"] = processor.implementer;
    midr["implementer_name"] = processor.implementer_name.empty()
                                   ? Json(nullptr)
                                   : Json(std::string(processor.implementer_name));
    midr["variant"] = processor.variant;
    midr["architecture"] = processor.architecture;
    midr["part"] = processor.part;
    midr["part_name"] =
        processor.part_name.empty() ? Json(nullptr) : Json(std::string(processor.part_name));
    midr["revision"] = processor.revision;
  } else {
    const CpuVersion version = DecodeCpuVersion(decoded.eax);
    cpu["family"] = version.family;
    cpu["model"] = version.model;
    cpu["stepping"] = version.stepping;
    cpu["features"] = CpuFeatureNames(decoded.edx);
  }
  cpu["architecture"] = std::string(ArchitectureName(architecture));
}

// The "addresses" member of a comparison: whether the addresses could be
// compared, whether the groups are the same, and the addresses in common and
// only on either side, under the names `only_a` and `only_b`.
Json AddressComparison(const Comparison& comparison, const char* only_a, const char* only_b) {
  Json json;
  json["determined"] = comparison.addresses.has_value();
  json["same_group"] = comparison.same_address_group;
  if (comparison.addresses) {
    json["common"] = FormattedAddresses(comparison.addresses->common);
    json[only_a] = FormattedAddresses(comparison.addresses->only_a);
    json[only_b] = FormattedAddresses(comparison.addresses->only_b);
  } else {
    json["common"] = nullptr;
    json[only_a] = nullptr;
    json[only_b] = nullptr;
  }
  return json;
}

// The stable codes of the comparison's "reasons".
std::string_view DifferenceCode(Difference difference) {
  static constexpr std::array<std::string_view, 3> kCodes = {"uuid-differs", "cpu-differs",
                                                             "no-common-address"};
  static_assert(kCodes.size() == static_cast<std::size_t>(Difference::kNoCommonAddress) + 1);
  return NameOf(kCodes, difference);
}

}  // namespace

std::string ShowJson(const NamedInspection& named, KeySource key) {
  Json json = Document("show");
  json["key_source"] = KeySourceName(key);
  AddReportMembers(json, named);
  if (named.mail) {
    json["mail"] = MailObject(*named.mail);
  }
  return Finish(json);
}

std::string CompareJson(const NamedInspection& a, const NamedInspection& b,
                        const Comparison& comparison, KeySource key) {
  Json json = Document("compare");
  json["key_source"] = KeySourceName(key);
  json["verdict"] = comparison.same_machine ? "same-machine" : "different-machines";
  Json& reasons = json["reasons"] = Json::array();
  for (const Difference difference : comparison.differences) {
    reasons.push_back(DifferenceCode(difference));
  }
  json["uuid"]["same"] = comparison.same_uuid;
  json["cpu"]["same"] = comparison.same_cpu;
  json["addresses"] = AddressComparison(comparison, "only_a", "only_b");
  AddReportMembers(json["a"], a);
  AddReportMembers(json["b"], b);
  return Finish(json);
}

std::string MatchJson(const ArchiveMatch& match) {
  const ArchivedReport& archived = match.archived;
  Json json = Document("match");
  AddName(json, "source", archived.source);
  json["line"] = archived.line;
  json["uuid"] = FormatUuid(archived.decoded.uuid);
  json["cpu"] = archived.decoded.cpu_signature;
  json["addresses"] = AddressComparison(match.comparison, "only_report", "only_archived");
  json["verified"] = archived.verified;
  if (archived.mail) {
    json["mail"] = MailObject(*archived.mail);
  }
  return Finish(json);
}

std::string GroupJson(const std::vector<ArchivedReport>& reports, const MachineGroup& group) {
  const std::vector<std::size_t>& members = group.members;
  const DecodedFingerprint& first = reports[members.front()].decoded;
  const GroupAddresses all = AddressesOf(reports, members);
  Json json = Document("group");
  json["uuid"] = FormatUuid(first.uuid);
  json["cpu"] = first.cpu_signature;
  json["addresses"] = FormattedAddresses(all.addresses);
  json["unsplit_address_groups"] = FormattedAddresses(all.unsplit);
  Json& listed = json["reports"] = Json::array();
  for (const std::size_t member : members) {
    Json report;
    AddName(report, "source", reports[member].source);
    report["line"] = reports[member].line;
    report["verified"] = reports[member].verified;
    if (reports[member].mail) {
      report["mail"] = MailObject(*reports[member].mail);
    }
    listed.push_back(std::move(report));
  }
  json["applications"] = group.applications;
  return Finish(json);
}

std::string SummaryJson(std::string_view command, KeySource key, const ArchiveCounts& counts,
                        std::size_t found) {
  Json json = Document(command);
  json["key_source"] = KeySourceName(key);
  Json& summary = json["summary"];
  summary["files_read"] = counts.walk.files_read;
  summary["reports_decoded"] = counts.reports.reports_decoded;
  summary[command == "match" ? "matches" : "groups"] = found;
  Json& skipped = summary["skipped"];
  const auto add = [](Json& object) {
    return [&object](const CountWords& words, std::size_t count) { object[words.json] = count; };
  };
  ForEachCount(counts.reports.files_skipped, kFileSkipWords, add(skipped));
  ForEachCount(counts.reports.faults, kReportFaultWords, add(skipped));
  summary["unreadable"] = counts.walk.unreadable;
  summary["unverified"] = counts.reports.unverified;
  summary["mails_read"] = counts.reports.mails_read;
  Json& unread = summary["unread_parts"];
  ForEachCount(
      counts.reports.unread, kUnreadWords,
      [&](const UnreadWords& words, std::size_t count) { unread[words.counted.json] = count; });
  return Finish(json);
}

std::string ErrorJson(std::optional<std::string_view> command, const InspectError& error) {
  Json json = Document(command);
  Json& body = json["error"];
  body["problem"] = ProblemCode(error.problem());
  if (error.source().empty()) {
    body["source"] = nullptr;
  } else {
    AddName(body, "source", error.source());
  }
  body["line"] = LineOrNull(error.line());
  body["message"] = error.what();
  return Finish(json);
}
