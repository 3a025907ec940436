// The text renderings of fingerprint-inspect's results, for people.
#include "inspect/present/text_output.h"

#include <array>
#include <cstdio>

#include "base/hex.h"
#include "inspect/decide/cpu_meaning.h"
#include "inspect/decide/machine_groups.h"
#include "inspect/present/formatting.h"
#include "inspect/text/escape.h"
#include "inspect/text/names.h"

namespace {

// The columns: a label padded to kLabelWidth, then its value.
constexpr std::size_t kLabelWidth = 15;
// Only Wrapped keeps to this width. Lines built elsewhere, such as those with file names or mail
// subjects, can run longer.
constexpr std::size_t kTextWidth = 79;

// The resize pads a short label and would cut one longer than kLabelWidth. The longest in use, "
// architecture", has 14 characters and so keeps one space before its value. An empty label gives a
// blank column, which some callers use for continued lines.
std::string Label(std::string_view label) {
  std::string text(label);
  text.resize(kLabelWidth, ' ');
  return text;
}

// Spaces as wide as a label, for the lines that continue a labelled one.
std::string Continuation() {
  return std::string(kLabelWidth, ' ');
}

// Nothing is compared here: a digest that is present is reported as matching, with the line it
// stands on.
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
  // The text has no line end yet, so its size is also the column reached. From here on the two
  // differ, and `column` must be updated with each piece that is added.
  std::size_t column = text.size();
  // Later lines start under the first word, not under the lead. With the label's 15 columns and a
  // lead of 10, such as eight hex digits and ": ", that is after 25 spaces.
  const std::string indent = Continuation() + std::string(lead.size(), ' ');
  for (std::size_t i = 0; i < words.size(); ++i) {
    // The 1 is the space before the word. At column 70 a word of 8 characters ends at 79 and
    // stays, while one of 9 moves to the next line. The first word stays beside the lead whatever
    // its length, and a word is never split.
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
  // Enough for "0x", the eight digits of a 32-bit value and the terminating null.
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

// A field of MIDR_EL1 as its digits are read: 0x41, 0xD0C.
std::string HexDigits(unsigned value, int digits) {
  char text[16];
  // The `*` takes the width from `digits`, and the 0 flag fills with zeros: 0xC with 3 digits
  // gives "0x00C". The width is a minimum, so a larger value is not cut.
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

// The version word of a 64-bit Arm signature as the processor's name, with
// the codes it was found by, and the fixed features word.
std::string ArmCpuLines(const DecodedFingerprint& decoded) {
  const ArmProcessor processor = DecodeMidr(decoded.eax);
  std::string text = Label("CPU signature") + decoded.cpu_signature + "\n";
  text += Label("  architecture") + "arm64 (the version word is MIDR_EL1)\n";
  const std::string implementer = processor.implementer_name.empty()
                                      ? std::string("unknown implementer")
                                      : std::string(processor.implementer_name);
  const std::string part =
      processor.part_name.empty() ? std::string("unknown part") : std::string(processor.part_name);
  // Variant and revision are written in Arm's rNpM form: variant 1 with revision 0 gives "r1p0".
  // The numeric codes follow even when the names are known, so an unknown part can still be looked
  // up.
  text += Label("  version") + HexUpperWord(decoded.eax) + ": " + implementer + " " + part + " r" +
          std::to_string(processor.variant) + "p" + std::to_string(processor.revision) +
          " (implementer " + HexDigits(processor.implementer, 2) + ", part " +
          HexDigits(processor.part, 3) + ")\n";
  text += Label("  features") + HexUpperWord(decoded.edx) +
          (decoded.edx == kArm64FeaturesWord ? ": none (a fixed word on arm64)\n"
                                             : ": not the fixed word of arm64 (00000000)\n");
  return text;
}

std::string CpuLines(const DecodedFingerprint& decoded) {
  // The architecture must be settled first, because the same `eax` word is read as MIDR_EL1 on
  // arm64 and as family, model and stepping otherwise.
  if (SignatureArchitecture(decoded.eax) == CpuArchitecture::kArm64) {
    return ArmCpuLines(decoded);
  }
  const CpuVersion version = DecodeCpuVersion(decoded.eax);
  std::string text = Label("CPU signature") + decoded.cpu_signature + "\n";
  text += Label("  version") + HexUpperWord(decoded.eax) + ": family " +
          std::to_string(version.family) + " (" + Hex(version.family) + "), model " +
          std::to_string(version.model) + " (" + Hex(version.model) + "), stepping " +
          std::to_string(version.stepping) + "\n";
  const std::vector<std::string> features = CpuFeatureNames(decoded.edx);
  // The placeholder goes in as a word of its own, so Wrapped still writes something after the raw
  // features word when no feature is named.
  text += Wrapped("  features", HexUpperWord(decoded.edx) + ": ",
                  features.empty() ? std::vector<std::string>{"(none)"} : features);
  return text;
}

std::string AddressLines(const DecodedFingerprint& decoded) {
  // Without a split there are no separate addresses to list, so the joined group is shown whole on
  // a line of its own under the explanation.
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
  // The kind is padded to ten columns, so it must not be longer than that: the subtraction is
  // unsigned and would wrap round. "in both" gets three spaces. The addresses then line up with
  // the values that SameOrBoth writes.
  const std::string lead = std::string(kind) + std::string(10 - kind.size(), ' ');
  if (addresses.empty()) {
    return Label(label) + lead + "(none)\n";
  }
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    // Only the first address carries the label and the kind. The others get blanks of the same
    // total width, 25 columns.
    text += (i == 0 ? Label(label) + lead : Continuation() + std::string(10, ' ')) +
            FormatAddress(addresses[i]) + "\n";
  }
  return text;
}

std::string SameOrBoth(std::string_view label, bool same, const std::string& a,
                       const std::string& b) {
  // When both sides agree, one value is enough and `a` stands for both. "same" and "differs" are
  // each padded to ten columns, and the B line starts with ten spaces, so A and B stand one above
  // the other.
  if (same) {
    return Label(label) + "same      " + a + "\n";
  }
  return Label(label) + "differs   A " + a + "\n" + Continuation() + "          B " + b + "\n";
}

std::string_view DifferenceText(Difference difference) {
  static constexpr std::array<std::string_view, 3> kTexts = {"the product UUID differs",
                                                             "the processor signature differs",
                                                             "no adapter address is in common"};
  // This ties the number of texts to the last enumerator. It does not check their order, which has
  // to follow the enumeration.
  static_assert(kTexts.size() == static_cast<std::size_t>(Difference::kNoCommonAddress) + 1);
  return NameOf(kTexts, difference);
}

std::string Verdict(const Comparison& comparison) {
  // The decision is already made in `comparison`; this only puts it into words. A shared machine
  // may still have addresses on one side only, so the overlap is spelled out as well.
  if (comparison.same_machine) {
    std::string text = "Same machine: same product UUID and processor signature";
    if (comparison.addresses) {
      const AddressOverlap& overlap = *comparison.addresses;
      text += ", " + std::to_string(overlap.common.size()) + " adapter address" +
              (overlap.common.size() == 1 ? "" : "es") + " in common";
      // Once one side has an address of its own, both numbers are given, zero included: "2 adapter
      // addresses in common (1 only in A, 0 only in B)". When neither has one, the parenthesis is
      // left out.
      if (!overlap.only_a.empty() || !overlap.only_b.empty()) {
        text += " (" + std::to_string(overlap.only_a.size()) + " only in A, " +
                std::to_string(overlap.only_b.size()) + " only in B)";
      }
    } else {
      // Equal groups show that the addresses are the same even though they were not split. Groups
      // that differ may still share an address, so nothing more is claimed for them.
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
    // Three reasons read "x, y and z" and two read "x and y". The last one gets " and ", but a
    // single reason is caught by the first test and gets no separator.
    text += (i == 0 ? "" : (i + 1 == reasons.size() ? " and " : ", ")) + reasons[i];
  }
  return text + ".\n";
}

std::string SourceLine(std::string_view label, const NamedInspection& named) {
  const ParsedReport& report = named.inspection.report;
  return Label(label) + EscapeForTerminal(named.source) + ": fingerprint on " +
         LineRange(report.first_line, report.last_line) + ", MD5Check " +
         (report.digest ? "matches" : "absent (not verified)") + "\n";
}

std::string Joined(const std::vector<std::string>& texts, std::string_view separator) {
  std::string joined;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    joined.append(i == 0 ? "" : separator).append(texts[i]);
  }
  return joined;
}

// "FILE:LINE", or for a message of an Outlook data file, which has no
// lines, "FILE:FOLDER:#N": its folder and its number in the folder; for an
// entry of an archive saved on its own, "FILE:PATH", its path there.
std::string Place(const ArchivedReport& report) {
  const MailOrigin* mail = report.mail.get();
  // The message number is tested first, because a numbered message has a folder too and would
  // otherwise lose its number. A report with no mail, or with a mail that has neither, falls back
  // to its line. Message 12 of Inbox in a.pst gives "a.pst:Inbox:#12".
  const std::string where =
      mail != nullptr && mail->folder_message != 0
          ? EscapeForTerminal(mail->folder) + ":#" + std::to_string(mail->folder_message)
      : mail != nullptr && !mail->folder.empty() ? EscapeForTerminal(mail->folder)
                                                 : std::to_string(report.line);
  return EscapeForTerminal(report.source) + ":" + where +
         (report.verified ? "" : " (no MD5Check line: unverified)");
}

// Declared ahead because PlaceAndMail uses it before its definition.
std::string MailSuffix(const MailOrigin* mail);

// A report's place, and the mail it came in, on one line.
std::string PlaceAndMail(const ArchivedReport& report) {
  return Place(report) + MailSuffix(report.mail.get());
}

// Zero takes the plural: "0 files", "1 file", "2 files".
std::string Count(std::size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// The mail a report came in, as a vendor finds it in their mail program:
// its date, sender, subject and Message-ID, and in an mbox the line its
// "From " line stands on. Each line starts with `indent`.
std::string MailLines(const MailOrigin& mail, const std::string& indent) {
  std::string text;
  // Fields the mail does not have are left out instead of being shown blank. Each name is padded
  // to twelve columns, as are the two written below, so the values line up.
  const auto line = [&](std::string_view name, const std::string& value) {
    if (!value.empty()) {
      text += indent + std::string(name) + EscapeForTerminal(value) + "\n";
    }
  };
  line("Date:       ", mail.date);
  line("From:       ", mail.from);
  line("Subject:    ", mail.subject);
  line("Message-ID: ", mail.message_id);
  if (mail.mbox_line != 0) {
    text += indent + "mbox line:  " + std::to_string(mail.mbox_line) + "\n";
  }
  if (mail.folder_message != 0) {
    text += indent + "Folder:     " + EscapeForTerminal(mail.folder) + ", message " +
            std::to_string(mail.folder_message) + "\n";
  }
  return text;
}

// The same on the end of a line: "; mail: of DATE, from FROM, "SUBJECT",
// MESSAGE-ID, mbox line N", leaving out what the mail does not have.
std::string MailSuffix(const MailOrigin* mail) {
  if (mail == nullptr) {
    return {};
  }
  std::string text;
  // The first part that exists opens the suffix and later ones follow a comma, whichever fields
  // are missing. A mail with none of them gives an empty string, so the caller's line stays as it
  // was. The folder is not repeated here, since both callers have already written Place.
  const auto add = [&](const std::string& part) {
    text += (text.empty() ? "; mail: " : ", ") + part;
  };
  if (!mail->date.empty()) {
    add("of " + EscapeForTerminal(mail->date));
  }
  if (!mail->from.empty()) {
    add("from " + EscapeForTerminal(mail->from));
  }
  if (!mail->subject.empty()) {
    add("\"" + EscapeForTerminal(mail->subject) + "\"");
  }
  if (!mail->message_id.empty()) {
    add(EscapeForTerminal(mail->message_id));
  }
  if (mail->mbox_line != 0) {
    add("mbox line " + std::to_string(mail->mbox_line));
  }
  return text;
}

}  // namespace

std::string ShowText(const NamedInspection& named) {
  const ParsedReport& report = named.inspection.report;
  const DecodedFingerprint& decoded = named.inspection.decoded;
  std::string text;
  text += Label("Report") + EscapeForTerminal(named.source) + "\n";
  text += Label("Fingerprint") + std::to_string(report.fingerprint.size()) + " characters on " +
          LineRange(report.first_line, report.last_line) + "\n";
  text += Label("MD5Check") + DigestSummary(report) + "\n";
  text += Label("Product UUID") + FormatUuid(decoded.uuid) + "\n";
  text += AddressLines(decoded);
  text += CpuLines(decoded);
  if (named.mail) {
    // MailLines indents each line by a label's width. Cutting that many characters from the front
    // drops the first indent, and the "Mail" label takes its place. The indent passed in must
    // therefore be exactly kLabelWidth wide.
    text += Label("Mail") + MailLines(*named.mail, Continuation()).substr(kLabelWidth);
  }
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
  // With both sides split, the addresses are shown as three lists, the last two under a blank
  // label. Otherwise only the joined groups can be set against each other, and the line after them
  // says why.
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

namespace {

std::string MatchLine(const ArchiveMatch& match) {
  std::string text = Place(match.archived) + ": ";
  const Comparison& comparison = match.comparison;
  // Without an overlap only the whole groups can be compared. This has to return before the
  // overlap is dereferenced below.
  if (!comparison.addresses) {
    return text + "addresses not compared (an address group could not be split into addresses); " +
           (comparison.same_address_group ? "the same address group" : "another address group") +
           "\n";
  }
  const AddressOverlap& overlap = *comparison.addresses;
  // With nothing on either side alone, the two sets are equal, so their number is enough.
  // Otherwise the addresses that differ are written out and those in common are only counted.
  if (overlap.only_a.empty() && overlap.only_b.empty()) {
    return text + "the same " + Count(overlap.common.size(), "address", "addresses") + "\n";
  }
  text += Count(overlap.common.size(), "address", "addresses") + " in common";
  if (!overlap.only_a.empty()) {
    // In a match, side A is the report being looked up and side B is the archived one, which the
    // text calls "this one".
    text += "; only in REPORT: " + Joined(FormattedAddresses(overlap.only_a), " ");
  }
  if (!overlap.only_b.empty()) {
    text += "; only in this one: " + Joined(FormattedAddresses(overlap.only_b), " ");
  }
  return text + "\n";
}

}  // namespace

std::string MatchText(const ArchiveMatch& match) {
  // Each return of MatchLine ends in a line end. Removing that one character lets the mail follow
  // on the same line before the line end is put back.
  std::string line = MatchLine(match);
  line.pop_back();  // its line end
  return line + MailSuffix(match.archived.mail.get()) + "\n";
}

std::string GroupText(std::size_t number, const std::vector<ArchivedReport>& reports,
                      const MachineGroup& group) {
  const std::vector<std::size_t>& members = group.members;
  // The members are indexes into `reports`, and there must be at least one. The first report's
  // UUID and signature are shown for the whole group.
  const DecodedFingerprint& first = reports[members.front()].decoded;
  std::string text = Label("Machine") + std::to_string(number) + ", in " +
                     std::to_string(members.size()) + " reports";
  // The applications are mentioned only when their number differs from that of the reports: five
  // reports from three applications read "in 5 reports of 3 applications (a thread of mail is
  // one)".
  if (group.applications != members.size()) {
    text += " of " + Count(group.applications, "application", "applications") +
            " (a thread of mail is one)";
  }
  text += "\n";
  text += Label("Product UUID") + FormatUuid(first.uuid) + "\n";
  text += Label("CPU signature") + first.cpu_signature + "\n";
  const GroupAddresses all = AddressesOf(reports, members);
  std::vector<std::string> lines = FormattedAddresses(all.addresses);
  // Inside this loop `group` is an address group and hides the MachineGroup parameter. Groups that
  // were not split follow the single addresses in the same list, each with a note.
  for (const std::string& group : all.unsplit) {
    lines.push_back(FormatAddress(group) + " (not split: addresses of different lengths)");
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Only the first line names the block; an empty label keeps the rest in the value column.
    text += Label(i == 0 ? "Addresses" : "") + lines[i] + "\n";
  }
  for (std::size_t i = 0; i < members.size(); ++i) {
    text += Label(i == 0 ? "Reports" : "") + PlaceAndMail(reports[members[i]]) + "\n";
  }
  return text;
}

namespace {

// What of the mails could not be read, each under its own name; nothing when
// all was read.
std::string UnreadParts(const ReportCounts& counts) {
  std::string text;
  ForEachCount(counts.unread, kUnreadWords, [&](const UnreadWords& words, std::size_t count) {
    if (count != 0) {
      // The leading comma is right even for the first entry, because SummaryText puts this
      // directly after Skipped, whose list is never empty.
      text += ", " + Count(count, words.counted.one, words.counted.many);
    }
  });
  return text;
}

// What was skipped: every kind, counted or not.
std::string Skipped(const ReportCounts& counts) {
  std::string text;
  const auto add = [&](const CountWords& words, std::size_t count) {
    // Zero counts are written too, such as "0 malformed reports", so the summary has the same six
    // entries on each run.
    text += (text.empty() ? "" : ", ") + Count(count, words.one, words.many);
  };
  ForEachCount(counts.files_skipped, kFileSkipWords, add);
  ForEachCount(counts.faults, kReportFaultWords, add);
  return text;
}

}  // namespace

std::string SummaryText(std::string_view command, const ArchiveCounts& counts, std::size_t found) {
  // The parentheses appear only for counts above zero. Twelve files with three mails and five
  // reports, one without a digest, start "12 files read (3 mails), 5 reports decoded (1 without an
  // MD5Check line: unverified)". Any command but "match" has `found` counted as machines.
  return Count(counts.walk.files_read, "file", "files") + " read" +
         (counts.reports.mails_read == 0
              ? std::string()
              : " (" + Count(counts.reports.mails_read, "mail", "mails") + ")") +
         ", " + Count(counts.reports.reports_decoded, "report", "reports") + " decoded" +
         (counts.reports.unverified == 0 ? std::string()
                                         : " (" + std::to_string(counts.reports.unverified) +
                                               " without an MD5Check line: unverified)") +
         ", " +
         (command == "match" ? Count(found, "match", "matches")
                             : Count(found, "machine", "machines") + " in several applications") +
         "; skipped: " + Skipped(counts.reports) + UnreadParts(counts.reports) + "; " +
         Count(counts.walk.unreadable, "file or folder", "files or folders") + " unreadable\n";
}

std::string ErrorText(const InspectError& error) {
  std::string text = std::string(kProgram) + ": ";
  // The line is only given together with a source: "FILE:12: " before the message, or "FILE: "
  // when the line is 0. Without a source the message follows the program's name directly.
  if (!error.source().empty()) {
    text.append(EscapeForTerminal(error.source())).append(":");
    if (error.line() != 0) {
      text.append(std::to_string(error.line())).append(":");
    }
    text.append(" ");
  }
  // A message may hold a file name.
  text.append(EscapeForTerminal(error.what())).append("\n");
  if (error.problem() == Problem::kUsage) {
    text.append("Try '").append(kProgram).append(" --help'.\n");
  }
  return text;
}

std::string UnreadPartText(const UnreadPart& part) {
  // The reason serves as an index into kUnreadWords, so it is checked against the table's size
  // before use. A value beyond the last row is written as "unknown" instead of being read out of
  // bounds.
  const auto why = static_cast<std::size_t>(part.why);
  std::string text = std::string(kProgram) + ": not read: " + EscapeForTerminal(part.source) + ":" +
                     std::to_string(part.line) + ": " +
                     std::string(why < kUnreadWords.size() ? kUnreadWords[why].why : "unknown");
  if (!part.detail.empty()) {
    text += " (" + EscapeForTerminal(part.detail) + ")";
  }
  // The mail may be null, so it is tested before its Message-ID. One without an ID adds nothing.
  if (part.mail && !part.mail->message_id.empty()) {
    text += ", in the mail " + EscapeForTerminal(part.mail->message_id);
  }
  return text + "\n";
}

std::string WarningText(std::string_view warning) {
  // The whole warning is escaped here, so callers pass file names as they are.
  return std::string(kProgram) + ": warning: " + EscapeForTerminal(warning) + "\n";
}

std::string UnreadableText(const std::string& path, std::string_view reason) {
  return std::string(kProgram) + ": cannot read " + EscapeForTerminal(path) + ": " +
         EscapeForTerminal(reason) + "\n";
}

std::string SkippedText(const std::string& path, std::string_view reason) {
  return std::string(kProgram) + ": skipped " + EscapeForTerminal(path) + ": " +
         EscapeForTerminal(reason) + "\n";
}

std::string UnverifiedWarning(const NamedInspection& named) {
  // The source is left unescaped because WarningText escapes the full text; doing it here as well
  // would escape the name twice.
  return WarningText(named.source +
                     ": the report has no MD5Check line, so the fingerprint could not be "
                     "checked for transcription errors");
}

std::string BuiltInKeyWarning() {
  return WarningText(
      "no key given (--key-file or FINGERPRINT_KEY); decoding with the key this tool was "
      "built with");
}

namespace {

// "512 bytes", "4.0 KiB", "56.7 MiB", "1.2 GiB": one decimal, in the largest
// unit that leaves a whole number before it.
std::string SizeText(std::uint64_t bytes) {
  if (bytes < 1024) {
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  }
  constexpr std::string_view kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
  std::size_t unit = 0;
  std::uint64_t scale = 1024;
  // `scale` is the size in bytes of the current unit, and the two move together. The loop stops at
  // TiB, so larger sizes show as a large number of TiB, and the product compared against never
  // exceeds 2 to the power of 40.
  while (unit + 1 < std::size(kUnits) && bytes >= scale * 1024) {
    scale *= 1024;
    ++unit;
  }
  // Tenths, rounded down, so "1024.0 KiB" never shows for "1.0 MiB".
  const std::uint64_t tenths = bytes / (scale / 1024) * 10 / 1024;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " +
         std::string(kUnits[unit]);
}

}  // namespace

std::string ProgressText(const ReadSoFar& so_far) {
  // No line end is added, unlike in the messages above, so the caller decides how the line is
  // finished.
  return Count(so_far.files_read, "file", "files") + " read (" + SizeText(so_far.bytes_read) +
         "), " + Count(so_far.reports_decoded, "report", "reports") + " decoded";
}

std::string BytesReadText(std::uint64_t bytes) {
  // Like ProgressText, this gives a phrase without a line end.
  return SizeText(bytes) + " read";
}
