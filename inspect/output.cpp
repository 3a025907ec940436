#include "inspect/output.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "inspect/cpu_meaning.h"

namespace {

// The version of the JSON shape, raised only if a field ever changes meaning.
constexpr int kJsonFormat = 1;

constexpr std::size_t kLabelWidth = 15;
constexpr std::size_t kTextWidth = 79;

// ---- JSON ----------------------------------------------------------------

// The length of the valid UTF-8 sequence at `at`, or 0 (RFC 3629: no overlong
// forms, no surrogates, nothing above U+10FFFF).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    return 1;
  }
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (text.size() - at < length) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(at + i);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) {
      return 0;
    }
  }
  return length;
}

class JsonWriter {
 public:
  JsonWriter& BeginObject() { return Open('{'); }
  JsonWriter& EndObject() { return Close('}'); }
  JsonWriter& BeginArray() { return Open('['); }
  JsonWriter& EndArray() { return Close(']'); }

  JsonWriter& Key(std::string_view key) {
    Separate();
    text_ += JsonQuote(key);
    text_ += ':';
    after_key_ = true;
    return *this;
  }
  JsonWriter& String(std::string_view value) {
    Separate();
    text_ += JsonQuote(value);
    return *this;
  }
  JsonWriter& Number(std::uint64_t value) {
    Separate();
    text_ += std::to_string(value);
    return *this;
  }
  JsonWriter& Bool(bool value) {
    Separate();
    text_ += value ? "true" : "false";
    return *this;
  }
  JsonWriter& Null() {
    Separate();
    text_ += "null";
    return *this;
  }
  // A line number, or null for "no particular line".
  JsonWriter& Line(std::size_t line) { return line == 0 ? Null() : Number(line); }
  JsonWriter& Strings(const std::vector<std::string>& values) {
    BeginArray();
    for (const std::string& value : values) {
      String(value);
    }
    return EndArray();
  }

  std::string Finish() { return std::move(text_) + "\n"; }

 private:
  JsonWriter& Open(char bracket) {
    Separate();
    text_ += bracket;
    first_.push_back(true);
    return *this;
  }
  JsonWriter& Close(char bracket) {
    text_ += bracket;
    first_.pop_back();
    return *this;
  }
  // A comma before every value of an array or member of an object but the
  // first; none between a key and its value.
  void Separate() {
    if (after_key_) {
      after_key_ = false;
      return;
    }
    if (!first_.empty()) {
      if (!first_.back()) {
        text_ += ',';
      }
      first_.back() = false;
    }
  }

  std::string text_;
  std::vector<bool> first_;
  bool after_key_ = false;
};

}  // namespace

std::vector<std::string> FormattedAddresses(const std::vector<std::string>& addresses) {
  std::vector<std::string> formatted;
  formatted.reserve(addresses.size());
  for (const std::string& address : addresses) {
    formatted.push_back(FormatAddress(address));
  }
  return formatted;
}

namespace {

std::string Hex8(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text;
}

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
  if (decoded.addresses_split) {
    json.Strings(FormattedAddresses(decoded.addresses));
  } else {
    json.Null();
  }
  json.Key("address_group").String(FormatAddress(decoded.address_group));
  const CpuVersion version = DecodeCpuVersion(decoded.eax);
  json.Key("cpu")
      .BeginObject()
      .Key("signature")
      .String(decoded.cpu_signature)
      .Key("edx")
      .String(Hex8(decoded.edx))
      .Key("eax")
      .String(Hex8(decoded.eax))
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

void BeginDocument(JsonWriter& json, std::string_view command) {
  json.BeginObject().Key("format").Number(kJsonFormat).Key("command");
  if (command.empty()) {
    json.Null();
  } else {
    json.String(command);
  }
}

// ---- Text ----------------------------------------------------------------

std::string Label(std::string_view label) {
  std::string text(label);
  text.resize(kLabelWidth, ' ');
  return text;
}

// Spaces as wide as a label, for the lines that continue a labelled one.
std::string Continuation() {
  return std::string(kLabelWidth, ' ');
}

std::string LineRange(std::size_t first, std::size_t last) {
  if (first == last) {
    return "line " + std::to_string(first);
  }
  return "lines " + std::to_string(first) + " to " + std::to_string(last);
}

std::string DigestSummary(const ParsedReport& report) {
  if (report.digest) {
    return "matches (line " + std::to_string(report.digest->line) + ")";
  }
  return "none in the report: the fingerprint could not be checked for transcription errors";
}

// Words after a label, wrapped to the text width under the label's column.
std::string Wrapped(std::string_view label, std::string_view lead,
                    const std::vector<std::string>& words) {
  std::string text = Label(label) + std::string(lead);
  std::size_t column = text.size();
  const std::string indent = Continuation() + std::string(lead.size(), ' ');
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i != 0 && column + 1 + words[i].size() > kTextWidth) {
      text += "\n" + indent;
      column = indent.size();
    } else if (i != 0) {
      text += ' ';
      ++column;
    }
    text += words[i];
    column += words[i].size();
  }
  return text + "\n";
}

std::string Hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

std::string CpuLines(const DecodedFingerprint& decoded) {
  const CpuVersion version = DecodeCpuVersion(decoded.eax);
  std::string text = Label("CPU signature") + decoded.cpu_signature + "\n";
  text += Label("  version") + Hex8(decoded.eax) + ": family " + std::to_string(version.family) +
          " (" + Hex(version.family) + "), model " + std::to_string(version.model) + " (" +
          Hex(version.model) + "), stepping " + std::to_string(version.stepping) + "\n";
  const std::vector<std::string> features = CpuFeatureNames(decoded.edx);
  text += Wrapped("  features", Hex8(decoded.edx) + ": ",
                  features.empty() ? std::vector<std::string>{"(none)"} : features);
  return text;
}

std::string AddressLines(const DecodedFingerprint& decoded) {
  if (!decoded.addresses_split) {
    return Label("Addresses") + "not split: addresses of different lengths, joined\n" +
           Continuation() + FormatAddress(decoded.address_group) + "\n";
  }
  std::string text;
  for (std::size_t i = 0; i < decoded.addresses.size(); ++i) {
    text +=
        (i == 0 ? Label("Addresses") : Continuation()) + FormatAddress(decoded.addresses[i]) + "\n";
  }
  return text;
}

std::string AddressList(std::string_view label, std::string_view kind,
                        const std::vector<std::string>& addresses) {
  std::string text;
  const std::string lead = std::string(kind) + std::string(10 - kind.size(), ' ');
  if (addresses.empty()) {
    return Label(label) + lead + "(none)\n";
  }
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    text += (i == 0 ? Label(label) + lead : Continuation() + std::string(10, ' ')) +
            FormatAddress(addresses[i]) + "\n";
  }
  return text;
}

std::string SameOrBoth(std::string_view label, bool same, const std::string& a,
                       const std::string& b) {
  if (same) {
    return Label(label) + "same      " + a + "\n";
  }
  return Label(label) + "differs   A " + a + "\n" + Continuation() + "          B " + b + "\n";
}
std::string_view DifferenceText(Difference difference) {
  switch (difference) {
    case Difference::kUuid:
      return "the product UUID differs";
    case Difference::kCpu:
      return "the processor signature differs";
    case Difference::kNoCommonAddress:
      return "no adapter address is in common";
  }
  return "unknown";
}

// The stable codes of the JSON document's "reasons".
std::string_view DifferenceCode(Difference difference) {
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

std::string Verdict(const Comparison& comparison) {
  if (comparison.same_machine) {
    std::string text = "Same machine: same product UUID and processor signature";
    if (comparison.addresses) {
      const AddressOverlap& overlap = *comparison.addresses;
      text += ", " + std::to_string(overlap.common.size()) + " adapter address" +
              (overlap.common.size() == 1 ? "" : "es") + " in common";
      if (!overlap.only_a.empty() || !overlap.only_b.empty()) {
        text += " (" + std::to_string(overlap.only_a.size()) + " only in A, " +
                std::to_string(overlap.only_b.size()) + " only in B)";
      }
    } else {
      text += comparison.same_address_group ? ", same addresses"
                                            : "; the addresses could not be compared";
    }
    return text + ".\n";
  }
  std::vector<std::string> reasons;
  for (const Difference difference : comparison.differences) {
    reasons.emplace_back(DifferenceText(difference));
  }
  std::string text = "Different machines: ";
  for (std::size_t i = 0; i < reasons.size(); ++i) {
    text += (i == 0 ? "" : (i + 1 == reasons.size() ? " and " : ", ")) + reasons[i];
  }
  return text + ".\n";
}

std::string SourceLine(std::string_view label, const NamedInspection& named) {
  const ParsedReport& report = named.inspection.report;
  return Label(label) + named.source + ": fingerprint on " +
         LineRange(report.first_line, report.last_line) + ", MD5Check " +
         (report.digest ? "matches" : "absent (not verified)") + "\n";
}

}  // namespace

std::string JsonQuote(std::string_view text) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  std::string quoted = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c >= 0x80) {
      const std::size_t length = Utf8SequenceLength(text, at);
      if (length == 0) {
        quoted += "\\ufffd";
        ++at;
      } else {
        quoted.append(text.substr(at, length));
        at += length;
      }
      continue;
    }
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\t':
        quoted += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          quoted += "\\u00";
          quoted += kHexDigits[c >> 4];
          quoted += kHexDigits[c & 0x0F];
        } else {
          quoted += static_cast<char>(c);
        }
    }
    ++at;
  }
  return quoted + "\"";
}

std::string ShowText(const NamedInspection& named) {
  const ParsedReport& report = named.inspection.report;
  const DecodedFingerprint& decoded = named.inspection.decoded;
  std::string text;
  text += Label("Report") + named.source + "\n";
  text += Label("Fingerprint") + std::to_string(report.fingerprint.size()) + " characters on " +
          LineRange(report.first_line, report.last_line) + "\n";
  text += Label("MD5Check") + DigestSummary(report) + "\n";
  text += Label("Product UUID") + FormatUuid(decoded.uuid) + "\n";
  text += AddressLines(decoded);
  text += CpuLines(decoded);
  return text;
}

std::string CompareText(const NamedInspection& a, const NamedInspection& b,
                        const Comparison& comparison) {
  const DecodedFingerprint& left = a.inspection.decoded;
  const DecodedFingerprint& right = b.inspection.decoded;
  std::string text = Verdict(comparison);
  text += SameOrBoth("Product UUID", comparison.same_uuid, FormatUuid(left.uuid),
                     FormatUuid(right.uuid));
  text += SameOrBoth("CPU signature", comparison.same_cpu, left.cpu_signature, right.cpu_signature);
  if (comparison.addresses) {
    text += AddressList("Addresses", "in both", comparison.addresses->common);
    text += AddressList("", "only A", comparison.addresses->only_a);
    text += AddressList("", "only B", comparison.addresses->only_b);
  } else {
    text += SameOrBoth("Addresses", comparison.same_address_group,
                       FormatAddress(left.address_group), FormatAddress(right.address_group));
    text += Continuation() + "(not split into addresses: addresses of different lengths)\n";
  }
  text += SourceLine("A", a);
  text += SourceLine("B", b);
  return text;
}

std::string ShowJson(const NamedInspection& named, KeySource key) {
  JsonWriter json;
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
  for (const Difference difference : comparison.differences) {
    json.String(DifferenceCode(difference));
  }
  json.EndArray();
  json.Key("uuid").BeginObject().Key("same").Bool(comparison.same_uuid).EndObject();
  json.Key("cpu").BeginObject().Key("same").Bool(comparison.same_cpu).EndObject();
  json.Key("addresses").BeginObject();
  json.Key("determined").Bool(comparison.addresses.has_value());
  json.Key("same_group").Bool(comparison.same_address_group);
  if (comparison.addresses) {
    json.Key("common").Strings(FormattedAddresses(comparison.addresses->common));
    json.Key("only_a").Strings(FormattedAddresses(comparison.addresses->only_a));
    json.Key("only_b").Strings(FormattedAddresses(comparison.addresses->only_b));
  } else {
    json.Key("common").Null().Key("only_a").Null().Key("only_b").Null();
  }
  json.EndObject();
  json.Key("a").BeginObject();
  WriteReportMembers(json, a);
  json.EndObject();
  json.Key("b").BeginObject();
  WriteReportMembers(json, b);
  json.EndObject();
  return json.EndObject().Finish();
}

std::string ErrorJson(std::string_view command, std::string_view source,
                      const InspectError& error) {
  JsonWriter json;
  BeginDocument(json, command);
  json.Key("error").BeginObject();
  json.Key("problem").String(ProblemCode(error.problem()));
  json.Key("source");
  if (source.empty()) {
    json.Null();
  } else {
    json.String(source);
  }
  json.Key("line").Line(error.line());
  json.Key("message").String(error.what());
  json.EndObject();
  return json.EndObject().Finish();
}
