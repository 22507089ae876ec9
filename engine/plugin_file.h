#pragma once
// A plugin file (.vrx): an INI text in Windows-1251 with one [Plugin] section.
//
//   [Plugin]
//   Author=...          Ported=...          info=...          Description=...
//   Multi=N             the number of changes (1 when absent, 0, 1 or negative)
//   Offset=0012AB34     SearchData=12AB     ReplaceData=9000      change 0
//   Offset1=...         SearchData1=...     ReplaceData1=...      change 1, and so on
//
// The file is read and parsed once; every key lookup afterwards works on that
// copy. Texts stay Windows-1251 bytes; a file saved as UTF-8 with a byte-order
// mark, or as UTF-16LE (FF FE), is converted to them first, characters the code
// page cannot hold becoming '?'. A file that cannot be read whole (missing,
// unreadable, larger than kLargestFile, too big for the memory there is, or a
// read that failed part way) reads as a file without keys; readStatus() tells
// which. Big plugins hold a hundred thousand changes, so the change keys are
// looked up by number rather than by name.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ini_section.h"
#include "platform/file_reader.h"
#include "platform/large_pages.h"
#include "text/plugin_keys.h"

namespace vostrel {

// One plugin file: the keys of its [Plugin] section, its Multi and its changes.
class PluginFile {
 public:
  // The bases of the change keys, in the order of ChangeTexts.
  static constexpr IniSection::NumberedBases kChangeKeys = {kOffsetKey.name, kSearchDataKey.name,
                                                            kReplaceDataKey.name};
  // Real plugins take a few kilobytes and a million changes about 100 MB;
  // anything bigger is refused as too large rather than read into memory.
  static constexpr std::uint64_t kLargestFile = std::uint64_t{256} << 20;

  PluginFile() = default;
  explicit PluginFile(const std::filesystem::path& path);
  static PluginFile FromText(std::string text);
  // A plugin from a file's bytes as stored, read by the caller.
  static PluginFile FromBytes(LargeString bytes);

  // The value of a key of the [Plugin] section, empty text when absent.
  [[nodiscard]] std::string value(std::string_view key) const { return std::string(m_section.value(key)); }
  [[nodiscard]] const IniSection& section() const noexcept { return m_section; }
  // How reading the file went; Read for a plugin made from text.
  [[nodiscard]] ReadStatus readStatus() const noexcept { return m_readStatus; }
  // Whether the file holds a [Plugin] section.
  [[nodiscard]] bool hasSection() const noexcept { return m_section.found(); }

  // Multi as a signed decimal number; 0 when absent or not a number.
  [[nodiscard]] std::int32_t Multi() const;


  // The texts of change i as views into the file's text, which lives as long
  // as this object; empty texts for absent keys. A NUL byte in a line ends its
  // value, and for the two data keys that is worth knowing (CheckChange).
  struct ChangeTexts {
    std::string_view offset;
    std::string_view search;
    std::string_view replace;
    bool searchCutAtNul = false;
    bool replaceCutAtNul = false;
  };
  [[nodiscard]] ChangeTexts changeTexts(std::int32_t index) const;

  // Every index >= 1 that has any numbered change key, in increasing order.
  // The changes between and after them read alike (empty texts).
  [[nodiscard]] const std::vector<std::int32_t>& numberedChanges() const noexcept { return m_numbered; }

 private:
  explicit PluginFile(IniSection section);
  // Parses text (bytes as stored) into *this; false when memory ran out.
  bool parse(LargeString text) noexcept;

  IniSection m_section;
  ReadStatus m_readStatus = ReadStatus::Read;
  std::vector<std::int32_t> m_numbered;  // sorted, no repeats
};

// A signed decimal number at the start of text (after an optional sign); 0 when
// text does not begin with one. Wraps modulo 2^32 like a 32-bit accumulator.
[[nodiscard]] std::int32_t ReadDecimal(std::string_view text) noexcept;

}  // namespace vostrel
