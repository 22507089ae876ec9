#include "editor/opened_plugin.h"

#include <algorithm>
#include <new>

#include "editor/hex_input.h"
#include "text/cp1251.h"

namespace vostrel {

namespace {

// The value of change key `which` of change `index`, when the plugin has it.
std::optional<IniSection::Value> ChangeValue(const PluginFile& plugin, std::int32_t index, std::size_t which) {
  return index == 0 ? plugin.section().lookup(PluginFile::kChangeKeys[which])
                    : plugin.section().lookupNumbered(which, index);
}

// Whether the fields can hold the plugin's changes 0 .. changes-1 whole.
bool FieldsHoldChanges(const PluginFile& plugin, std::int32_t changes) {
  if (changes > 2) return false;
  const auto& numbered = plugin.numberedChanges();
  if (std::any_of(numbered.begin(), numbered.end(), [changes](std::int32_t index) { return index >= changes; })) {
    return false;
  }
  for (std::int32_t index = 0; index < changes; ++index) {
    for (std::size_t which = 0; which < PluginFile::kChangeKeys.size(); ++which) {
      const auto value = ChangeValue(plugin, index, which);
      if (value && (value->cutAtNul || !IsAcceptableHexText(value->text))) return false;
    }
  }
  return true;
}

// The lines of every change key the plugin has, then Multi's, as the file
// has them: a line the reader takes blanks, quotes or a NUL off says the
// same again only as it was written.
std::string ChangeLines(const PluginFile& plugin) {
  std::string lines;
  const auto keep = [&](const std::optional<IniSection::Value>& value) {
    if (value) AppendKeptLine(lines, plugin.section().lineOf(*value));
  };
  const auto addChange = [&](std::int32_t index) {
    for (std::size_t which = 0; which < PluginFile::kChangeKeys.size(); ++which) keep(ChangeValue(plugin, index, which));
  };
  addChange(0);
  for (const std::int32_t index : plugin.numberedChanges()) addChange(index);
  keep(plugin.section().lookup(kMultiKey.name));
  return lines;
}

}  // namespace

OpenedPlugin OpenedPluginOf(const PluginFile& plugin) {
  OpenedPlugin opened;
  // Change 0 always, then the numbered ones up to Multi - 1, as a run walks them.
  opened.changes = std::max<std::int32_t>(1, plugin.Multi());
  opened.secondChange = opened.changes >= 2;
  for (std::size_t row = 0; row < kFirstChangeRow; ++row) {
    opened.texts[row] = Cp1251ToUtf8(plugin.value(kEditorRows[row].key));
  }
  for (std::int32_t index = 0; index < 2; ++index) {
    const PluginFile::ChangeTexts change = plugin.changeTexts(index);
    const std::size_t first = index == 0 ? kFirstChangeRow : kFirstSecondChangeRow;
    opened.texts[first] = Cp1251ToUtf8(change.offset);
    opened.texts[first + 1] = Cp1251ToUtf8(change.search);
    opened.texts[first + 2] = Cp1251ToUtf8(change.replace);
  }
  if (!FieldsHoldChanges(plugin, opened.changes)) opened.keptChanges = ChangeLines(plugin);
  return opened;
}

std::string EditorFileBytes(const EditorTexts& texts, bool secondChange, std::string_view keptChanges) {
  if (keptChanges.empty()) return PluginFileBytes(texts, secondChange);
  std::string bytes = PluginHead(texts);
  bytes += keptChanges;
  return bytes;
}

std::string EditorFileUtf8(const EditorTexts& texts, bool secondChange, std::string_view keptChanges) {
  if (keptChanges.empty()) return PluginFileUtf8(texts, secondChange);
  std::string text = PluginHeadUtf8(texts);
  AppendCp1251AsUtf8(text, keptChanges);
  return text;
}

PluginFromImages MakePluginFromImages(const std::filesystem::path& original, const std::filesystem::path& patched) {
  PluginFromImages made;
  ImageDiff diff(original, patched, DiffOptions{});
  LargeString file;
  for (std::string_view piece = diff.next(); !piece.empty(); piece = diff.next()) file += piece;
  made.result = diff.result();
  if (made.result.status != DiffStatus::Ok) return made;
  const PluginFile plugin = PluginFile::FromBytes(std::move(file));
  if (plugin.readStatus() == ReadStatus::NoMemory) throw std::bad_alloc();
  made.plugin = OpenedPluginOf(plugin);
  return made;
}

}  // namespace vostrel
