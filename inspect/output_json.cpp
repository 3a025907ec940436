// The JSON renderings of fingerprint-inspect's results and errors.
#include "base/hex.h"
#include "inspect/cpu_meaning.h"
#include "inspect/json_writer.h"
#include "inspect/output.h"

namespace {

// The members describing one report, shared by "show" and by both sides of
// "compare".
void WriteReportMembers(JsonWriter& json, const NamedInspection& named) {
  const ParsedReport& report = named.inspection.report;
  const DecodedFingerprint& decoded = named.inspection.decoded;
  json.Key("source").String(named.source);
  json.Key("fingerprint")
      .BeginObject()
      .Key("text")
      .String(report.fingerprint)
      .Key("length")
      .Number(report.fingerprint.size())
      .Key("first_line")
      .Number(report.first_line)
      .Key("last_line")
      .Number(report.last_line)
      .EndObject();
  json.Key("digest").BeginObject();
  // A digest that is present is written as a match; nothing is compared here. Both branches write
  // the same three keys, so a reader tells the cases apart by `status` and not by a missing
  // member.
  if (report.digest) {
    json.Key("status").String("match");
    json.Key("value").String(report.digest->value);
    json.Key("line").Number(report.digest->line);
  } else {
    json.Key("status").String("absent");
    json.Key("value").Null();
    json.Key("line").Null();
  }
  json.EndObject();
  json.Key("uuid").String(FormatUuid(decoded.uuid));
  json.Key("addresses");
  // Null says that the address group was not split into addresses, which an empty array would
  // hide. The joined group follows under `address_group` in either case.
  if (decoded.addresses_split) {
    json.Strings(FormattedAddresses(decoded.addresses));
  } else {
    json.Null();
  }
  json.Key("address_group").String(FormatAddress(decoded.address_group));
  // Family, model and stepping come from the `eax` word and the feature names from the `edx` word.
  // Both raw words are written beside them, so a reader can repeat the decoding.
  const CpuVersion version = DecodeCpuVersion(decoded.eax);
  json.Key("cpu")
      .BeginObject()
      .Key("signature")
      .String(decoded.cpu_signature)
      .Key("edx")
      .String(HexUpperWord(decoded.edx))
      .Key("eax")
      .String(HexUpperWord(decoded.eax))
      .Key("family")
      .Number(version.family)
      .Key("model")
      .Number(version.model)
      .Key("stepping")
      .Number(version.stepping)
      .Key("features")
      .Strings(CpuFeatureNames(decoded.edx))
      .EndObject();
}

// The stable codes of the JSON document's "reasons".
std::string_view DifferenceCode(Difference difference) {
  // There is no default case, so a compiler that warns about unhandled enumerators can point here
  // when one is added. The return after the switch covers a value outside the three.
  switch (difference) {
    case Difference::kUuid:
      return "uuid-differs";
    case Difference::kCpu:
      return "cpu-differs";
    case Difference::kNoCommonAddress:
      return "no-common-address";
  }
  return "unknown";
}

}  // namespace

std::vector<std::string> FormattedAddresses(const std::vector<std::string>& addresses) {
  std::vector<std::string> formatted;
  formatted.reserve(addresses.size());
  for (const std::string& address : addresses) {
    formatted.push_back(FormatAddress(address));
  }
  return formatted;
}

void WriteAddressComparison(JsonWriter& json, const Comparison& comparison, std::string_view only_a,
                            std::string_view only_b) {
  // Writes the key as well as the object, so the caller must have an object open and no key
  // pending.
  json.Key("addresses").BeginObject();
  json.Key("determined").Bool(comparison.addresses.has_value());
  json.Key("same_group").Bool(comparison.same_address_group);
  if (comparison.addresses) {
    json.Key("common").Strings(FormattedAddresses(comparison.addresses->common));
    json.Key(only_a).Strings(FormattedAddresses(comparison.addresses->only_a));
    json.Key(only_b).Strings(FormattedAddresses(comparison.addresses->only_b));
  } else {
    // The keys stay when the addresses were not compared. Empty arrays here would claim that
    // neither side has an address of its own.
    json.Key("common").Null().Key(only_a).Null().Key(only_b).Null();
  }
  json.EndObject();
}

std::string ShowJson(const NamedInspection& named, KeySource key) {
  JsonWriter json;
  // BeginDocument leaves the outermost object open. The last EndObject closes it, so everything
  // written in between must be balanced.
  BeginDocument(json, "show");
  json.Key("key_source").String(KeySourceName(key));
  WriteReportMembers(json, named);
  return json.EndObject().Finish();
}

std::string CompareJson(const NamedInspection& a, const NamedInspection& b,
                        const Comparison& comparison, KeySource key) {
  JsonWriter json;
  BeginDocument(json, "compare");
  json.Key("key_source").String(KeySourceName(key));
  json.Key("verdict").String(comparison.same_machine ? "same-machine" : "different-machines");
  json.Key("reasons").BeginArray();
  // The array is written even when there are no differences, so `reasons` is then empty rather
  // than absent.
  for (const Difference difference : comparison.differences) {
    json.String(DifferenceCode(difference));
  }
  json.EndArray();
  // At the top level `uuid` and `cpu` hold only the outcome of the comparison. The values
  // themselves stand under the same names inside `a` and `b`.
  json.Key("uuid").BeginObject().Key("same").Bool(comparison.same_uuid).EndObject();
  json.Key("cpu").BeginObject().Key("same").Bool(comparison.same_cpu).EndObject();
  WriteAddressComparison(json, comparison, "only_a", "only_b");
  // WriteReportMembers writes bare members, so each side needs an object of its own; without it
  // the keys of the two reports would collide.
  json.Key("a").BeginObject();
  WriteReportMembers(json, a);
  json.EndObject();
  json.Key("b").BeginObject();
  WriteReportMembers(json, b);
  json.EndObject();
  return json.EndObject().Finish();
}

std::string ErrorJson(std::string_view command, const InspectError& error) {
  JsonWriter json;
  BeginDocument(json, command);
  json.Key("error").BeginObject();
  json.Key("problem").String(ProblemCode(error.problem()));
  json.Key("source");
  // An error that concerns no input has an empty source, which is written as null so that it
  // cannot be taken for a file name.
  if (error.source().empty()) {
    json.Null();
  } else {
    json.String(error.source());
  }
  json.Key("line").Line(error.line());
  json.Key("message").String(error.what());
  json.EndObject();
  return json.EndObject().Finish();
}
