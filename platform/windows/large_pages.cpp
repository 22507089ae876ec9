#include "platform/large_pages.h"

#include <windows.h>

namespace vostrel {

// Large pages on Windows need the "Lock pages in memory" privilege, which an
// ordinary user does not hold: plain pages straight from the system, reserved
// and committed at once. They arrive zeroed.
void* MapLargePages(std::size_t bytes) noexcept {
  return ::VirtualAlloc(nullptr, RoundToLargePages(bytes), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void UnmapLargePages(void* memory, std::size_t) noexcept {
  if (memory != nullptr) ::VirtualFree(memory, 0, MEM_RELEASE);
}

}  // namespace vostrel
