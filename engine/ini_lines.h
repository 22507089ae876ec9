#pragma once
// The lines of an INI text as the reader sees them (the rules are listed in
// engine/ini_section.h). The section reader and the plugin checker both walk
// a text with ForEachIniLine, and the checker numbers the lines of its
// findings with IniLineStarts, so a line means the same to both.

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "engine/ini_section.h"
#include "text/ascii.h"

namespace vostrel {

// One line that is not blank.
struct IniLine {
  std::size_t number = 0;        // counted from 1; CR LF ends one line
  bool section = false;          // a section header
  std::string_view name;         // the section's name, or the key
  IniSection::Value value;       // a key's value (empty for a section)
};

namespace ini_detail {

inline std::string_view CutAtNul(std::string_view text) noexcept {
  const auto nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

inline std::string_view Unquote(std::string_view value) noexcept {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// The bytes the line scanner stops at: line ends, '=' and NUL.
inline constexpr auto kScannerStops = [] {
  std::array<bool, 256> stops{};
  stops['\n'] = stops['\r'] = stops['='] = stops['\0'] = true;
  return stops;
}();

// One line of the text, found in a single pass over its bytes.
struct ScannedLine {
  const char* end = nullptr;     // its CR or LF, or the text's end
  const char* equals = nullptr;  // its first '=', if any
  bool hasNul = false;
};

inline ScannedLine ScanLine(const char* from, const char* end) noexcept {
  ScannedLine line;
  const char* p = from;
  for (;;) {
    while (p != end && !kScannerStops[static_cast<unsigned char>(*p)]) ++p;
    if (p == end || *p == '\n' || *p == '\r') {
      line.end = p;
      return line;
    }
    if (*p == '\0') {
      line.hasNul = true;
    } else if (line.equals == nullptr) {
      line.equals = p;
    }
    ++p;
  }
}

// Past the line end at `lineEnd` (a CR, an LF, or the text's end): a CR
// followed by an LF is one line end.
inline const char* PastLineEnd(const char* lineEnd, const char* end) noexcept {
  if (lineEnd == end) return end;
  const bool cr = *lineEnd == '\r';
  ++lineEnd;
  if (cr && lineEnd != end && *lineEnd == '\n') ++lineEnd;
  return lineEnd;
}

}  // namespace ini_detail

// Where the lines of `text` start, as ForEachIniLine counts them: the offset
// of line n (from 1) at [n - 1]. Empty for empty text.
inline std::vector<std::size_t> IniLineStarts(std::string_view text) {
  using namespace ini_detail;
  std::vector<std::size_t> starts;
  const char* next = text.data();
  const char* const end = next + text.size();
  while (next < end) {
    starts.push_back(static_cast<std::size_t>(next - text.data()));
    next = PastLineEnd(ScanLine(next, end).end, end);
  }
  return starts;
}

// Calls visit(const IniLine&) for every line of `text` that is not blank, in
// order, until visit returns false.
template <typename Visit>
void ForEachIniLine(std::string_view text, Visit&& visit) {
  using namespace ini_detail;
  std::size_t number = 0;
  const char* next = text.data();
  const char* const end = next + text.size();
  IniLine line;
  while (next < end) {
    const ScannedLine scanned = ScanLine(next, end);
    const std::string_view raw(next, static_cast<std::size_t>(scanned.end - next));
    ++number;
    next = PastLineEnd(scanned.end, end);
    const std::string_view trimmed = TrimBlanks(raw);
    if (trimmed.empty()) continue;

    line.number = number;
    line.value = {};
    if (trimmed.front() == '[') {
      std::string_view header = trimmed.substr(1);
      header = header.substr(0, header.find(']'));
      line.section = true;
      line.name = TrimBlanks(CutAtNul(header));
      if (!visit(static_cast<const IniLine&>(line))) return;
      continue;
    }

    // Trimming takes only blanks, so the raw line's first '=' is the line's.
    const auto cut = [&scanned](std::string_view part) { return scanned.hasNul ? CutAtNul(part) : part; };
    const char* const lineEnd = trimmed.data() + trimmed.size();
    const char* const equals = scanned.equals;
    std::string_view key = trimmed;
    // Without '=' the value is empty, and it too lies in its line (IniSection::lineOf).
    line.value.text = std::string_view(lineEnd, 0);
    if (equals != nullptr) {
      key = std::string_view(trimmed.data(), static_cast<std::size_t>(equals - trimmed.data()));
      const std::string_view whole(equals + 1, static_cast<std::size_t>(lineEnd - equals - 1));
      const std::string_view kept = cut(whole);
      line.value.cutAtNul = kept.size() != whole.size();
      line.value.text = Unquote(TrimBlanks(kept));
      if (line.value.text.size() > IniSection::kValueLimit) {
        line.value.text = line.value.text.substr(0, IniSection::kValueLimit);
      }
    }
    line.section = false;
    line.name = TrimBlanks(cut(key));
    if (!visit(static_cast<const IniLine&>(line))) return;
  }
}

}  // namespace vostrel
