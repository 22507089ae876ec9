/*
 * Picks a noun's Russian form from the last one and two decimal digits of a count and puts it
 * after the count.
 */
#include "text/russian_count.h"

namespace vostrel {

std::string_view RussianNounFor(std::uint64_t count, const RussianNoun& noun) noexcept {
  const std::uint64_t lastTwo = count % 100;
  // 11 to 14 override the last digit: 111 takes the many form, 121 the one form.
  if (lastTwo >= 11 && lastTwo <= 14) return noun.many;
  const std::uint64_t last = count % 10;
  if (last == 1) return noun.one;
  if (last >= 2 && last <= 4) return noun.few;
  return noun.many;
}

std::string RussianCount(std::uint64_t count, const RussianNoun& noun) {
  return std::to_string(count) + " " + std::string(RussianNounFor(count, noun));
}

}  // namespace vostrel
