#include "engine/ini_section.h"

#include <array>
#include <cstdint>

#include "text/ascii.h"

namespace vostrel {

namespace {

// Rows past half the numbered keys that the table may still reach.
constexpr std::size_t kTableSlack = 1024;

std::string_view CutAtNul(std::string_view text) noexcept {
  const auto nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

std::string_view Unquote(std::string_view value) noexcept {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// The bytes the line scanner stops at: line ends, '=' and NUL.
constexpr auto kScannerStops = [] {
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

ScannedLine ScanLine(const char* from, const char* end) noexcept {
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

}  // namespace

std::size_t IniSection::FoldHash::operator()(std::string_view text) const noexcept {
  std::size_t hash = 14695981039346656037ull;  // FNV-1a
  for (char c : text) {
    hash ^= static_cast<unsigned char>(FoldAscii(c));
    hash *= 1099511628211ull;
  }
  return hash;
}

bool IniSection::FoldEqual::operator()(std::string_view a, std::string_view b) const noexcept {
  return EqualsFolded(a, b);
}

IniSection::IniSection(std::string text, std::string_view name) : IniSection(LargeString(text), name, {}) {}

IniSection::IniSection(LargeString text, std::string_view name, const NumberedBases& numberedBases)
    : m_text(std::make_shared<const LargeString>(std::move(text))), m_bases(numberedBases) {
  Pass first;
  parse(*m_text, name, first);
  if (first.beyond == 0) return;
  // Keys beyond the table as it grew, now that its reach is known.
  m_table.clear();
  m_tableKeys = 0;
  m_keys.clear();
  m_found = false;
  Pass second;
  second.reach = kTableSlack + first.numberedKeys / 2;
  parse(*m_text, name, second);
}

std::optional<IniSection::NumberedKey> IniSection::numberedKey(std::string_view key) const noexcept {
  for (std::size_t which = 0; which < m_bases.size(); ++which) {
    const std::string_view base = m_bases[which];
    if (base.empty() || key.size() <= base.size() || FoldAscii(key.front()) != FoldAscii(base.front()) ||
        !EqualsFolded(key.substr(0, base.size()), base)) {
      continue;
    }
    const std::string_view digits = key.substr(base.size());
    if (digits.front() == '0' || digits.size() > 10) return std::nullopt;
    std::int64_t index = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      index = index * 10 + (c - '0');
    }
    if (index > INT32_MAX) return std::nullopt;
    return NumberedKey{which, static_cast<std::int32_t>(index)};
  }
  return std::nullopt;
}

void IniSection::parse(std::string_view all, std::string_view name, Pass& pass) {
  const std::string_view wanted = TrimBlanks(name);
  // A numbered change takes some ninety bytes of text: size the table once.
  if (!m_bases[0].empty()) m_table.reserve(all.size() / 64 + 1);
  bool inside = false;
  const char* next = all.data();
  const char* const end = next + all.size();
  while (next < end) {
    const ScannedLine scanned = ScanLine(next, end);
    const std::string_view raw(next, static_cast<std::size_t>(scanned.end - next));
    next = scanned.end == end ? end : scanned.end + 1;
    const std::string_view line = TrimBlanks(raw);
    if (line.empty()) continue;

    if (line.front() == '[') {
      if (inside) break;  // only the first section of the name counts
      std::string_view header = line.substr(1);
      header = header.substr(0, header.find(']'));
      inside = EqualsFolded(TrimBlanks(CutAtNul(header)), wanted);
      m_found = m_found || inside;
      continue;
    }
    if (!inside) continue;

    // Trimming takes only blanks, so the raw line's first '=' is the line's.
    const auto cut = [&scanned](std::string_view part) { return scanned.hasNul ? CutAtNul(part) : part; };
    const char* const lineEnd = line.data() + line.size();
    const char* const equals = scanned.equals;
    std::string_view key = line;
    Value value;
    if (equals != nullptr) {
      key = std::string_view(line.data(), static_cast<std::size_t>(equals - line.data()));
      const std::string_view whole(equals + 1, static_cast<std::size_t>(lineEnd - equals - 1));
      const std::string_view kept = cut(whole);
      value.cutAtNul = kept.size() != whole.size();
      value.text = Unquote(TrimBlanks(kept));
      if (value.text.size() > kValueLimit) value.text = value.text.substr(0, kValueLimit);
    }
    add(TrimBlanks(cut(key)), value, pass);
  }
}

void IniSection::add(std::string_view key, const Value& value, Pass& pass) {
  if (const auto numbered = numberedKey(key)) {
    const auto index = static_cast<std::size_t>(numbered->index);
    ++pass.numberedKeys;
    const bool inTable =
        pass.reach ? index <= *pass.reach : (index < m_table.size() || index <= kTableSlack + pass.numberedKeys / 2);
    if (inTable) {
      if (m_table.size() <= index) m_table.resize(index + 1);
      TableRow& row = m_table[index];
      const auto bit = static_cast<std::uint8_t>(1u << numbered->which);
      if ((row.present & bit) == 0) {  // the first occurrence wins
        row.present |= bit;
        if (value.cutAtNul) row.cutAtNul |= bit;
        row.value[numbered->which] = value.text;
        ++m_tableKeys;
      }
      return;
    }
    if (!pass.reach) {
      // Left for the second pass: a later key may still grow the table past
      // it, and a copy in the table would then come after this one.
      ++pass.beyond;
      return;
    }
  }
  m_keys.try_emplace(key, value);  // the first occurrence wins
}

std::optional<IniSection::Value> IniSection::lookupNumbered(std::size_t which, std::int32_t index) const {
  if (index > 0 && static_cast<std::size_t>(index) < m_table.size()) {
    const TableRow& row = m_table[static_cast<std::size_t>(index)];
    const auto bit = static_cast<std::uint8_t>(1u << which);
    if ((row.present & bit) == 0) return std::nullopt;
    return Value{row.value[which], (row.cutAtNul & bit) != 0};
  }
  return lookup(std::string(m_bases[which]) + std::to_string(index));
}

std::optional<IniSection::Value> IniSection::lookup(std::string_view key) const {
  key = TrimBlanks(key);
  if (const auto numbered = numberedKey(key); numbered && static_cast<std::size_t>(numbered->index) < m_table.size()) {
    return lookupNumbered(numbered->which, numbered->index);
  }
  const auto it = m_keys.find(key);
  if (it == m_keys.end()) return std::nullopt;
  return it->second;
}

}  // namespace vostrel
