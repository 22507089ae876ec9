#pragma once
// Memory for big buffers (whole images, big plugin texts and their tables).
//
// Fresh memory costs one page fault per 4 KiB page; a buffer of tens of
// megabytes would take thousands of them. Buffers from a megabyte up are
// therefore mapped straight from the system and asked for in 2 MiB pages;
// smaller ones come from the ordinary heap, where mapping each one would cost
// far more than it saves. On Windows large pages need a privilege that an
// ordinary user lacks: there the mapping is of plain pages.

#include <cstddef>
#include <new>
#include <string>

namespace vostrel {

inline constexpr std::size_t kLargePagesFrom = std::size_t{1} << 20;
inline constexpr std::size_t kLargePage = std::size_t{2} << 20;

// `bytes` rounded up to whole large pages: what a mapping of `bytes` takes.
[[nodiscard]] constexpr std::size_t RoundToLargePages(std::size_t bytes) noexcept {
  return (bytes + kLargePage - 1) / kLargePage * kLargePage;
}

// Zeroed memory of `bytes` bytes mapped straight from the system, in large
// pages where it offers them; nullptr when there is none. `bytes` must be non-zero.
[[nodiscard]] void* MapLargePages(std::size_t bytes) noexcept;
// Gives back memory from MapLargePages with the same `bytes`.
void UnmapLargePages(void* memory, std::size_t bytes) noexcept;

// An allocator for containers that may grow big: large pages from
// kLargePagesFrom bytes up, the heap below.
template <typename T>
struct LargePageAllocator {
  using value_type = T;

  LargePageAllocator() = default;
  template <typename U>
  LargePageAllocator(const LargePageAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) {
    const std::size_t bytes = count * sizeof(T);
    if (bytes < kLargePagesFrom) return static_cast<T*>(::operator new(bytes));
    void* memory = MapLargePages(bytes);
    if (memory == nullptr) throw std::bad_alloc();
    return static_cast<T*>(memory);
  }
  void deallocate(T* memory, std::size_t count) noexcept {
    const std::size_t bytes = count * sizeof(T);
    if (bytes < kLargePagesFrom) {
      ::operator delete(memory);
    } else {
      UnmapLargePages(memory, bytes);
    }
  }

  friend bool operator==(const LargePageAllocator&, const LargePageAllocator&) noexcept { return true; }
};

// A string whose text, from a megabyte up, lies in large pages.
using LargeString = std::basic_string<char, std::char_traits<char>, LargePageAllocator<char>>;

}  // namespace vostrel
