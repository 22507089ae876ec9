#pragma once
// One section of an INI text, read the way the Windows profile routines read it.
//
//  - Lines end at CR, LF or CR LF. Blank lines are skipped; ';' and '#' are
//    ordinary characters.
//  - A line whose first non-blank character is '[' starts a section; its name
//    is the text up to ']' (or the line's end) without surrounding blanks.
//  - Other lines are keys: the name is the text before the first '=', the value
//    the text after it; both lose surrounding blanks, and a value enclosed in a
//    pair of matching single or double quotes loses them. A line without '='
//    is a key with an empty value. A NUL byte ends a name or a value.
//  - Names compare without regard to ASCII letter case. Blanks are the ASCII
//    white-space characters (not the no-break space 0xA0).
//  - Only the first section of a name is read; in it, the first occurrence of a
//    key wins. A value is cut to its first 2047 characters.
//
// The text is parsed once; values are views into the text, which the section
// keeps alive. Lookups are hash lookups, except for numbered keys: the caller
// may name up to three bases, and a key spelled base + decimal index (1 to
// 2147483647, no leading zero, "Offset12") is kept in a table by index, as
// plugins hold a hundred thousand of them and ask for them in order. Indices
// far beyond those seen so far stay in the hash map, so the table stays within
// a few times the size of the text. Either way every key reads by the rules
// above.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/large_pages.h"

namespace vostrel {

class IniSection {
 public:
  static constexpr std::size_t kValueLimit = 2047;
  // Bases of numbered keys; empty entries are unused. The texts must outlive
  // the section (string literals).
  using NumberedBases = std::array<std::string_view, 3>;

  IniSection() = default;
  // Parses the first section called `name` in `text` (bytes as stored).
  IniSection(std::string text, std::string_view name);
  // The same, keeping the keys of numberedBases in the table.
  IniSection(LargeString text, std::string_view name, const NumberedBases& numberedBases);

  [[nodiscard]] bool found() const noexcept { return m_found; }
  [[nodiscard]] std::optional<std::string_view> find(std::string_view key) const;
  // The value of key, or empty text when the key is absent.
  [[nodiscard]] std::string_view value(std::string_view key) const { return find(key).value_or(""); }
  [[nodiscard]] std::size_t keyCount() const noexcept { return m_keys.size() + m_tableKeys; }

  // The value of numbered key base `which` + `index` (index >= 1), as find
  // would give it, without spelling the key.
  [[nodiscard]] std::optional<std::string_view> findNumbered(std::size_t which, std::int32_t index) const;

  // Calls visit(index) for every index that has a key of any numbered base, in
  // no particular order and possibly more than once.
  template <typename Visit>
  void forEachNumberedIndex(Visit&& visit) const {
    for (std::size_t i = 1; i < m_table.size(); ++i) {
      if (m_table[i].present != 0) visit(static_cast<std::int32_t>(i));
    }
    for (const auto& entry : m_keys) {
      if (const auto numbered = numberedKey(entry.first)) visit(numbered->index);
    }
  }

 private:
  struct FoldHash {
    std::size_t operator()(std::string_view text) const noexcept;
  };
  struct FoldEqual {
    bool operator()(std::string_view a, std::string_view b) const noexcept;
  };
  struct NumberedKey {
    std::size_t which;
    std::int32_t index;
  };
  // The values of one index, by base; bit `which` of present tells which exist.
  struct TableRow {
    std::array<std::string_view, 3> value;
    std::uint8_t present = 0;
  };

  [[nodiscard]] std::optional<NumberedKey> numberedKey(std::string_view key) const noexcept;
  void parse(std::string_view all, std::string_view name);
  void add(std::string_view key, std::string_view value);
  void moveCoveredKeysToTable();

  std::shared_ptr<const LargeString> m_text;
  NumberedBases m_bases{};
  std::vector<TableRow, LargePageAllocator<TableRow>> m_table;  // by index; row 0 unused
  std::size_t m_tableKeys = 0;
  std::unordered_map<std::string_view, std::string_view, FoldHash, FoldEqual> m_keys;
  bool m_found = false;
};

}  // namespace vostrel
