#include "inspect/decide/report_store.h"

#include <cstring>
#include <memory>
#include <utility>

namespace {

// Every field in a fixed order: a number as 8 bytes, a text as its length
// (4 bytes) and its bytes, a list as its count and its texts.
class Packer {
 public:
  explicit Packer(std::string& out) : out_(out) {}
  void Number(std::uint64_t value) { out_.append(reinterpret_cast<const char*>(&value), 8); }
  void Text(std::string_view text) {
    const auto length = static_cast<std::uint32_t>(text.size());
    out_.append(reinterpret_cast<const char*>(&length), 4);
    out_.append(text);
  }
  void List(const std::vector<std::string>& texts) {
    Number(texts.size());
    for (const std::string& text : texts) {
      Text(text);
    }
  }

 private:
  std::string& out_;
};

class Unpacker {
 public:
  explicit Unpacker(std::string_view in) : in_(in) {}
  std::uint64_t Number() {
    std::uint64_t value = 0;
    std::memcpy(&value, in_.data() + at_, 8);
    at_ += 8;
    return value;
  }
  std::string_view Text() {
    std::uint32_t length = 0;
    std::memcpy(&length, in_.data() + at_, 4);
    at_ += 4;
    const std::string_view text = in_.substr(at_, length);
    at_ += length;
    return text;
  }
  std::vector<std::string> List() {
    std::vector<std::string> texts(Number());
    for (std::string& text : texts) {
      text = Text();
    }
    return texts;
  }
  void SkipList() {
    for (std::uint64_t count = Number(); count > 0; --count) {
      Text();
    }
  }

 private:
  std::string_view in_;
  std::size_t at_ = 0;
};

// The order of the fields: the identities first, where grouping reads them,
// then the place, then the mail.
void Pack(const ArchivedReport& report, std::string& out) {
  Packer pack(out);
  const DecodedFingerprint& decoded = report.decoded;
  pack.Text(decoded.uuid);
  pack.Text(decoded.cpu_signature);
  pack.Text(decoded.address_group);
  pack.List(decoded.addresses);
  pack.Number(decoded.addresses_split ? 1 : 0);
  pack.Number(decoded.edx);
  pack.Number(decoded.eax);
  pack.Text(report.source);
  pack.Number(report.line);
  pack.Number(report.verified ? 1 : 0);
  pack.Number(report.mail ? 1 : 0);
  if (const MailOrigin* mail = report.mail.get()) {
    pack.Text(mail->message_id);
    pack.Text(mail->in_reply_to);
    pack.List(mail->references);
    pack.Text(mail->date);
    pack.Text(mail->from);
    pack.Text(mail->subject);
    pack.Number(mail->mbox_line);
    pack.Number(mail->first_line);
    pack.List(mail->recipients);
  }
}

// Reads up to the source: what every accessor past the identities skips.
void SkipIdentities(Unpacker& in) {
  in.Text();
  in.Text();
  in.Text();
  in.SkipList();
  in.Number();
  in.Number();
  in.Number();
}

}  // namespace

ReportStore::ReportStore(const std::vector<ArchivedReport>& reports) {
  packed_.reserve(reports.size());
  for (const ArchivedReport& report : reports) {
    Add(report);
  }
}

void ReportStore::Add(const ArchivedReport& report) {
  std::string packed;
  Pack(report, packed);
  packed.shrink_to_fit();
  packed_.push_back(std::move(packed));
}

ArchivedReport ReportStore::Get(std::size_t index) const {
  Unpacker in(packed_[index]);
  ArchivedReport report;
  DecodedFingerprint& decoded = report.decoded;
  decoded.uuid = in.Text();
  decoded.cpu_signature = in.Text();
  decoded.address_group = in.Text();
  decoded.addresses = in.List();
  decoded.addresses_split = in.Number() != 0;
  decoded.edx = static_cast<std::uint32_t>(in.Number());
  decoded.eax = static_cast<std::uint32_t>(in.Number());
  report.source = in.Text();
  report.line = in.Number();
  report.verified = in.Number() != 0;
  if (in.Number() != 0) {
    auto mail = std::make_shared<MailOrigin>();
    mail->message_id = in.Text();
    mail->in_reply_to = in.Text();
    mail->references = in.List();
    mail->date = in.Text();
    mail->from = in.Text();
    mail->subject = in.Text();
    mail->mbox_line = in.Number();
    mail->first_line = in.Number();
    mail->recipients = in.List();
    report.mail = std::move(mail);
  }
  return report;
}

std::string_view ReportStore::Uuid(std::size_t index) const {
  return Unpacker(packed_[index]).Text();
}

std::string_view ReportStore::CpuSignature(std::size_t index) const {
  Unpacker in(packed_[index]);
  in.Text();
  return in.Text();
}

std::string_view ReportStore::Source(std::size_t index) const {
  Unpacker in(packed_[index]);
  SkipIdentities(in);
  return in.Text();
}

std::size_t ReportStore::Line(std::size_t index) const {
  Unpacker in(packed_[index]);
  SkipIdentities(in);
  in.Text();
  return in.Number();
}

std::vector<std::string_view> ReportStore::MailIds(std::size_t index) const {
  Unpacker in(packed_[index]);
  SkipIdentities(in);
  in.Text();
  in.Number();
  in.Number();
  std::vector<std::string_view> ids;
  if (in.Number() != 0) {
    ids.push_back(in.Text());
    ids.push_back(in.Text());
    for (std::uint64_t count = in.Number(); count > 0; --count) {
      ids.push_back(in.Text());
    }
  }
  return ids;
}

MailParties ReportStore::Parties(std::size_t index) const {
  Unpacker in(packed_[index]);
  SkipIdentities(in);
  in.Text();
  in.Number();
  in.Number();
  MailParties parties;
  if (in.Number() != 0) {
    in.Text();
    in.Text();
    in.SkipList();
    in.Text();
    parties.from = in.Text();
    in.Text();
    in.Number();
    in.Number();
    for (std::uint64_t count = in.Number(); count > 0; --count) {
      parties.recipients.push_back(in.Text());
    }
  }
  return parties;
}
