#include "inspect/decide/report_store.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace {

// Records are laid one after another in blocks, the first of 64 KiB and
// each next one twice the last up to 1 MiB: the blocks are mapped whole
// when taken (PageMemory), and a mailbox with a few reports needs no more
// than the first. A record larger than a block gets a block of its own.
constexpr std::size_t kFirstBlockSize = std::size_t{64} << 10;
constexpr std::size_t kLargestBlockSize = std::size_t{1} << 20;

// Every field in a fixed order, as compact as it goes: a number as a
// variable-length integer (7 bits a byte), a text as its length and its
// bytes, a list as its count and its texts.
class Packer {
 public:
  explicit Packer(std::string& out) : out_(out) {}
  void Number(std::uint64_t value) {
    while (value >= 0x80) {
      out_.push_back(static_cast<char>((value & 0x7F) | 0x80));
      value >>= 7;
    }
    out_.push_back(static_cast<char>(value));
  }
  void Text(std::string_view text) {
    Number(text.size());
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

// Reads what Packer wrote; the store reads only what it packed itself.
class Unpacker {
 public:
  explicit Unpacker(std::string_view in) : in_(in) {}
  std::uint64_t Number() {
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
      const auto byte = static_cast<unsigned char>(in_[at_++]);
      value |= std::uint64_t{byte & 0x7Fu} << shift;
      if ((byte & 0x80) == 0) {
        return value;
      }
    }
  }
  std::string_view Text() {
    const std::size_t length = Number();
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

// Reads up to the source: what every accessor past the identities skips.
void SkipIdentities(Unpacker& in) {
  in.Text();
  in.Text();
  if (in.Number() != 0) {
    in.SkipList();
  } else {
    in.Text();
  }
  in.Number();
  in.Number();
}

}  // namespace

// The order of the fields: the identities first, where grouping reads them,
// then the place, then the mail. The address group of a fingerprint whose
// addresses are split is their concatenation, so only one is kept.
void PackReport(const ReportToPack& report, std::string& out) {
  Packer pack(out);
  const DecodedFingerprint& decoded = report.decoded;
  pack.Text(decoded.uuid);
  pack.Text(decoded.cpu_signature);
  pack.Number(decoded.addresses_split ? 1 : 0);
  if (decoded.addresses_split) {
    pack.List(decoded.addresses);
  } else {
    pack.Text(decoded.address_group);
  }
  pack.Number(decoded.edx);
  pack.Number(decoded.eax);
  pack.Text(report.source);
  pack.Number(report.line);
  pack.Number((report.verified ? 1 : 0) | (report.mail != nullptr ? 2 : 0));
  if (const MailOrigin* mail = report.mail) {
    pack.Text(mail->message_id);
    pack.Text(mail->in_reply_to);
    pack.List(mail->references);
    pack.Text(mail->date);
    pack.Text(mail->from);
    pack.Text(mail->subject);
    pack.Number(mail->mbox_line);
    pack.Number(mail->first_line);
    pack.List(mail->recipients);
    pack.Text(mail->folder);
    pack.Number(mail->folder_message);
  }
}

ReportStore::ReportStore(const std::vector<ArchivedReport>& reports) {
  records_.reserve(reports.size());
  for (const ArchivedReport& report : reports) {
    Add(report);
  }
}

void ReportStore::Add(const ArchivedReport& report) {
  scratch_.clear();
  PackReport({report.source, report.line, report.decoded, report.verified, report.mail.get()},
             scratch_);
  AddPacked(scratch_);
}

void ReportStore::AddPacked(std::string_view record) {
  if (blocks_.empty() || record.size() > blocks_.back().size() - used_) {
    // A new block: of the next size, or of the record's own when larger.
    const std::size_t next =
        blocks_.empty() ? kFirstBlockSize : std::min(2 * blocks_.back().size(), kLargestBlockSize);
    blocks_.emplace_back(std::max(next, record.size()));
    used_ = 0;
  }
  char* at = blocks_.back().data() + used_;
  std::memcpy(at, record.data(), record.size());
  records_.emplace_back(at, record.size());
  used_ += record.size();
}

ArchivedReport ReportStore::Get(std::size_t index) const {
  Unpacker in(records_[index]);
  ArchivedReport report;
  DecodedFingerprint& decoded = report.decoded;
  decoded.uuid = in.Text();
  decoded.cpu_signature = in.Text();
  decoded.addresses_split = in.Number() != 0;
  if (decoded.addresses_split) {
    decoded.addresses = in.List();
    for (const std::string& address : decoded.addresses) {
      decoded.address_group += address;
    }
  } else {
    decoded.address_group = in.Text();
  }
  decoded.edx = static_cast<std::uint32_t>(in.Number());
  decoded.eax = static_cast<std::uint32_t>(in.Number());
  report.source = in.Text();
  report.line = in.Number();
  const std::uint64_t flags = in.Number();
  report.verified = (flags & 1) != 0;
  if ((flags & 2) != 0) {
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
    mail->folder = in.Text();
    mail->folder_message = in.Number();
    report.mail = std::move(mail);
  }
  return report;
}

std::string_view ReportStore::Uuid(std::size_t index) const {
  return Unpacker(records_[index]).Text();
}

std::string_view ReportStore::CpuSignature(std::size_t index) const {
  Unpacker in(records_[index]);
  in.Text();
  return in.Text();
}

std::string_view ReportStore::Source(std::size_t index) const {
  Unpacker in(records_[index]);
  SkipIdentities(in);
  return in.Text();
}

std::size_t ReportStore::Line(std::size_t index) const {
  Unpacker in(records_[index]);
  SkipIdentities(in);
  in.Text();
  return in.Number();
}

std::vector<std::string_view> ReportStore::MailIds(std::size_t index) const {
  Unpacker in(records_[index]);
  SkipIdentities(in);
  in.Text();
  in.Number();
  std::vector<std::string_view> ids;
  if ((in.Number() & 2) != 0) {
    ids.push_back(in.Text());
    ids.push_back(in.Text());
    for (std::uint64_t count = in.Number(); count > 0; --count) {
      ids.push_back(in.Text());
    }
  }
  return ids;
}

MailParties ReportStore::Parties(std::size_t index) const {
  Unpacker in(records_[index]);
  SkipIdentities(in);
  in.Text();
  in.Number();
  MailParties parties;
  if ((in.Number() & 2) != 0) {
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
