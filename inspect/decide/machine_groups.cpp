#include "inspect/decide/machine_groups.h"

#include <algorithm>
#include <array>
#include <map>
#include <numeric>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "inspect/text/ascii_text.h"
#include "inspect/text/mail_address.h"

namespace {

// Union-find over 0..size-1, with path halving and union by size.
class DisjointSets {
 public:
  explicit DisjointSets(std::size_t size) : parent_(size), size_(size, 1) {
    std::iota(parent_.begin(), parent_.end(), std::size_t{0});
  }

  std::size_t Find(std::size_t item) {
    while (parent_[item] != item) {
      parent_[item] = parent_[parent_[item]];
      item = parent_[item];
    }
    return item;
  }

  void Join(std::size_t a, std::size_t b) {
    a = Find(a);
    b = Find(b);
    if (a == b) {
      return;
    }
    if (size_[a] < size_[b]) {
      std::swap(a, b);
    }
    parent_[b] = a;
    size_[a] += size_[b];
  }

 private:
  std::vector<std::size_t> parent_;
  std::vector<std::size_t> size_;
};

// What the reports of one machine have in common, side by side in one
// array: the UUID in lower case (case is ignored), then the processor
// signature. Reports are bucketed by sorting these rather than by looking at
// each report's own strings, which lie all over memory: with a hundred
// thousand reports that was nearly all the time grouping took.
using BucketKey = std::array<char, kUuidLength + kSignatureLength>;

BucketKey KeyOf(std::string_view uuid, std::string_view cpu_signature) {
  if (uuid.size() != kUuidLength || cpu_signature.size() != kSignatureLength) {
    throw std::logic_error("a decoded fingerprint without a whole UUID and processor signature");
  }
  BucketKey key{};
  std::transform(uuid.begin(), uuid.end(), key.begin(), ascii::ToLower);
  std::copy(cpu_signature.begin(), cpu_signature.end(), key.begin() + kUuidLength);
  return key;
}

// The same-machine components of one bucket (same UUID and processor
// signature), as indices into `reports`.
void GroupBucket(const ReportStore& reports, std::span<const std::size_t> bucket,
                 std::vector<std::vector<std::size_t>>& groups) {
  DisjointSets sets(bucket.size());
  // Unpacked for the bucket only: a bucket is one machine's reports, few.
  std::vector<DecodedFingerprint> unpacked;
  unpacked.reserve(bucket.size());
  for (const std::size_t member : bucket) {
    unpacked.push_back(reports.Get(member).decoded);
  }
  std::unordered_map<std::string_view, std::size_t> first_with_address;
  std::optional<std::size_t> unsplit;
  for (std::size_t i = 0; i < bucket.size(); ++i) {
    const DecodedFingerprint& decoded = unpacked[i];
    if (!decoded.addresses_split) {
      // Its addresses are not known, so UUID and processor signature decide:
      // it is the same machine as every report of the bucket.
      unsplit = unsplit.value_or(i);
      continue;
    }
    for (const std::string& address : decoded.addresses) {
      const auto [first, inserted] = first_with_address.emplace(address, i);
      if (!inserted) {
        sets.Join(i, first->second);
      }
    }
  }
  if (unsplit) {
    for (std::size_t i = 0; i < bucket.size(); ++i) {
      sets.Join(i, *unsplit);
    }
  }
  std::unordered_map<std::size_t, std::vector<std::size_t>> components;
  for (std::size_t i = 0; i < bucket.size(); ++i) {
    components[sets.Find(i)].push_back(bucket[i]);
  }
  for (auto& [root, members] : components) {
    if (members.size() > 1) {
      groups.push_back(std::move(members));
    }
  }
}

}  // namespace

std::vector<std::vector<std::size_t>> GroupSameMachines(const ReportStore& reports) {
  std::vector<std::pair<BucketKey, std::size_t>> keyed;
  keyed.reserve(reports.size());
  for (std::size_t i = 0; i < reports.size(); ++i) {
    keyed.emplace_back(KeyOf(reports.Uuid(i), reports.CpuSignature(i)), i);
  }
  std::sort(keyed.begin(), keyed.end());
  std::vector<std::vector<std::size_t>> groups;
  std::vector<std::size_t> bucket;
  for (std::size_t begin = 0, end = 0; begin < keyed.size(); begin = end) {
    end = begin + 1;
    while (end < keyed.size() && keyed[end].first == keyed[begin].first) {
      ++end;
    }
    if (end - begin > 1) {
      bucket.clear();
      for (std::size_t i = begin; i < end; ++i) {
        bucket.push_back(keyed[i].second);
      }
      GroupBucket(reports, bucket, groups);
    }
  }
  const auto by_place = [&](std::size_t a, std::size_t b) {
    const std::string_view source_a = reports.Source(a);
    const std::string_view source_b = reports.Source(b);
    return source_a != source_b ? source_a < source_b : reports.Line(a) < reports.Line(b);
  };
  for (std::vector<std::size_t>& group : groups) {
    std::sort(group.begin(), group.end(), by_place);
  }
  std::sort(groups.begin(), groups.end(), [&](const auto& a, const auto& b) {
    if (a.size() != b.size()) {
      return a.size() > b.size();
    }
    return by_place(a.front(), b.front());
  });
  return groups;
}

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

std::vector<std::size_t> ApplicationsOf(const ReportStore& reports) {
  DisjointSets threads(reports.size());
  std::unordered_map<std::string_view, std::size_t> first_with_id;
  const auto link = [&](std::size_t report, std::string_view id) {
    if (id.empty()) {
      return;
    }
    const auto [first, inserted] = first_with_id.emplace(id, report);
    if (!inserted) {
      threads.Join(report, first->second);
    }
  };
  // Each report's thread, and how many mails its own mail refers to.
  std::vector<std::size_t> referred(reports.size(), 0);
  std::vector<bool> in_mail(reports.size(), false);
  for (std::size_t i = 0; i < reports.size(); ++i) {
    const std::vector<std::string_view> ids = reports.MailIds(i);
    in_mail[i] = !ids.empty();
    for (std::size_t k = 0; k < ids.size(); ++k) {
      link(i, ids[k]);
      referred[i] += k > 0 && !ids[k].empty() ? 1 : 0;
    }
  }
  // The thread's first mail with a report: the one that refers to the
  // fewest others (the mail that starts a thread refers to none); of
  // several, the first found.
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<std::size_t> first_of(reports.size(), kNone);
  for (std::size_t i = 0; i < reports.size(); ++i) {
    std::size_t& first = first_of[threads.Find(i)];
    if (first == kNone || referred[i] < referred[first]) {
      first = i;
    }
  }
  // Headers are the licensee's to write: a thread's reports are one
  // application only while they come from its applicant (the sender of its
  // first mail with a report) or from that mail's recipients (the vendor,
  // replying). A report from anyone else in the thread is another
  // application, one for each such sender.
  const auto sender = [&](std::size_t report) {
    std::vector<std::string> from = MailAddresses(reports.Parties(report).from, 1);
    return from.empty() ? std::string() : std::move(from.front());
  };
  std::unordered_map<std::size_t, std::unordered_set<std::string>> parties_of_thread;
  std::map<std::pair<std::size_t, std::string>, std::size_t> other_applications;
  std::vector<std::size_t> applications(reports.size());
  for (std::size_t i = 0; i < reports.size(); ++i) {
    const std::size_t thread = threads.Find(i);
    applications[i] = thread;
    if (!in_mail[i]) {
      continue;
    }
    auto [parties, fresh] = parties_of_thread.try_emplace(thread);
    if (fresh) {
      const std::size_t first = first_of[thread];
      if (std::string applicant = sender(first); !applicant.empty()) {
        parties->second.insert(std::move(applicant));
      }
      for (const std::string_view recipient : reports.Parties(first).recipients) {
        parties->second.emplace(recipient);
      }
    }
    std::string from = sender(i);
    if (!from.empty() && parties->second.contains(from)) {
      continue;
    }
    // Numbered after every report, so no thread's number is taken.
    const auto [other, added] = other_applications.try_emplace(
        {thread, std::move(from)}, reports.size() + other_applications.size());
    applications[i] = other->second;
  }
  return applications;
}

std::size_t CountApplications(const std::vector<std::size_t>& applications,
                              const std::vector<std::size_t>& members) {
  std::vector<std::size_t> ids;
  ids.reserve(members.size());
  for (const std::size_t member : members) {
    ids.push_back(applications[member]);
  }
  std::sort(ids.begin(), ids.end());
  return static_cast<std::size_t>(std::unique(ids.begin(), ids.end()) - ids.begin());
}
