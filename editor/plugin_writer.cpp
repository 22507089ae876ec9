#include "editor/plugin_writer.h"

#include "platform/atomic_file.h"
#include "text/cp1251.h"

namespace vostrel {

std::vector<std::string> PluginLines(const EditorTexts& texts, bool secondChange) {
  std::vector<std::string> lines{PluginSectionHeader()};
  const auto add = [&](std::size_t row) {
    lines.push_back(std::string(kEditorRows[row].key) + "=" + texts[row]);
  };
  for (std::size_t row = 0; row < kFirstSecondChangeRow; ++row) add(row);
  if (secondChange) {
    lines.push_back(std::string(kMultiKey.name) + "=2");
    for (std::size_t row = kFirstSecondChangeRow; row < kEditorRows.size(); ++row) add(row);
  }
  return lines;
}

std::string PluginFileBytes(const EditorTexts& texts, bool secondChange) {
  std::string bytes = PluginFileUtf8(texts, secondChange);
  bytes.resize(FileTextToCp1251(bytes.data(), bytes.size()));
  return bytes;
}

std::string PluginFileUtf8(const EditorTexts& texts, bool secondChange) {
  std::string text = "\xEF\xBB\xBF";
  for (const std::string& line : PluginLines(texts, secondChange)) {
    text += line;
    text += "\r\n";
  }
  return text;
}

std::string WritePluginFile(const std::filesystem::path& path, const EditorTexts& texts, bool secondChange,
                            std::error_code* error) {
  return SaveWholeFile(path, PluginFileBytes(texts, secondChange), error);
}

}  // namespace vostrel
