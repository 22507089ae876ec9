// A plugin opened in the editor and saved again does what it did, on a few
// hundred plugin texts made at random (with a fixed seed, so every run makes
// the same ones). The texts lean to what the reader takes apart: quotes,
// blanks, NUL bytes, numbered and repeated keys, text that is not hex, and
// Multi written every way. tests/fuzz/fuzz_editor_resave checks the same on
// whatever the fuzzer makes.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "editor/opened_plugin.h"
#include "engine/plugin_file.h"
#include "tests/support/plugin_meaning.h"
#include "text/cp1251.h"

namespace vostrel {
namespace {

class PluginTextMaker {
 public:
  explicit PluginTextMaker(std::uint32_t seed) : m_random(seed) {}

  std::string file() {
    // Some plugins the fields can hold: hex values, one or two changes, and
    // only what the reader takes off around them.
    m_tame = chance(40);
    std::string text;
    if (chance(4)) text += "\xEF\xBB\xBF";
    if (chance(5)) text += "[Other]" + lineEnd() + "Offset=40" + lineEnd();
    if (!chance(3)) text += pick<std::string_view>({"[Plugin]", "[Plugin]", "[Plugin]", " [plugin] ", "[PLUGIN"});
    text += lineEnd();
    for (std::size_t lines = 1 + below(12); lines > 0; --lines) text += line() + lineEnd();
    return text;
  }

 private:
  std::size_t below(std::size_t n) { return m_random() % n; }
  bool chance(std::size_t percent) { return below(100) < percent; }
  template <typename T>
  T pick(std::initializer_list<T> from) {
    return from.begin()[below(from.size())];
  }

  std::string lineEnd() { return std::string(pick<std::string_view>({"\r\n", "\r\n", "\r\n", "\n", "\r"})); }

  std::string line() {
    if (chance(8)) return std::string(pick<std::string_view>({"", "   ", "[Plugin]", "[Other]", "; Offset=10"}));
    const bool multi = chance(10);
    std::string text = multi ? cased("Multi") : key();
    if (chance(5)) text = " " + text + "\t";
    if (chance(6)) return text;  // a key without '='
    if (m_tame) {
      const std::string tame = multi ? std::string(pick<std::string_view>({"1", "2"})) : hex();
      const std::string quote(pick<std::string_view>({"", "", "\"", "'"}));
      text += pick<std::string_view>({"=", " = ", "= "});
      text += quote + tame + quote;
      return text + std::string(pick<std::string_view>({"", " "}));
    }
    text += pick<std::string_view>({"=", "=", "=", "=", " = ", "=="});
    return text + (multi && chance(60) ? multiValue() : value());
  }

  std::string cased(std::string_view name) {
    std::string text(name);
    if (chance(15)) {
      for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    } else if (chance(15)) {
      for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    return text;
  }

  std::string key() {
    std::string text = cased(chance(88) ? pick<std::string_view>({"Offset", "SearchData", "ReplaceData"})
                                        : pick<std::string_view>({"Author", "info", "Ofset", "phone"}));
    if (m_tame) return chance(50) ? text : text + "1";
    if (!chance(40)) text += pick<std::string_view>({"1", "1", "1", "2", "2", "3", "01", "10"});
    if (chance(3)) text.insert(below(text.size() + 1), 1, '\0');
    return text;
  }

  std::string multiValue() {
    return std::string(pick<std::string_view>(
        {"2", "2", "3", "1", "0", "-1", " 3", "'2'", "\"2 \"", "\" 2\"", "2junk", "+3", "99999", "2147483647"}));
  }

  std::string hex() {
    static constexpr std::string_view kUpper = "0123456789ABCDEF";
    static constexpr std::string_view kLower = "0123456789abcdef";
    const std::string_view digits = chance(15) ? kLower : kUpper;
    std::string text;
    for (std::size_t count = below(7); count > 0; --count) text += digits[below(digits.size())];
    return text;
  }

  std::string value() {
    std::string text = chance(75) ? hex()
                                  : std::string(pick<std::string_view>(
                                        {"", "G1", "0x10", "-1", "+1", "1 2", "10 junk", "\xEF\xF0", "AA\tBB"}));
    if (chance(25)) text.insert(below(text.size() + 1), pick<std::string_view>({" ", "\t", "  "}));
    if (chance(30)) {
      // A pair of quotes, two pairs, quotes that do not match, a lone one.
      static constexpr std::array<std::array<std::string_view, 2>, 5> kQuotes{
          {{"\"", "\""}, {"'", "'"}, {"\"", "'"}, {"\"\"", "\"\""}, {"\"", ""}}};
      const auto& quotes = kQuotes[below(kQuotes.size())];
      text = std::string(quotes[0]) + text + std::string(quotes[1]);
    }
    if (chance(15)) text.insert(below(text.size() + 1), 1, '\0');
    if (chance(15)) text = std::string(pick<std::string_view>({" ", "  ", "\t"})) + text + " ";
    return text;
  }

  std::mt19937 m_random;
  bool m_tame = false;
};

TEST(EditorResaveTest, ASavedPluginDoesWhatTheOneOpenedDid) {
  PluginTextMaker maker(20240601);
  int kept = 0;
  int held = 0;
  for (int made = 0; made < 600; ++made) {
    const std::string text = maker.file();
    const PluginFile plugin = PluginFile::FromText(text);
    if (!plugin.hasSection()) continue;  // the editor does not open it
    SCOPED_TRACE(::testing::PrintToString(text));
    const OpenedPlugin opened = OpenedPluginOf(plugin);
    (opened.keepsChanges() ? kept : held) += 1;
    const std::string saved = EditorFileBytes(opened.texts, opened.secondChange, opened.keptChanges);
    ASSERT_EQ(test::PluginMeaning(saved), test::PluginMeaning(text)) << ::testing::PrintToString(saved);

    // The check before a save reads these very bytes.
    std::string checked = EditorFileUtf8(opened.texts, opened.secondChange, opened.keptChanges);
    checked.resize(FileTextToCp1251(checked.data(), checked.size()));
    ASSERT_EQ(checked, saved);
  }
  // Both ways of saving had their share.
  EXPECT_GT(kept, 100);
  EXPECT_GT(held, 100);
}

}  // namespace
}  // namespace vostrel
