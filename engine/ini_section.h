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
// The text is parsed once; lookups are hash lookups. Values are views into the
// text, which the section keeps alive.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vostrel {

class IniSection {
 public:
  static constexpr std::size_t kValueLimit = 2047;

  IniSection() = default;
  // Parses the first section called `name` in `text` (bytes as stored).
  IniSection(std::string text, std::string_view name);

  [[nodiscard]] bool found() const noexcept { return m_found; }
  [[nodiscard]] std::optional<std::string_view> find(std::string_view key) const;
  // The value of key, or empty text when the key is absent.
  [[nodiscard]] std::string_view value(std::string_view key) const { return find(key).value_or(""); }
  [[nodiscard]] std::size_t keyCount() const noexcept { return m_keys.size(); }

  template <typename Visit>
  void forEachKey(Visit&& visit) const {
    for (const auto& entry : m_keys) visit(entry.first);
  }

 private:
  struct FoldHash {
    std::size_t operator()(std::string_view text) const noexcept;
  };
  struct FoldEqual {
    bool operator()(std::string_view a, std::string_view b) const noexcept;
  };

  std::shared_ptr<const std::string> m_text;
  std::unordered_map<std::string_view, std::string_view, FoldHash, FoldEqual> m_keys;
  bool m_found = false;
};

// ASCII-only case folding and blank trimming, as the profile routines do.
[[nodiscard]] bool EqualsFolded(std::string_view a, std::string_view b) noexcept;
[[nodiscard]] std::string_view TrimBlanks(std::string_view text) noexcept;

}  // namespace vostrel
