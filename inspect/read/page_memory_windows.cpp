// Pages on Windows: VirtualAlloc, reserved and committed together.
#include <windows.h>

#include <new>

#include "inspect/read/page_memory.h"

PageMemory::PageMemory(std::size_t size) {
  // VirtualAlloc fails for zero bytes; null and zero already stand for empty.
  if (size == 0) {
    return;
  }
  void* pages = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (pages == nullptr) {
    throw std::bad_alloc();
  }
  data_ = static_cast<char*>(pages);
  size_ = size;
}

void PageMemory::Release() {
  if (data_ != nullptr) {
    // MEM_RELEASE demands a size of 0 and frees the whole reservation, so size_ is not passed.
    VirtualFree(data_, 0, MEM_RELEASE);
    data_ = nullptr;
    size_ = 0;
  }
}
