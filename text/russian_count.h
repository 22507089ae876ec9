#pragma once
// A count with its noun in the form Russian gives it after that number:
// 1 байт, 2 байта, 5 байт, 11 байт, 21 байт, 22 байта.

#include <cstdint>
#include <string>
#include <string_view>

namespace vostrel {

// The noun's forms after 1 (and 21, 31, ...), after 2 to 4 (and 22 to 24,
// ...) and after every other count (0, 5 to 20, 25 to 30, ...).
struct RussianNoun {
  std::string_view one;
  std::string_view few;
  std::string_view many;
};

inline constexpr RussianNoun kByteNoun{"байт", "байта", "байт"};
inline constexpr RussianNoun kCharacterNoun{"символ", "символа", "символов"};
inline constexpr RussianNoun kFileNoun{"файл", "файла", "файлов"};
inline constexpr RussianNoun kSecondNoun{"секунда", "секунды", "секунд"};

// The form of `noun` that follows `count`.
[[nodiscard]] std::string_view RussianNounFor(std::uint64_t count, const RussianNoun& noun) noexcept;

// "3 байта": the count in decimal digits, a blank and the noun's form.
[[nodiscard]] std::string RussianCount(std::uint64_t count, const RussianNoun& noun);

}  // namespace vostrel
