#include "engine/ini_section.h"

#include <array>
#include <cstdint>

#include "engine/ini_lines.h"
#include "text/ascii.h"

namespace vostrel {

namespace {

// Rows past half the numbered keys that the table may still reach.
constexpr std::size_t kTableSlack = 1024;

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

std::optional<IniSection::NumberedKey> IniSection::NumberedKeyOf(std::string_view key,
                                                                 const NumberedBases& bases) noexcept {
  for (std::size_t which = 0; which < bases.size(); ++which) {
    const std::string_view base = bases[which];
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
  ForEachIniLine(all, [&](const IniLine& line) {
    if (line.section) {
      if (inside) return false;  // only the first section of the name counts
      inside = EqualsFolded(line.name, wanted);
      m_found = m_found || inside;
      return true;
    }
    if (inside) add(line.name, line.value, pass);
    return true;
  });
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

std::string_view IniSection::lineOf(const Value& value) const noexcept {
  if (!m_text) return {};
  const std::string_view all(*m_text);
  const auto at = reinterpret_cast<std::uintptr_t>(value.text.data());
  const auto first = reinterpret_cast<std::uintptr_t>(all.data());
  if (value.text.data() == nullptr || at < first || at - first > all.size()) return {};
  // Lines end at CR or LF only (ini_lines.h), so a NUL stays inside the line.
  std::size_t start = at - first;
  std::size_t end = start;
  while (start > 0 && all[start - 1] != '\r' && all[start - 1] != '\n') --start;
  while (end < all.size() && all[end] != '\r' && all[end] != '\n') ++end;
  return all.substr(start, end - start);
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
