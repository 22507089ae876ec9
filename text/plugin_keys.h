#pragma once
// The keys of a plugin file (.vrx), with the plugin editor's label beside
// each key it has a field for. The reader, lint, the catalogue, the writer and
// the editor all take the names from here; this folder is the one every one
// of them may include. Names are read without regard to ASCII letter case
// and written as they stand here.

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vostrel {

// The section that holds a plugin's keys.
inline constexpr std::string_view kPluginSection = "Plugin";

// The line that starts the section: "[Plugin]".
[[nodiscard]] inline std::string PluginSectionHeader() { return "[" + std::string(kPluginSection) + "]"; }

// A key of the [Plugin] section.
struct PluginKey {
  std::string_view name;
  // UTF-8: what the user sees the key called: the label of the editor's
  // field for it, which the plugin's information also puts before the value.
  std::string_view label;
};

inline constexpr PluginKey kAuthorKey{"Author", "Автор:"};                     // who wrote the plugin
inline constexpr PluginKey kPortedKey{"Ported", "Портировал:"};                // who ported it here
inline constexpr PluginKey kInfoKey{"info", "Описание:"};                      // the plugin list's description
inline constexpr PluginKey kDescriptionKey{"Description", "Доп. сведения:"};   // further information
inline constexpr PluginKey kPhoneKey{"phone", "Модель тлф.:"};                 // written by the editor only
inline constexpr PluginKey kRevisionKey{"revision", "Прошивка:"};              // written by the editor only
// The number of changes; the editor's check box for a second change bears
// the key's name.
inline constexpr PluginKey kMultiKey{"Multi", "Multi"};
// The keys of change 0; every later change has them numbered (ChangeKeyName).
inline constexpr PluginKey kOffsetKey{"Offset", "Смещение:"};                  // where: a hex number
inline constexpr PluginKey kSearchDataKey{"SearchData", "Искомое:"};           // the bytes expected: hex text
inline constexpr PluginKey kReplaceDataKey{"ReplaceData", "Замещаемое:"};      // the bytes written: hex text

// Every key of the format, unnumbered.
inline constexpr std::array<PluginKey, 10> kPluginKeys{
    kAuthorKey,   kPortedKey, kInfoKey,   kDescriptionKey, kPhoneKey,
    kRevisionKey, kMultiKey,  kOffsetKey, kSearchDataKey,  kReplaceDataKey,
};

// A key name or label with a change number in it, held in place so that a
// constant table can point into it.
class NumberedText {
 public:
  // The longest label, a Cyrillic one of 21 bytes, with ten digits fits.
  static constexpr std::size_t kCapacity = 48;

  // head, then index in decimal digits unless it is 0 or less, then tail.
  constexpr NumberedText(std::string_view head, std::int32_t index, std::string_view tail) {
    append(head);
    if (index > 0) {
      std::array<char, 10> digits{};
      std::size_t count = 0;
      for (auto rest = static_cast<std::uint32_t>(index); rest != 0; rest /= 10) {
        digits[count++] = static_cast<char>('0' + rest % 10);
      }
      while (count > 0) append(std::string_view(&digits[--count], 1));
    }
    append(tail);
  }

  [[nodiscard]] constexpr std::string_view view() const noexcept { return {m_bytes.data(), m_size}; }

 private:
  constexpr void append(std::string_view text) {
    if (text.size() > kCapacity - m_size) throw std::length_error("NumberedText: too long");
    for (const char c : text) m_bytes[m_size++] = c;
  }

  std::array<char, kCapacity> m_bytes{};
  std::size_t m_size = 0;
};

// The name of a change key for change `index`: change 0 has the bare name,
// change i >= 1 the name followed by i in decimal digits ("Offset12").
[[nodiscard]] constexpr NumberedText ChangeKeyName(std::string_view name, std::int32_t index) {
  return NumberedText(name, index, {});
}

// The editor's label of a change key's field for change `index`: the number
// goes before the colon ("Смещение1:").
[[nodiscard]] constexpr NumberedText ChangeKeyLabel(std::string_view label, std::int32_t index) {
  if (label.ends_with(':')) return NumberedText(label.substr(0, label.size() - 1), index, ":");
  return NumberedText(label, index, {});
}

}  // namespace vostrel
