/*
 * Reads a plugin file's bytes, converts them to Windows-1251 and parses its [Plugin] section once,
 * with the change keys held by number. It also builds the sorted list of numbered change indices
 * from that parse. When memory runs out, the plugin resets to one without keys and readStatus
 * reports NoMemory.
 */
#include "engine/plugin_file.h"

#include <algorithm>
#include <array>
#include <new>

#include "text/cp1251.h"
#include "text/decimal.h"

namespace vostrel {

std::int32_t ReadDecimal(std::string_view text) noexcept {
  const LeadingDecimal number = ReadLeadingDecimal(text);
  // The negation is done on the unsigned low 32 bits, so it cannot overflow: "-5" gives 0u - 5 =
  // 4294967291, which casts back to -5.
  return static_cast<std::int32_t>(number.negative ? 0u - number.low32 : number.low32);
}

PluginFile::PluginFile(IniSection section) : m_section(std::move(section)) {
  // forEachNumberedIndex may visit an index more than once and visits hash-map keys after the
  // table's, so the sort and unique below are needed for the sorted, repeat-free m_numbered.
  m_section.forEachNumberedIndex([this](std::int32_t index) { m_numbered.push_back(index); });
  // Mostly in order already: the table gives its indices in order.
  if (!std::is_sorted(m_numbered.begin(), m_numbered.end())) std::sort(m_numbered.begin(), m_numbered.end());
  m_numbered.erase(std::unique(m_numbered.begin(), m_numbered.end()), m_numbered.end());
}

bool PluginFile::parse(LargeString text) noexcept {
  try {
    // The conversion writes in place and returns the new length, so the resize drops the leftover
    // bytes.
    text.resize(FileTextToCp1251(text.data(), text.size()));
    *this = PluginFile(IniSection(std::move(text), kPluginSection, kChangeKeys));
    return true;
  } catch (const std::bad_alloc&) {
    *this = PluginFile();
    return false;
  }
}

PluginFile::PluginFile(const std::filesystem::path& path) {
  LargeString text;
  // NoMemory is the default, so a bad_alloc thrown inside ReadWholeFile leaves that status. The
  // emptied text is still parsed, so the plugin reads as one without keys.
  ReadStatus status = ReadStatus::NoMemory;
  try {
    status = ReadWholeFile(path, text, kLargestFile);  // empty unless read whole
  } catch (const std::bad_alloc&) {
    text = LargeString();
  }
  if (!parse(std::move(text))) status = ReadStatus::NoMemory;
  m_readStatus = status;
}

PluginFile PluginFile::FromText(std::string text) { return FromBytes(LargeString(text)); }

PluginFile PluginFile::FromBytes(LargeString bytes) {
  PluginFile plugin;
  if (!plugin.parse(std::move(bytes))) plugin.m_readStatus = ReadStatus::NoMemory;
  return plugin;
}

std::int32_t PluginFile::Multi() const { return ReadDecimal(m_section.value(kMultiKey.name)); }

PluginFile::ChangeTexts PluginFile::changeTexts(std::int32_t index) const {
  // Change 0 has the unnumbered keys.
  const auto read = [this, index](std::size_t which) {
    // Any index of 0 or less reads the unnumbered keys, that is change 0. An absent key gives an
    // empty Value, so its text is empty and cutAtNul is false.
    return (index <= 0 ? m_section.lookup(kChangeKeys[which]) : m_section.lookupNumbered(which, index))
        .value_or(IniSection::Value{});
  };
  const IniSection::Value offset = read(0);
  const IniSection::Value search = read(1);
  const IniSection::Value replace = read(2);
  return {offset.text, search.text, replace.text, search.cutAtNul, replace.cutAtNul};
}

}  // namespace vostrel
