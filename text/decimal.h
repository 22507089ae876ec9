#pragma once
// A decimal number at the start of a text, as plugin values and positions
// give them: an optional '+' or '-', then digits up to the first other
// character. No digits read as 0.

#include <cstdint>
#include <string_view>

namespace vostrel {

struct LeadingDecimal {
  bool negative = false;
  std::uint32_t low32 = 0;      // the digits' value modulo 2^32
  std::uint64_t saturated = 0;  // the digits' value, or UINT64_MAX when it is larger
};

[[nodiscard]] LeadingDecimal ReadLeadingDecimal(std::string_view text) noexcept;

}  // namespace vostrel
