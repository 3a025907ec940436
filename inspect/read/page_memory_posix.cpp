// Pages on Linux: an anonymous private mapping, populated at once.
#include <sys/mman.h>

#include <new>

#include "inspect/read/page_memory.h"

PageMemory::PageMemory(std::size_t size) {
  // mmap refuses a zero length, so an empty object keeps null and no mapping.
  if (size == 0) {
    return;
  }
  void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (pages == MAP_FAILED) {
    throw std::bad_alloc();
  }
  data_ = static_cast<char*>(pages);
  size_ = size;
}

void PageMemory::Release() {
  if (data_ != nullptr) {
    // munmap needs the length too, so size_ must stay as mapped until here.
    munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
  }
}
