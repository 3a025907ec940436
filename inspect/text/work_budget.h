// The work one input file may cost its readers, in bytes: those read,
// copied out of the file's structures or expanded from it, at every level
// of what it holds (an attachment, an archive in it, an Outlook item in
// that). Every reader of a file shares the one budget, so that a small file
// whose parts are read over and over (sector chains, blocks or attachments
// shared, bombs side by side) costs in proportion to its size, and what is
// past the budget is named rather than read.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

class WorkBudget {
 public:
  // The work allowed: the input's size this many times over, and at least
  // kLeast, so that a small file reads as a large one would.
  static constexpr std::uint64_t kTimesInput = 16;
  static constexpr std::uint64_t kLeast = std::uint64_t{256} << 20;
  // What is said of what is past the budget.
  static constexpr std::string_view kSpent =
      "the work allowed for one file is spent (16 times its size, 256 MiB at least)";

  // For an input of which `input` bytes are known; `least`: the floor
  // (smaller in the tests, to show the bound on small inputs).
  explicit WorkBudget(std::uint64_t input = 0, std::uint64_t least = kLeast) : least_(least) {
    Input(input);
  }

  // More of the input has come: `bytes` more of it.
  void AddInput(std::uint64_t bytes) { Input(input_ + bytes); }
  // The input holds `size` bytes in all.
  void Input(std::uint64_t size) {
    input_ = std::max(input_, size);
    const std::uint64_t most = ~std::uint64_t{0} / kTimesInput;
    limit_ = std::max(limit_, std::max(least_, std::min(input_, most) * kTimesInput));
  }

  // Takes `bytes` of work; false, and nothing more left, when they are more
  // than is left (until more input comes).
  bool Spend(std::uint64_t bytes) {
    if (bytes > left()) {
      used_ = limit_;
      return false;
    }
    used_ += bytes;
    return true;
  }
  std::uint64_t left() const { return limit_ - used_; }
  bool spent() const { return used_ >= limit_; }

 private:
  std::uint64_t least_;
  std::uint64_t input_ = 0;
  std::uint64_t limit_ = 0;
  std::uint64_t used_ = 0;
};
