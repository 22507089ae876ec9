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
//    is a key with an empty value. A NUL byte ends a name or a value; a value
//    cut so says so (Value::cutAtNul), as what follows the NUL is lost.
//  - Names compare without regard to ASCII letter case. Blanks are the ASCII
//    white-space characters (not the no-break space 0xA0).
//  - Only the first section of a name is read; in it, the first occurrence of a
//    key wins. A value is cut to its first 2047 characters.
//
// The text is parsed once; values are views into the text, which the section
// keeps alive, each within the line it was read from (lineOf). Lookups are
// hash lookups, except for numbered keys: the caller may name up to three
// bases, and a key spelled base + decimal index (1 to 2147483647, no leading
// zero, "Offset12") is kept in a table by index, as plugins hold a hundred
// thousand of them and ask for them in order. The table reaches at most some
// thousand rows past half the number of numbered keys, so it stays within a
// few times the size of the text; keys with indices beyond it stay in the
// hash map. Keys in any order take the same time: when a first pass meets
// keys beyond the table as it has grown so far (descending keys do that), a
// second pass reads the text again with the table's final reach.
// Either way every key reads by the rules above.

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

  // A value as read, and whether a NUL byte cut it short.
  struct Value {
    std::string_view text;
    bool cutAtNul = false;
  };

  // Hashing and comparing names as the section does: ASCII letter case ignored.
  struct FoldHash {
    std::size_t operator()(std::string_view text) const noexcept;
  };
  struct FoldEqual {
    bool operator()(std::string_view a, std::string_view b) const noexcept;
  };

  // A key spelled base + decimal index: which base, and the index.
  struct NumberedKey {
    std::size_t which;
    std::int32_t index;
  };
  // The base and index of `key` when it is a numbered key of `bases`.
  [[nodiscard]] static std::optional<NumberedKey> NumberedKeyOf(std::string_view key,
                                                                const NumberedBases& bases) noexcept;

  IniSection() = default;
  // Parses the first section called `name` in `text` (bytes as stored).
  IniSection(std::string text, std::string_view name);
  // The same, keeping the keys of numberedBases in the table.
  IniSection(LargeString text, std::string_view name, const NumberedBases& numberedBases);

  [[nodiscard]] bool found() const noexcept { return m_found; }
  [[nodiscard]] std::optional<Value> lookup(std::string_view key) const;
  [[nodiscard]] std::optional<std::string_view> find(std::string_view key) const { return TextOf(lookup(key)); }
  // The value of key, or empty text when the key is absent.
  [[nodiscard]] std::string_view value(std::string_view key) const { return find(key).value_or(""); }
  [[nodiscard]] std::size_t keyCount() const noexcept { return m_keys.size() + m_tableKeys; }

  // The line `value` (one this section gave) was read from, as the text has
  // it without its line end: with its key, blanks, quotes and anything after
  // a NUL. Empty for a value from elsewhere.
  [[nodiscard]] std::string_view lineOf(const Value& value) const noexcept;

  // The value of numbered key base `which` + `index` (index >= 1), as lookup
  // would give it, without spelling the key.
  [[nodiscard]] std::optional<Value> lookupNumbered(std::size_t which, std::int32_t index) const;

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
  // The values of one index, by base; bit `which` of present tells which
  // exist, the same bit of cutAtNul which were cut at a NUL.
  struct TableRow {
    std::array<std::string_view, 3> value;
    std::uint8_t present = 0;
    std::uint8_t cutAtNul = 0;
  };
  // How far the table reaches while a pass runs.
  struct Pass {
    std::optional<std::size_t> reach;  // fixed for a second pass; grows with the keys in a first
    std::size_t numberedKeys = 0;      // numbered key lines met so far
    std::size_t beyond = 0;            // numbered keys a first pass left for the second
  };

  static std::optional<std::string_view> TextOf(const std::optional<Value>& value) {
    if (!value) return std::nullopt;
    return value->text;
  }
  [[nodiscard]] std::optional<NumberedKey> numberedKey(std::string_view key) const noexcept {
    return NumberedKeyOf(key, m_bases);
  }
  void parse(std::string_view all, std::string_view name, Pass& pass);
  void add(std::string_view key, const Value& value, Pass& pass);

  std::shared_ptr<const LargeString> m_text;
  NumberedBases m_bases{};
  std::vector<TableRow, LargePageAllocator<TableRow>> m_table;  // by index; row 0 unused
  std::size_t m_tableKeys = 0;
  std::unordered_map<std::string_view, Value, FoldHash, FoldEqual> m_keys;
  bool m_found = false;
};

}  // namespace vostrel
