/*
 * Judges a change's three texts before anything is compared or written, and names the fault in
 * English and Russian. CheckChange tests in a fixed order and returns at the first fault, so a
 * change with several faults reports the earliest; CanEverMatch answers a separate question about
 * SearchData alone.
 */
#include "engine/change_check.h"

#include <algorithm>

#include "text/hex.h"

namespace vostrel {

namespace {

// Eight hex digits of four bits each fill 32 bits.
constexpr std::size_t kOffsetDigits = 8;

// Leading zeros are dropped, so "0000000123456789" has nine significant digits and is too long,
// while "00000040 junk" has two.
std::size_t SignificantHexDigits(std::string_view text) noexcept {
  std::string_view digits = text.substr(0, LeadingHexDigits(text));
  while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
  return digits.size();
}

}  // namespace

ChangeFault CheckChange(const PluginFile::ChangeTexts& texts) noexcept {
  // An all-zero Offset of any length has no significant digit and passes.
  if (SignificantHexDigits(texts.offset) > kOffsetDigits) return ChangeFault::OffsetTooLong;
  if (!texts.offset.empty() && LeadingHexDigits(texts.offset) == 0) return ChangeFault::OffsetNotHex;
  // A value cut at a NUL is refused even when the part kept is all hex digits.
  if (texts.searchCutAtNul || !IsHexText(texts.search)) return ChangeFault::SearchNotHex;
  if (texts.search.size() % 2 != 0) return ChangeFault::SearchOddLength;
  if (texts.replaceCutAtNul || !IsHexText(texts.replace)) return ChangeFault::ReplaceNotHex;
  if (texts.replace.size() % 2 != 0) return ChangeFault::ReplaceOddLength;
  // With both texts empty this test does not fire: it needs a non-empty SearchData.
  if (texts.replace.empty() && !texts.search.empty()) return ChangeFault::ReplaceEmpty;
  return ChangeFault::None;
}

// Matching needs every character to be in kHexDigits, the digits the image's hex text is written
// in.
bool CanEverMatch(std::string_view search) noexcept {
  const std::string_view imageDigits(kHexDigits);
  return !search.empty() && search.size() % 2 == 0 &&
         std::all_of(search.begin(), search.end(),
                     [imageDigits](char c) { return imageDigits.find(c) != std::string_view::npos; });
}

std::string_view FaultWords(ChangeFault fault) noexcept {
  switch (fault) {
    case ChangeFault::None:
      return {};
    case ChangeFault::OffsetTooLong:
      return "Offset over 8 digits";
    case ChangeFault::OffsetNotHex:
      return "Offset not hex";
    case ChangeFault::SearchNotHex:
      return "SearchData not hex";
    case ChangeFault::SearchOddLength:
      return "SearchData odd length";
    case ChangeFault::ReplaceNotHex:
      return "ReplaceData not hex";
    case ChangeFault::ReplaceOddLength:
      return "ReplaceData odd length";
    case ChangeFault::ReplaceEmpty:
      return "ReplaceData empty";
  }
  // Reached only for a value outside the enumerators, which reads as empty like None.
  return {};
}

std::string_view FaultWordsRu(ChangeFault fault) noexcept {
  switch (fault) {
    case ChangeFault::None:
      return {};
    case ChangeFault::OffsetTooLong:
      return "в Offset больше 8 цифр";
    case ChangeFault::OffsetNotHex:
      return "Offset не шестнадцатеричное число";
    case ChangeFault::SearchNotHex:
      return "в SearchData не только шестнадцатеричные цифры";
    case ChangeFault::SearchOddLength:
      return "в SearchData нечётное число цифр";
    case ChangeFault::ReplaceNotHex:
      return "в ReplaceData не только шестнадцатеричные цифры";
    case ChangeFault::ReplaceOddLength:
      return "в ReplaceData нечётное число цифр";
    case ChangeFault::ReplaceEmpty:
      return "пустое значение ReplaceData";
  }
  // Reached only for a value outside the enumerators, which reads as empty like None.
  return {};
}

}  // namespace vostrel
