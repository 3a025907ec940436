// The reports of an archive kept for grouping, each packed into one string:
// a hundred thousand reports, each with its mail's header fields, would
// otherwise take a dozen small allocations apiece, and most of the memory
// `group` needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/decide/archive_reports.h"

// Who a report's mail was from and to: its From field as it stands, and the
// addresses of its To and Cc; empty for a report outside a mail.
struct MailParties {
  std::string_view from;
  std::vector<std::string_view> recipients;
};

class ReportStore {
 public:
  ReportStore() = default;
  explicit ReportStore(const std::vector<ArchivedReport>& reports);

  void Add(const ArchivedReport& report);
  std::size_t size() const { return packed_.size(); }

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
  std::vector<std::string> packed_;
};
