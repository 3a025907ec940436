// Memory taken from the operating system in whole pages, zero-filled: for the
// large tables a walk over a big archive builds (the files met, the reports
// kept). On Linux its pages are all mapped when it is taken (MAP_POPULATE).
// A page first touched one at a time costs a fault of several microseconds,
// one for each 4 KiB; a few MiB of tables cost as much as reading a
// thousand files, and mapped at once about a tenth of that.
#pragma once

#include <cstddef>

class PageMemory {
 public:
  PageMemory() = default;
  // At least `size` bytes, all zero. Throws std::bad_alloc.
  explicit PageMemory(std::size_t size);
  ~PageMemory();
  PageMemory(PageMemory&& other) noexcept;
  PageMemory& operator=(PageMemory&& other) noexcept;
  PageMemory(const PageMemory&) = delete;
  PageMemory& operator=(const PageMemory&) = delete;

  char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  void Release();

  char* data_ = nullptr;
  std::size_t size_ = 0;
};
