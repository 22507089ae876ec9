#include "engine/plugin_file.h"

#include <algorithm>
#include <array>

#include "text/hex.h"

namespace vostrel {

namespace {

constexpr IniSection::NumberedBases kChangeKeys = {"Offset", "SearchData", "ReplaceData"};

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
  m_section.forEachNumberedIndex([this](std::int32_t index) { m_numbered.push_back(index); });
  // Mostly in order already: the table gives its indices in order.
  if (!std::is_sorted(m_numbered.begin(), m_numbered.end())) std::sort(m_numbered.begin(), m_numbered.end());
  m_numbered.erase(std::unique(m_numbered.begin(), m_numbered.end()), m_numbered.end());
}

std::optional<std::int32_t> PluginFile::nextNumberedChange(std::int64_t from) const {
  const auto it = std::lower_bound(m_numbered.begin(), m_numbered.end(), from,
                                   [](std::int32_t index, std::int64_t value) { return index < value; });
  if (it == m_numbered.end()) return std::nullopt;
  return *it;
}

PluginFile::PluginFile(const std::filesystem::path& path) {
  LargeString text;
  const ReadStatus status = ReadWholeFile(path, text, kLargestFile);  // empty unless read whole
  *this = PluginFile(IniSection(std::move(text), kSection, kChangeKeys));
  m_readStatus = status;
}

PluginFile PluginFile::FromText(std::string text) {
  return PluginFile(IniSection(LargeString(text), kSection, kChangeKeys));
}

std::int32_t PluginFile::Multi() const { return ReadDecimal(m_section.value("Multi")); }

std::string PluginFile::KeyName(std::string_view base, std::int32_t index) {
  std::string name(base);
  if (index > 0) name += std::to_string(index);
  return name;
}

PluginFile::ChangeTexts PluginFile::changeTexts(std::int32_t index) const {
  if (index <= 0) {
    return {m_section.value(KeyName(kChangeKeys[0], index)), m_section.value(KeyName(kChangeKeys[1], index)),
            m_section.value(KeyName(kChangeKeys[2], index))};
  }
  return {m_section.findNumbered(0, index).value_or(""), m_section.findNumbered(1, index).value_or(""),
          m_section.findNumbered(2, index).value_or("")};
}

ChangeEntry PluginFile::change(std::int32_t index) const {
  const ChangeTexts texts = changeTexts(index);
  ChangeEntry entry;
  entry.offsetText = texts.offset;
  entry.offset = HexToInt(entry.offsetText);
  entry.searchText = texts.search;
  entry.replaceText = texts.replace;
  return entry;
}

}  // namespace vostrel
