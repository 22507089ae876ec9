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
  std::string bytes;
  for (const std::string& line : PluginLines(texts, secondChange)) AppendPluginLine(bytes, line);
  return bytes;
}

void AppendPluginLine(std::string& file, std::string_view line) {
  const std::size_t start = file.size();
  file += line;
  EndPluginLine(file, start);
}

void EndPluginLine(std::string& file, std::size_t lineStart) {
  // ASCII, as every line of a change is, stands as it is in Windows-1251: a
  // plugin of a hundred thousand changes is written without converting them.
  const std::string_view line = std::string_view(file).substr(lineStart);
  unsigned char high = 0;
  for (const char c : line) high |= static_cast<unsigned char>(c);
  if (high >= 0x80) file.resize(lineStart + Utf8ToCp1251(line, file.data() + lineStart));
  file += "\r\n";
}

void AppendKeptLine(std::string& file, std::string_view line) {
  file += line;
  file += "\r\n";
}

namespace {

// "[Plugin]" and the lines of the rows that describe the plugin.
std::vector<std::string> HeadLines(const EditorTexts& texts) {
  std::vector<std::string> lines = PluginLines(texts, false);
  lines.resize(1 + kFirstChangeRow);
  return lines;
}

// The lines as typed, CR LF after each, after a UTF-8 byte-order mark.
std::string Utf8File(const std::vector<std::string>& lines) {
  std::string text = "\xEF\xBB\xBF";
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

}  // namespace

std::string PluginHead(const EditorTexts& texts) {
  std::string bytes;
  for (const std::string& line : HeadLines(texts)) AppendPluginLine(bytes, line);
  return bytes;
}

std::string PluginHeadUtf8(const EditorTexts& texts) { return Utf8File(HeadLines(texts)); }

bool FitsOnOneLine(std::string_view text) noexcept {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string PluginFileUtf8(const EditorTexts& texts, bool secondChange) {
  return Utf8File(PluginLines(texts, secondChange));
}

std::string WritePluginFile(const std::filesystem::path& path, const EditorTexts& texts, bool secondChange,
                            std::error_code* error) {
  return SaveWholeFile(path, PluginFileBytes(texts, secondChange), error);
}

}  // namespace vostrel
