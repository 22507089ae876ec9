#include "engine/ini_section.h"

#include <cstring>

namespace vostrel {

namespace {

constexpr char Fold(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

constexpr bool IsBlank(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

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

}  // namespace

bool EqualsFolded(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

std::string_view TrimBlanks(std::string_view text) noexcept {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::size_t IniSection::FoldHash::operator()(std::string_view text) const noexcept {
  std::size_t hash = 14695981039346656037ull;  // FNV-1a
  for (char c : text) {
    hash ^= static_cast<unsigned char>(Fold(c));
    hash *= 1099511628211ull;
  }
  return hash;
}

bool IniSection::FoldEqual::operator()(std::string_view a, std::string_view b) const noexcept {
  return EqualsFolded(a, b);
}

IniSection::IniSection(std::string text, std::string_view name)
    : m_text(std::make_shared<const std::string>(std::move(text))) {
  const std::string_view wanted = TrimBlanks(name);
  const std::string_view all = *m_text;
  bool inside = false;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = start;
    while (end < all.size() && all[end] != '\r' && all[end] != '\n') ++end;
    const std::string_view line = TrimBlanks(all.substr(start, end - start));
    start = end + 1;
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

    const auto equals = line.find('=');
    const std::string_view key = TrimBlanks(CutAtNul(line.substr(0, equals)));
    std::string_view value;
    if (equals != std::string_view::npos) {
      value = Unquote(TrimBlanks(CutAtNul(line.substr(equals + 1))));
      if (value.size() > kValueLimit) value = value.substr(0, kValueLimit);
    }
    m_keys.try_emplace(key, value);  // the first occurrence wins
  }
}

std::optional<std::string_view> IniSection::find(std::string_view key) const {
  const auto it = m_keys.find(TrimBlanks(key));
  if (it == m_keys.end()) return std::nullopt;
  return it->second;
}

}  // namespace vostrel
