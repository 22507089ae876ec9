// The plugin reader on arbitrary text.
//
// The input is parsed as a plugin file; Multi and the texts of change 0 and of
// every numbered change are read and checked (CheckChange). The [Plugin]
// section is also parsed once more without the numbered-key table, as a plain
// map of the text after its byte-order mark: both must answer alike for every
// key the text holds, for its numbered keys and for a few more, and say alike
// where a NUL cut a value. The plugin checker (LintPlugin) reads the same
// input: its findings come in line order, within the text's lines, say
// "no section" exactly when the reader finds none, and name as many malformed
// changes as the reader's own check finds among the changes Multi counts.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/change_check.h"
#include "engine/ini_section.h"
#include "engine/lint_words.h"
#include "engine/plugin_file.h"
#include "engine/plugin_lint.h"
#include "text/ascii.h"
#include "text/cp1251.h"
#include "text/hex.h"
#include "text/plugin_keys.h"

namespace {

using namespace vostrel;

constexpr std::array<std::string_view, 3> kBases = {"Offset", "SearchData", "ReplaceData"};

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

void CheckSame(std::optional<std::string_view> a, std::optional<std::string_view> b) {
  Check(a.has_value() == b.has_value());
  if (a) Check(*a == *b);
}

// The key names of the text's lines: the text before the first '=' (or the
// whole line), cut at a NUL. Blanks are left on: the reader must trim them.
std::vector<std::string_view> KeyNames(std::string_view text) {
  std::vector<std::string_view> keys;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    line = line.substr(0, line.find('='));
    line = line.substr(0, line.find('\0'));
    keys.push_back(line);
  }
  return keys;
}

// The change index a key stands for when it is the only key of a plugin.
std::optional<std::int32_t> NumberedIndex(std::string_view key) {
  const std::string_view trimmed = TrimBlanks(key);
  bool based = false;
  for (std::string_view base : kBases) based = based || EqualsFolded(trimmed.substr(0, base.size()), base);
  if (!based) return std::nullopt;
  const PluginFile alone = PluginFile::FromText("[Plugin]\n" + std::string(key) + "\n");
  if (alone.numberedChanges().empty()) return std::nullopt;
  return alone.numberedChanges().front();
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return upper;
}

bool CutAtNul(const std::optional<IniSection::Value>& value) { return value && value->cutAtNul; }

// The lines of a text as the reader ends them (CR, LF or CR LF).
std::size_t LineCount(std::string_view text) {
  std::size_t lines = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    if (text[i] == '\r' || text[i] == '\n') ++lines;
  }
  return lines + 1;
}

void CheckLint(const std::string& input, const std::string& text, const PluginFile& plugin) {
  const std::vector<LintFinding> findings = LintPlugin(input);
  Check(std::is_sorted(findings.begin(), findings.end(),
                       [](const LintFinding& a, const LintFinding& b) { return a.line < b.line; }));
  const std::size_t lines = LineCount(text);
  std::size_t noSection = 0;
  std::int64_t malformed = 0;
  for (const LintFinding& finding : findings) {
    Check(finding.line <= lines && !LintFindingText(finding).empty() && !LintFindingTextRu(finding).empty());
    Check((finding.line == 0) == (finding.kind == LintKind::NoSection));
    if (finding.kind == LintKind::NoSection) ++noSection;
    if (finding.kind == LintKind::Malformed) ++malformed;
  }
  Check(noSection == (plugin.hasSection() ? 0u : 1u));
  if (!plugin.hasSection()) return;
  // The changes Multi counts that have keys, as the reader checks them.
  const std::int64_t count = plugin.Multi() >= 2 ? plugin.Multi() : 1;
  std::int64_t faulty = 0;
  const PluginFile::ChangeTexts zero = plugin.changeTexts(0);
  const bool zeroKeyed = plugin.section().find(kBases[0]) || plugin.section().find(kBases[1]) ||
                         plugin.section().find(kBases[2]);
  if (zeroKeyed && vostrel::CheckChange(zero) != ChangeFault::None) ++faulty;
  for (const std::int32_t index : plugin.numberedChanges()) {
    if (index < count && vostrel::CheckChange(plugin.changeTexts(index)) != ChangeFault::None) ++faulty;
  }
  Check(malformed == faulty);
}

void CheckChange(const PluginFile& plugin, const IniSection& plain, std::int32_t index) {
  const PluginFile::ChangeTexts texts = plugin.changeTexts(index);
  const std::array<std::string_view, 3> values = {texts.offset, texts.search, texts.replace};
  for (std::size_t which = 0; which < kBases.size(); ++which) {
    const std::string key(ChangeKeyName(kBases[which], index).view());
    Check(values[which] == plain.value(key));
    if (index > 0) {
      const auto value = plugin.section().lookupNumbered(which, index);
      CheckSame(value ? std::optional<std::string_view>(value->text) : std::nullopt, plain.find(key));
      Check(CutAtNul(plugin.section().lookupNumbered(which, index)) == CutAtNul(plain.lookup(key)));
    }
  }
  Check(texts.searchCutAtNul == CutAtNul(plain.lookup(ChangeKeyName(kBases[1], index).view())));
  Check(texts.replaceCutAtNul == CutAtNul(plain.lookup(ChangeKeyName(kBases[2], index).view())));
  // Well-formed data is what the applier may write: whole bytes of hex digits.
  if (CheckChange(texts) == ChangeFault::None) {
    Check(!texts.searchCutAtNul && !texts.replaceCutAtNul);
    Check(IsHexText(texts.search) && texts.search.size() % 2 == 0);
    Check(IsHexText(texts.replace) && texts.replace.size() % 2 == 0);
    Check(!texts.replace.empty() || texts.search.empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const PluginFile plugin = PluginFile::FromText(input);
  std::string text = input;  // what the reader parses: Windows-1251 after any byte-order mark
  text.resize(FileTextToCp1251(text.data(), text.size()));
  const IniSection& numbered = plugin.section();
  const IniSection plain(text, kPluginSection);
  Check(numbered.found() == plain.found());
  Check(numbered.keyCount() == plain.keyCount());
  Check(plugin.Multi() == ReadDecimal(plain.value("Multi")));

  // Every key the text names, as written and in upper case. The indices of
  // the numbered change keys among them, each found as if it stood alone,
  // must be the plugin's numbered changes.
  std::set<std::int32_t> keyed;
  for (std::string_view key : KeyNames(text)) {
    CheckSame(numbered.find(key), plain.find(key));
    CheckSame(numbered.find(Upper(key)), plain.find(Upper(key)));
    const auto index = NumberedIndex(key);
    if (index && plain.find(key)) keyed.insert(*index);
  }

  // The indices with change keys, in order, and the texts of those changes.
  const std::vector<std::int32_t>& changes = plugin.numberedChanges();
  Check(std::set<std::int32_t>(changes.begin(), changes.end()) == keyed);
  Check(std::vector<std::int32_t>(keyed.begin(), keyed.end()) == changes);
  CheckChange(plugin, plain, 0);
  for (std::int32_t index : changes) CheckChange(plugin, plain, index);
  // Changes without keys, and Multi's last change.
  for (std::int32_t index : {1, 2, 3, 10, 1000, 1025, 65536, INT32_MAX}) CheckChange(plugin, plain, index);
  if (plugin.Multi() > 1) CheckChange(plugin, plain, plugin.Multi() - 1);
  CheckLint(input, text, plugin);
  return 0;
}
