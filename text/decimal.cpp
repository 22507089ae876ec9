#include "text/decimal.h"

#include <limits>

namespace vostrel {

LeadingDecimal ReadLeadingDecimal(std::string_view text) noexcept {
  LeadingDecimal number;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    number.negative = text[i] == '-';
    ++i;
  }
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const auto digit = static_cast<std::uint32_t>(text[i] - '0');
    number.low32 = number.low32 * 10u + digit;
    number.saturated = number.saturated > (kMax - digit) / 10 ? kMax : number.saturated * 10 + digit;
  }
  return number;
}

}  // namespace vostrel
