/*
 * Reads an optional sign and the run of digits at the start of a text. It stops at the first other
 * character and does not skip leading blanks.
 */
#include "text/decimal.h"

namespace vostrel {

LeadingDecimal ReadLeadingDecimal(std::string_view text) noexcept {
  LeadingDecimal number;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    number.negative = text[i] == '-';
    ++i;
  }
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const auto digit = static_cast<std::uint32_t>(text[i] - '0');
    number.low32 = number.low32 * 10u + digit;
  }
  return number;
}

}  // namespace vostrel
