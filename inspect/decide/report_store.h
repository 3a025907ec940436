// The reports of an archive kept for grouping, each packed into a few dozen
// bytes laid one after another in large blocks: a hundred thousand reports,
// each with its mail's header fields, would otherwise take a dozen small
// allocations apiece, and most of the memory `group` needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/decide/archive_reports.h"
#include "inspect/read/page_memory.h"

// Who a report's mail was from and to: its From field as it stands, and the
// addresses of its To and Cc; empty for a report outside a mail.
struct MailParties {
  std::string_view from;
  std::vector<std::string_view> recipients;
};

// A report as the store keeps it: packed where it is found, on the thread
// that found it, it costs the thread that keeps it one copy of a few dozen
// bytes, where whole it would cost a dozen allocations and their frees.
struct ReportToPack {
  std::string_view source;
  std::size_t line = 0;
  const DecodedFingerprint& decoded;
  bool verified = false;
  const MailOrigin* mail = nullptr;  // null for a report outside a mail
};

// Appends the report's record to `out`, for ReportStore::AddPacked.
void PackReport(const ReportToPack& report, std::string& out);

class ReportStore {
 public:
  ReportStore() = default;
  explicit ReportStore(const std::vector<ArchivedReport>& reports);

  void Add(const ArchivedReport& report);
  // A record PackReport wrote, as it stands.
  void AddPacked(std::string_view record);
  std::size_t size() const { return records_.size(); }

  // The report at `index`, unpacked.
  ArchivedReport Get(std::size_t index) const;

  // Parts of the report at `index`, read in place; valid while the store
  // is not changed.
  std::string_view Uuid(std::size_t index) const;
  std::string_view CpuSignature(std::size_t index) const;
  std::string_view Source(std::size_t index) const;
  std::size_t Line(std::size_t index) const;
  // Its mail's Message-ID, In-Reply-To and References, in that order (none
  // for a report outside a mail); empty ones included.
  std::vector<std::string_view> MailIds(std::size_t index) const;
  MailParties Parties(std::size_t index) const;

 private:
  std::vector<PageMemory> blocks_;
  std::size_t used_ = 0;  // of the last block
  std::vector<std::string_view> records_;
  std::string scratch_;  // a record being packed
};
