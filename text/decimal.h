#pragma once
// A decimal number at the start of a text, as plugin values give it: an
// optional '+' or '-', then digits up to the first other character. No
// digits read as 0.

#include <cstdint>
#include <string_view>

namespace vostrel {

struct LeadingDecimal {
  bool negative = false;
  std::uint32_t low32 = 0;  // the digits' value modulo 2^32
};

[[nodiscard]] LeadingDecimal ReadLeadingDecimal(std::string_view text) noexcept;

}  // namespace vostrel
