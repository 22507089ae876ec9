#pragma once
// What the plugin editor writes: a whole plugin file made from its twelve
// fields, in the fields' order, each line "key=text" with the text exactly as
// typed (no trimming, quoting or escaping).
//
//   [Plugin]
//   Author=...  Ported=...  info=...  Description=...  phone=...  revision=...
//   Offset=...  SearchData=...  ReplaceData=...
//   Multi=2                                 only with the second change:
//   Offset1=... SearchData1=... ReplaceData1=...
//
// The file is Windows-1251 (a character the code page cannot hold becomes
// '?'), every line, the last included, ends in CR LF, and there is no
// byte-order mark.

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "text/plugin_keys.h"

namespace vostrel {

// One row of the editor: its label, the key it writes, and whether it holds
// hex text. Rows from kFirstSecondChangeRow on belong to the second change.
struct EditorRow {
  std::string_view label;  // UTF-8
  std::string_view key;
  bool hex;
};

// The second change's keys and labels: those of change 1.
struct NumberedRow {
  NumberedText label;
  NumberedText key;
};
inline constexpr std::array<NumberedRow, 3> kSecondChangeRows{{
    {ChangeKeyLabel(kOffsetKey.label, 1), ChangeKeyName(kOffsetKey.name, 1)},
    {ChangeKeyLabel(kSearchDataKey.label, 1), ChangeKeyName(kSearchDataKey.name, 1)},
    {ChangeKeyLabel(kReplaceDataKey.label, 1), ChangeKeyName(kReplaceDataKey.name, 1)},
}};

inline constexpr std::array<EditorRow, 12> kEditorRows{{
    {kAuthorKey.label, kAuthorKey.name, false},
    {kPortedKey.label, kPortedKey.name, false},
    {kInfoKey.label, kInfoKey.name, false},
    {kDescriptionKey.label, kDescriptionKey.name, false},
    {kPhoneKey.label, kPhoneKey.name, false},
    {kRevisionKey.label, kRevisionKey.name, false},
    {kOffsetKey.label, kOffsetKey.name, true},
    {kSearchDataKey.label, kSearchDataKey.name, true},
    {kReplaceDataKey.label, kReplaceDataKey.name, true},
    {kSecondChangeRows[0].label.view(), kSecondChangeRows[0].key.view(), true},
    {kSecondChangeRows[1].label.view(), kSecondChangeRows[1].key.view(), true},
    {kSecondChangeRows[2].label.view(), kSecondChangeRows[2].key.view(), true},
}};
inline constexpr std::size_t kFirstSecondChangeRow = 9;
// Rows before this one describe the plugin; the change rows follow.
inline constexpr std::size_t kFirstChangeRow = 6;

// The texts of the twelve rows, as typed (UTF-8), in row order.
using EditorTexts = std::array<std::string, kEditorRows.size()>;

// The file's lines (UTF-8, without line ends): ten, or fourteen with the
// second change.
[[nodiscard]] std::vector<std::string> PluginLines(const EditorTexts& texts, bool secondChange);

// The file's bytes.
[[nodiscard]] std::string PluginFileBytes(const EditorTexts& texts, bool secondChange);

// Appends one line of a plugin file to `file`: `line` (UTF-8) in
// Windows-1251, then CR LF. Every line the program writes into a plugin file
// goes through here, EndPluginLine or AppendKeptLine.
void AppendPluginLine(std::string& file, std::string_view line);
// The same for a line the caller has appended to `file` from `lineStart` on
// (UTF-8): converted where it stands, then CR LF.
void EndPluginLine(std::string& file, std::size_t lineStart);
// The same for a line of a plugin file read (Windows-1251 already, without
// its line end): its bytes as they are, then CR LF.
void AppendKeptLine(std::string& file, std::string_view line);

// The file's bytes up to its first change: "[Plugin]" and the rows before
// kFirstChangeRow. A plugin with more changes than the editor holds (one made
// from two images) starts with them.
[[nodiscard]] std::string PluginHead(const EditorTexts& texts);

// Whether `text` can be a value in a plugin file: no CR, LF or NUL, which
// would end the value early and start another key.
[[nodiscard]] bool FitsOnOneLine(std::string_view text) noexcept;

// The same text before its conversion to Windows-1251: a UTF-8 byte-order
// mark, then the lines as typed, CR LF after each. A plugin reader reads it
// as it reads the file, and can tell which characters the file will lose.
[[nodiscard]] std::string PluginFileUtf8(const EditorTexts& texts, bool secondChange);
// PluginHead before its conversion, in the same way.
[[nodiscard]] std::string PluginHeadUtf8(const EditorTexts& texts);

// Writes the file to `path` through a safe save: created, or replaced whole.
// Returns an empty text on success, otherwise why it was not saved; an
// existing file is then left as it was. `error`, when given, receives what
// the system said.
[[nodiscard]] std::string WritePluginFile(const std::filesystem::path& path, const EditorTexts& texts,
                                          bool secondChange, std::error_code* error = nullptr);

}  // namespace vostrel
