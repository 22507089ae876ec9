#include "engine/plugin_file.h"

#include <algorithm>
#include <array>

#include "text/file_io.h"
#include "text/hex.h"

namespace vostrel {

namespace {

constexpr std::array<std::string_view, 3> kChangeKeys = {"Offset", "SearchData", "ReplaceData"};

// The index of a numbered change key ("Offset12" gives 12), or 0 when key is
// not one. Only the spelling the runner asks for counts: no leading zeros.
std::int32_t NumberedIndex(std::string_view key) {
  for (std::string_view base : kChangeKeys) {
    if (key.size() <= base.size() || !EqualsFolded(key.substr(0, base.size()), base)) continue;
    const std::string_view digits = key.substr(base.size());
    if (digits.front() == '0' || digits.size() > 10) return 0;
    std::int64_t value = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return 0;
      value = value * 10 + (c - '0');
    }
    return value > INT32_MAX ? 0 : static_cast<std::int32_t>(value);
  }
  return 0;
}

}  // namespace

std::int32_t ReadDecimal(std::string_view text) noexcept {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  std::uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
  }
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

PluginFile::PluginFile(IniSection section) : m_section(std::move(section)) {
  m_section.forEachKey([this](std::string_view key) {
    if (const std::int32_t index = NumberedIndex(key); index > 0) m_numbered.push_back(index);
  });
  std::sort(m_numbered.begin(), m_numbered.end());
  m_numbered.erase(std::unique(m_numbered.begin(), m_numbered.end()), m_numbered.end());
}

std::optional<std::int32_t> PluginFile::nextNumberedChange(std::int64_t from) const {
  const auto it = std::lower_bound(m_numbered.begin(), m_numbered.end(), from,
                                   [](std::int32_t index, std::int64_t value) { return index < value; });
  if (it == m_numbered.end()) return std::nullopt;
  return *it;
}

PluginFile::PluginFile(const std::filesystem::path& path) {
  std::string text;
  (void)ReadWholeFile(path, text);  // a missing file reads as one without keys
  *this = FromText(std::move(text));
}

PluginFile PluginFile::FromText(std::string text) { return PluginFile(IniSection(std::move(text), kSection)); }

std::int32_t PluginFile::Multi() const { return ReadDecimal(m_section.value("Multi")); }

std::string PluginFile::KeyName(std::string_view base, std::int32_t index) {
  std::string name(base);
  if (index > 0) name += std::to_string(index);
  return name;
}

ChangeEntry PluginFile::change(std::int32_t index) const {
  ChangeEntry entry;
  entry.offsetText = value(KeyName(kChangeKeys[0], index));
  entry.offset = HexToInt(entry.offsetText);
  entry.searchText = value(KeyName(kChangeKeys[1], index));
  entry.replaceText = value(KeyName(kChangeKeys[2], index));
  return entry;
}

}  // namespace vostrel
