#pragma once
// Counts the bytes of a plugin's changes for its summary line.
//
// Counts come from the search text, not the replace text: a change counts
// half its SearchData length (an exact half going to the even neighbour).
// notM1 ... BytesR bracket one plugin.

#include <cstdint>
#include <string_view>

namespace vostrel {

// A plugin's totals: bytes patched and bytes targeted.
struct ByteTotals {
  std::int64_t Patched = 0;  // Patched: bytes of the changes that applied
  std::int64_t Target = 0;   // Target: bytes of every change counted
};

class ByteCounter {
 public:
  // notM1: starts a plugin with both totals at 0.
  void notM1() noexcept;
  // doLength: counts a change whose search text is `search`; returns its byte
  // count (Result), which is also how many bytes the image reads for it.
  long long doLength(std::string_view search) noexcept;
  // notFound: takes the change counted last back from Patched.
  void notFound() noexcept;
  // BytesR: ends a plugin: returns its totals and starts again from 0.
  [[nodiscard]] ByteTotals BytesR() noexcept;

 private:
  ByteTotals m_totals;
  long long m_result = 0;
};

}  // namespace vostrel
