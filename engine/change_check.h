#pragma once
// Whether a change's data clearly says what to write.
//
// The patch run never guesses: a change whose data is malformed is refused
// before anything is compared or written, and it counts as not applied.
// Malformed is:
//  - an Offset with more than eight significant hex digits (leading zeros do
//    not count): read modulo 2^32 it would name another offset;
//  - an Offset that does not start with a hex digit, as the reader leaves it
//    (G, -1, +1, $1A, a blank kept inside quotes): it would read as 0. An
//    empty Offset is not one: it reads as 0 like a missing one. Text after
//    the leading digits is ignored, so "00000040 junk" still reads as 40
//    (lint names such offsets);
//  - SearchData or ReplaceData holding anything but hex digits, a NUL byte
//    included (the reader cuts the value there, so the rest is unknown);
//  - SearchData or ReplaceData of odd length: half a byte;
//  - ReplaceData empty while SearchData is not: nothing to write.
// Everything else is well-formed, however it ends: a lower-case SearchData
// is well-formed and never matches (CanEverMatch), and a change whose texts
// are simply missing fails as not found. Anything that checks plugins without
// patching asks the same functions.

#include <cstdint>
#include <string_view>

#include "engine/plugin_file.h"

namespace vostrel {

enum class ChangeFault : std::uint8_t {
  None,
  OffsetTooLong,
  OffsetNotHex,
  SearchNotHex,
  SearchOddLength,
  ReplaceNotHex,
  ReplaceOddLength,
  ReplaceEmpty,
};

// The first fault of a change's texts, in the order of the list above.
[[nodiscard]] ChangeFault CheckChange(const PluginFile::ChangeTexts& texts) noexcept;

// Whether a SearchData can ever equal the image's bytes as hex text, which
// is two upper-case digits per byte: only when it is not empty, of even
// length, and holds nothing but 0-9 and A-F. Any other SearchData (lower
// case, another character, odd length, empty) never matches on any image;
// CheckChange refuses some of those before they are compared.
[[nodiscard]] bool CanEverMatch(std::string_view search) noexcept;

// The fault in a few words, as the message log shows it after the offset:
// "SearchData not hex". Empty for None.
[[nodiscard]] std::string_view FaultWords(ChangeFault fault) noexcept;
// The same in Russian, for the windows: "в SearchData не только
// шестнадцатеричные цифры". Empty for None.
[[nodiscard]] std::string_view FaultWordsRu(ChangeFault fault) noexcept;

}  // namespace vostrel
