/*
 * Maps anonymous memory rounded up to whole 2 MiB pages and, where MADV_HUGEPAGE exists, asks for
 * huge pages; unmapping rounds the same way, so callers pass their original size.
 */
#include "platform/large_pages.h"

#include <sys/mman.h>

namespace vostrel {

void* MapLargePages(std::size_t bytes) noexcept {
  // Anonymous mappings arrive zeroed.
  const std::size_t rounded = RoundToLargePages(bytes);
  void* memory = ::mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
  ::madvise(memory, rounded, MADV_HUGEPAGE);
#endif
  return memory;
}

void UnmapLargePages(void* memory, std::size_t bytes) noexcept {
  if (memory != nullptr) ::munmap(memory, RoundToLargePages(bytes));
}

}  // namespace vostrel
