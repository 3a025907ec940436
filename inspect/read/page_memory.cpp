/*
 * Hands pages from one owner to another, leaving the source empty so that its destructor frees
 * nothing.
 */
#include "inspect/read/page_memory.h"

#include <utility>

PageMemory::PageMemory(PageMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

PageMemory& PageMemory::operator=(PageMemory&& other) noexcept {
  // Self-assignment would otherwise release the very pages being kept.
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

PageMemory::~PageMemory() {
  Release();
}
